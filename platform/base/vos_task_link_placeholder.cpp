// PLACEHOLDER until the task module lands: there is no task table yet, so no thread is a
// library task.
#include "vos_task_link.h"

bool vosTaskThreadHandleFind(uint32_t, uintptr_t*) { return false; }

void vosTaskSelfRelease() {}

VosResult VOS_OsErrToVosErr(uint32_t osError) { return osError; }

// No task ever exists, so no hook would ever run: the lists keep nothing.
VosResult VOS_TaskCreateHookReg(VosTaskHookFn) { return 0; }
VosResult VOS_TaskCreateHookUnreg(VosTaskHookFn) { return 0; }
VosResult VOS_TaskDeleteHookReg(VosTaskHookFn) { return 0; }
VosResult VOS_TaskDeleteHookUnreg(VosTaskHookFn) { return 0; }
