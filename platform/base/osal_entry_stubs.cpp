// Entry points other systems fill and Win32 leaves empty, the configuration read and the
// operating-system name.
#include <cstring>

#include "osal_task.h"

VosResult OSAL_MemInit() { return VOS_OK; }
VosResult OSAL_TaskEntryCheck() { return VOS_OK; }
VosResult OSAL_TaskExit() { return VOS_OK; }
VosResult OSAL_TaskFinish() { return VOS_OK; }
// 0: the task-create extension hook never runs on this system.
VosResult OSAL_TaskCreateExtIs() { return VOS_OK; }
void OSAL_TaskSafe() {}

VosResult VOS_CfgValueGet(uint32_t, uint32_t, uint32_t, uint32_t* value) {
  if (value != nullptr) *value = 0;
  return VOS_OK;
}

uint32_t VOS_GetOsName(char* buffer, uint32_t size) {
  static const char kName[] = "Windows32";  // names the adaptation layer on every host
  const uint32_t length = sizeof kName - 1;
  if (buffer == nullptr || size == 0) return 1;
  if (size < length) {
    // As the bounded copy does with a short destination: the whole buffer is cleared.
    std::memset(buffer, 0, size);
    return 1;
  }
  std::memcpy(buffer, kName, length);
  return 0;
}
