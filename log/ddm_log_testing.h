// Test seams of the log module: a fixed local time for the head, a chosen current file
// number, and a return to the state at program load between tests.
#pragma once

#include <windows.h>

#include <cstdint>

void ddmTestingFormatTime(char* buffer, const SYSTEMTIME& time);
void ddmTestingSetCurrentNumber(uint32_t number);
// Filter all 0, number 0, folder empty, the initial names, no log writer registered.
void ddmTestingReset();
