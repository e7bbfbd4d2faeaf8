// A short look at what the platform library offers today, until the client program exists.
#include <cstdio>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_print.h"

namespace {

uint32_t printLine(uint32_t module, uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1100];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  std::printf("log module %u level %u: %s\n", module, level, text);
  return 0;
}

}  // namespace

int main() {
  std::printf("Trelvio platform library demonstration\n");
  vosLogWriterSet(&printLine);
  VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, 22u, "[ZARVO-%s]:Inval Param uiSize(%d).", 0);
  std::printf("last error after the report: %u\n", VOS_ErrorNoGet());
  return 0;
}
