// The interrupt-lock section. It is made on first use as well as by the start-up step,
// so an entry before the start-up never touches an uninitialised section; it is never
// deleted (threads may still be inside when the process exits).
#include "vos_spl.h"

#include <windows.h>

#include <mutex>

namespace {
CRITICAL_SECTION g_section;
std::once_flag g_sectionMade;

void makeSection() {
  std::call_once(g_sectionMade, [] { InitializeCriticalSection(&g_section); });
}
}  // namespace

VosResult VOS_SplInit() {
  makeSection();
  return VOS_OK;
}

uint32_t VOS_SplEnter() {
  makeSection();
  EnterCriticalSection(&g_section);
  return 0;
}

void VOS_SplLeave() {
  makeSection();
  LeaveCriticalSection(&g_section);
}

uint32_t VOS_StubTrue() { return 1; }
