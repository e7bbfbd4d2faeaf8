// The client's log level as the user's configuration file sets it.
#pragma once

#include <cstdint>

// Reads GLOBAL/ClientLogLevel from the INI file at `path` (decimal or 0x hexadecimal); a
// missing file or key gives 1. 0, or 1 on a null argument. The value is not range-checked:
// the caller applies only the levels it knows.
uint32_t Support_ReadLogLevel(const char* path, uint32_t* level);
