// Test seam: the answer time-outs the requests pass and the deadline for the rest of a packet
// once its first byte has come, so tests need not wait 40 seconds.
#pragma once

#include <cstdint>

// 0 restores a normal value (40 s, 90 s, 40 s).
void uiTransportTestingSetTimeouts(uint32_t requestMs, uint32_t logoutMs, uint32_t packetRestMs);
