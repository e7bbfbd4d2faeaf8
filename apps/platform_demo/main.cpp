// A short look at what the platform library offers today, until the client program exists.
#include <cstdio>

#include "osal_lock.h"
#include "osal_task.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_math64.h"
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

  char osName[10] = {};
  VOS_GetOsName(osName, 9);
  std::printf("adaptation layer: %s\n", osName);

  VosLock lock = VOS_LockCreate();
  std::printf("lock taken: %u, again by its owner: %u\n", VOS_LockP(lock), VOS_LockTryP(lock));
  VOS_LockV(lock);
  VOS_LockV(lock);
  VOS_LockClose(lock);

  VosSysTime now{};
  OSAL_SysTimeGet(&now);
  std::printf("system time (UTC): %04u-%02u-%02u %02u:%02u:%02u.%03u\n", now.usYear, now.ucMonth, now.ucDate,
              now.ucHour, now.ucMinute, now.ucSecond, now.uiMillSec);

  uint32_t high = 0, low = 0;
  VOS_64Multi32(0, 0xFFFFFFFFu, 0xFFFFFFFFu, &high, &low);
  std::printf("0xFFFFFFFF x 0xFFFFFFFF as a word pair: 0x%08X %08X\n", high, low);
  VOS_SetRandomSeed(2026);
  std::printf("three random numbers below 100: %u %u %u\n", VOS_Random(100), VOS_Random(100), VOS_Random(100));
  return 0;
}
