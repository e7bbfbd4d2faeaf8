// Test seam: the answer time-outs the requests pass, so tests need not wait 40 seconds.
#pragma once

#include <cstdint>

// 0 restores the normal values (40 s and 90 s).
void uiTransportTestingSetTimeouts(uint32_t requestMs, uint32_t logoutMs);
