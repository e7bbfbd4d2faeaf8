// Test seam: the control endpoint's port, so tests run beside each other and beside a real
// service. 0 restores 29191.
#pragma once

#include <cstdint>

void uiHandshakeTestingSetControlPort(uint16_t port);
