/*
 * Wraps the bounded formatting engine and logs its failures: a result of -1 goes to vosBoundsLog
 * with the wrapper's address and name, the destination and the limits, and is then returned
 * unchanged. The variadic forms build their own va_list and call the engine directly instead of
 * the va_list wrappers, so the log names the function that the caller used.
 */
#include "vos_print.h"

#include "bounded_output.h"
#include "vos_bounds.h"

namespace {
// The arguments must match these formats in order and type, hence the casts to void* and unsigned
// long at the calls.
const char kSnprintfReport[] = "[Zarvo-%s]: input invalid: strDest: %p, destMax: %lu, count: %lu!\n";
const char kSprintfReport[] = "[Zarvo-%s]: input invalid: strDest: %p, destMax: %lu!\n";
}  // namespace

int VOS_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
  const int result = bounded_vsnprintf(strDest, destMax, count, format, argList);
  if (result == -1) {
    vosBoundsLog(reinterpret_cast<const void*>(&VOS_vsnprintf_s), result, kSnprintfReport, "VOS_vsnprintf_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<unsigned long>(count));
  }
  return result;
}

int VOS_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = bounded_vsnprintf(strDest, destMax, count, format, args);
  va_end(args);
  if (result == -1) {
    vosBoundsLog(reinterpret_cast<const void*>(&VOS_snprintf_s), result, kSnprintfReport, "VOS_snprintf_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax), static_cast<unsigned long>(count));
  }
  return result;
}

int VOS_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
  const int result = bounded_vsprintf(strDest, destMax, format, argList);
  if (result == -1) {
    vosBoundsLog(reinterpret_cast<const void*>(&VOS_vsprintf_s), result, kSprintfReport, "VOS_vsprintf_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax));
  }
  return result;
}

int VOS_sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = bounded_vsprintf(strDest, destMax, format, args);
  // Ended before the result is tested, so both paths close the list.
  va_end(args);
  if (result == -1) {
    vosBoundsLog(reinterpret_cast<const void*>(&VOS_sprintf_s), result, kSprintfReport, "VOS_sprintf_s",
                 static_cast<void*>(strDest), static_cast<unsigned long>(destMax));
  }
  return result;
}
