// The rules the library's show commands print between their rows: lines of 40, 60, 80
// and 120 "*" or "-" characters, shared by every show command.
#pragma once

#include <cstdint>

// The rule of that kind ('*' or '-') and width (40, 60, 80 or 120); "" for any other.
const char* vosShowRule(char kind, uint32_t width);
