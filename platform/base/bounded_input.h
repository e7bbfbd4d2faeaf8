// The scan engine behind bounded_vsscanf: one pass over the format against a counted text.
#pragma once

#include <cstdarg>
#include <cstddef>

// The text being read: `length` bytes from `start`, read position `pos`.
struct BoundedInputSource {
  const unsigned char* start;
  const unsigned char* pos;
  const unsigned char* end;
};

constexpr int BOUNDED_INPUT_END = -1;

// The next byte (0..255), or BOUNDED_INPUT_END once the text is used up.
inline int bounded_get_char(BoundedInputSource& src) { return src.pos < src.end ? *src.pos++ : BOUNDED_INPUT_END; }
// Moves back over the byte just read; pushing back the end mark does nothing.
inline void bounded_unget_char(BoundedInputSource& src, int c) {
  if (c != BOUNDED_INPUT_END && src.pos > src.start) --src.pos;
}
// White space of the scan: bytes 9 to 13 and 32, whatever the locale.
inline bool bounded_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Reads over white space; returns the first other byte (or the end mark), already read.
inline int bounded_skip_space(BoundedInputSource& src) {
  int c;
  do {
    c = bounded_get_char(src);
  } while (bounded_is_space(c));
  return c;
}

// The number of assigned fields; -1 when the text ended before anything was assigned or
// completed; -2 when the scan ended on a format fault or a null destination with input left.
int bounded_input_core(BoundedInputSource& src, const char* format, va_list argList);

// Float texts longer than the stack buffer grow on the C runtime heap.
constexpr size_t BOUNDED_FLOAT_STACK_SIZE = 350;
constexpr size_t BOUNDED_FLOAT_MAX_CAPACITY = 0x40000000;
