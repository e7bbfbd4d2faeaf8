// Test seams of the log module: a fixed local time for the head, a chosen current file
// number, and a return to the state at program load between tests.
#pragma once

#include <cstdint>

#include "ddm_os.h"

void ddmTestingFormatTime(char* buffer, const DdmLocalTime& time);
void ddmTestingSetCurrentNumber(uint32_t number);
// Filter all 0, number 0, folder empty, the initial names, no log writer registered.
void ddmTestingReset();
