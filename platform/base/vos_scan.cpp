#include "vos_scan.h"

int VOS_sscanf_s(const char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = bounded_vsscanf(buffer, format, args);
  va_end(args);
  // TODO: report the failure through vosBoundsLog ("[Zarvo-%s]: input invalid!\n") once the
  // bounds-checked functions have landed.
  return result;
}
