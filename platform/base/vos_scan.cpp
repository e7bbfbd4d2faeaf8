#include "vos_scan.h"

#include "vos_bounds.h"

int VOS_sscanf_s(const char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = bounded_vsscanf(buffer, format, args);
  va_end(args);
  if (result == -1) {
    vosBoundsLog(reinterpret_cast<const void*>(&VOS_sscanf_s), result, "[Zarvo-%s]: input invalid!\n", "VOS_sscanf_s");
  }
  return result;
}
