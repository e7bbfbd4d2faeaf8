// PLACEHOLDER until the library's own print engine lands: the entry rules of the bounded
// wrappers over the C library, enough for the print hook's cut at 1023 characters.
#include <cstdio>

#include "vos_print.h"

int VOS_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
  if (format == nullptr || strDest == nullptr || destMax == 0 || destMax > 0x7FFFFFFF || count >= 0x7FFFFFFF) {
    if (strDest != nullptr && destMax != 0) strDest[0] = '\0';
    return -1;
  }
  size_t room = destMax > count ? count + 1 : destMax;
  int n = std::vsnprintf(strDest, room, format, argList);
  if (n < 0 || static_cast<size_t>(n) >= room) {
    if (destMax <= count) strDest[0] = '\0';
    return -1;
  }
  return n;
}

int VOS_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VOS_vsnprintf_s(strDest, destMax, count, format, args);
  va_end(args);
  return n;
}

int VOS_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
  return VOS_vsnprintf_s(strDest, destMax, destMax - 1, format, argList);
}

int VOS_sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VOS_vsprintf_s(strDest, destMax, format, args);
  va_end(args);
  return n;
}
