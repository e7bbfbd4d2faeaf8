// PLACEHOLDER until the task module lands: there is no task table yet, so no thread is a
// library task.
#include "vos_task_link.h"

bool vosTaskThreadHandleFind(uint32_t, uintptr_t*) { return false; }

void vosTaskSelfRelease() {}

VosResult VOS_OsErrToVosErr(uint32_t osError) { return osError; }
