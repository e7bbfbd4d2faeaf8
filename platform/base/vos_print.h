// Bounded formatted output: the VOS_*printf_s wrappers over the library's own engine.
// Every failure, a text cut short included, returns -1; the destination then holds an
// empty text, except that the snprintf forms with count below destMax keep the first
// count characters of a text that did not fit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

int VOS_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
int VOS_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
int VOS_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
int VOS_sprintf_s(char* strDest, size_t destMax, const char* format, ...);

// The counted text that "%Z" prints ("%wZ": 16-bit units): length in bytes, the buffer's
// capacity, the text (not terminated).
struct VosCountedText {
  uint16_t length;
  uint16_t maximumLength;
  const void* buffer;
};
