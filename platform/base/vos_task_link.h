// What the adaptation layer needs of the task module: the task table's search by OS
// thread ID, the release of the calling task's own control block, and the mapping of an
// OS error number to a result. The task module provides them.
#pragma once

#include "vos_types.h"

// Under the task-table lock, searches the table from slot 1 upward for the control block
// whose OS thread ID is `threadId`; true with its OS thread handle when found.
bool vosTaskThreadHandleFind(uint32_t threadId, uintptr_t* threadHandle);
// Releases the calling task's control block (delete hooks, event semaphore, table slot),
// as a task that ends itself does. Nothing happens when the caller is no task.
void vosTaskSelfRelease();
// An OS error number as a result: the same number.
VosResult VOS_OsErrToVosErr(uint32_t osError);

// The task module's create and delete hook lists (functions of one task ID), used by the
// hook table's task-hook setters.
using VosTaskHookFn = void (*)(uint32_t taskId);
VosResult VOS_TaskCreateHookReg(VosTaskHookFn hook);
VosResult VOS_TaskCreateHookUnreg(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookReg(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookUnreg(VosTaskHookFn hook);
