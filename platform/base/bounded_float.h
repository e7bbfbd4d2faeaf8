// The print engine's floating-point text: its own decimal digit generator (half-up rounding
// on digits made by repeated multiplication by ten) and the e, f and g layouts over it.
// Internal to the print engine.
#pragma once

#include <cstddef>

// Size of the generator's digit buffer and the most digits it yields.
constexpr int BOUNDED_DIGIT_BUFFER_SIZE = 349;
constexpr int BOUNDED_MAX_DIGITS = 347;

enum BoundedDigitMode { BOUNDED_DIGITS_SIGNIFICANT, BOUNDED_DIGITS_AFTER_POINT };

// The digits of |value| in digits[0 .. return value - 1] (no terminator): `count`
// significant digits or `count` digits after the point, rounded half-up on the generated
// digits; at most BOUNDED_MAX_DIGITS are asked for, and past the buffer they are cut.
// *decimalPosition is where the point goes (0.d1d2... x 10^pos); *negative is value < 0,
// so -0.0 has no sign. `digits` holds BOUNDED_DIGIT_BUFFER_SIZE bytes. A non-finite value
// counts as 0 (callers print those themselves).
int bounded_digits(double value, int count, BoundedDigitMode mode, int* decimalPosition, bool* negative, char* digits);
// The generator in its two modes.
int bounded_ecvt(double value, int count, int* decimalPosition, bool* negative, char* digits);
int bounded_fcvt(double value, int count, int* decimalPosition, bool* negative, char* digits);

// Writes the text of `value` for conversion 'e', 'f' or 'g' with `precision` into
// buffer[0 .. size-1], terminated, and returns its length; an empty text when it would not
// fit or when the digit buffer cannot be had. Infinities print "inf" and NaNs "nan" (upper case with `uppercase`),
// a NaN never with a sign.
size_t bounded_float_format(double value, char* buffer, size_t size, char conversion, int precision, bool uppercase);

// The C runtime heap behind the float path (with the failure seam of
// bounded_output_testing.h).
void* boundedHeapAlloc(size_t size);
void boundedHeapFree(void* block);
