// Locale-free text-to-double with correct rounding (round half to even), independent of
// the C runtime's strtod and of the global locale: the decimal point is always ".".
#pragma once

#include <cstddef>

// Reads [-|+]digits[.digits][(e|E)[-|+]digits] from the first `length` bytes of `text`
// (at least one digit before or after the point). Returns the nearest double (an infinity
// on overflow, a signed zero on underflow) and stores in *consumed the number of bytes
// that formed the number (0 when there was no digit, and the result is then 0). An "e"
// without exponent digits is not part of the number.
double vosTextToDouble(const char* text, size_t length, size_t* consumed);
