// The library's own printf engine: a table-driven state machine over the format that
// writes into a counted stream and never past it. Internal to the print functions; callers
// use the VOS_*printf_s wrappers of vos_print.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// One call's output: `remaining` bytes may still be stored at `position`. `written` counts
// the stored bytes and becomes -1 for good once a byte did not fit.
struct BoundedStream {
  int32_t remaining;
  char* position;
  int32_t written;
};

void bounded_put_char(BoundedStream* stream, char c);
// Both stop at the first byte that does not fit.
void bounded_put_repeat(BoundedStream* stream, char c, int64_t count);
void bounded_put_text(BoundedStream* stream, const char* text, int64_t count);

// Number of bytes written, or -1 (format fault, unconvertible wide text, or no room).
int bounded_output_core(BoundedStream* stream, const char* format, va_list argList);

// Formats into buffer[0 .. size-1] with its terminator: the length, -1 for a format fault,
// or -2 when the text did not fit (also when only the terminator did not); on -1 and -2
// buffer[size - 1] is 0.
int bounded_vsnprintf_core(char* buffer, int32_t size, const char* format, va_list argList);

// The entry points behind the wrappers: the length written, or -1 on every failure.
int bounded_vsnprintf(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
int bounded_vsprintf(char* strDest, size_t destMax, const char* format, va_list argList);
