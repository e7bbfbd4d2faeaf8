// Test seam: the platform answer of Process_LogPlatform, so the 64-bit rows of the update
// check can be reached. 0 restores the 32-bit answer.
#pragma once

#include <cstdint>

void uiLocalServicesTestingSetPlatform(uint32_t answer);
