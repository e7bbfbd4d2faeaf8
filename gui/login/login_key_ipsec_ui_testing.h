// Test seam of the IPsec login: the one deadline of the whole status loop, counted from the
// send, so tests need not wait six minutes for a service that never finishes.
#pragma once

#include <cstdint>

// 0 restores the normal deadline (6 minutes).
void loginKeyIpsecTestingSetStatusDeadline(uint32_t milliseconds);
