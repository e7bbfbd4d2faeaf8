// Bounded formatted input: VOS_sscanf_s over the library's own scan engine.
//
// Every storing conversion takes a pointer; c, s and [ take the pointer followed by the
// destination's size in elements as an `unsigned int` (pass `(unsigned)sizeof buf` or a
// count of char16_t units) and never write past it. A destination too small for its field
// gets an empty text and ends the scan. Wide destinations (%lc, %ls, %l[, %C, %S) receive
// char16_t units, one per input byte, of the byte's value.
//
// Sizes on this 64-bit host: %ld, %li, %lo, %lu, %lx, %ln store a `long`, the z and I
// forms a size_t, %p a pointer, %Lf a long double, %lf and %llf a double, %f a float
// (narrowed from the double). t and j are no size prefixes here.
//
// Nothing reads the locale: white space is 9 to 13 and 32, the decimal point ".".
#pragma once

#include <cstdarg>

// The number of fields assigned, or -1 on any failure (buffer or format null, an empty
// buffer, the end of the input before the first directive completed, a literal "%x"
// directive that did not match, a null destination). Failures are reported to the
// misuse-log hook.
int VOS_sscanf_s(const char* buffer, const char* format, ...);

// The engine's entry behind VOS_sscanf_s, without the report.
int bounded_vsscanf(const char* buffer, const char* format, va_list argList);
