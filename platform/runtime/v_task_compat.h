// The task interface of the library's first generation, kept for callers written against
// it: thin forms of the task operations, two text reports, and the operations Win32 has no
// use for. None makes an error record of its own; 0xFFFFFFFF is the usual failure.
#pragma once

#include "v_task_adapt.h"
#include "vos_task.h"

// The lock that the by-name check and the two reports take. Start-up creates it; 0.
// Before that, taking and releasing it do nothing.
VosResult vosTaskNameLockInit();
void vosTaskNameLock();
void vosTaskNameUnlock();

VosResult VOS_V1TaskDelay(uint32_t milliseconds);
VosResult VOS_V1TaskSleep(uint32_t milliseconds);
// Sleep one second.
VosResult VOS_V1TaskWait();
VosResult VOS_V1TaskWaitEx();
// In a task: sleeps 1 ms, or 0 ms when the task's mode bit 0 is set. Elsewhere nothing.
VosResult VOS_V1TaskYield();
VosResult VOS_V1TaskDelete(VosTaskId id);
// `name` is read up to its first four characters.
uint32_t VOS_V1TaskIdent(const char* name, VosTaskId* id);
// Flag 1 and 0 when a task of that name has an OS thread; flag 0 and 0xFFFFFFFF otherwise.
uint32_t VOS_V1TaskExist(const char* name, uint32_t* exists);
// The first four characters of the name, without a terminator.
uint32_t VOS_V1TaskNameGet(VosTaskId id, char name[4]);
uint32_t VOS_V1TaskPrioGet(VosTaskId id, uint32_t* priority);
VosResult VOS_V1TaskPrioSet(VosTaskId id, uint32_t priority);
VosResult VOS_TaskPrioSetEx(VosTaskId id, uint32_t priority, uint32_t* previous);
uint32_t VOS_V1TaskSelfGet(VosTaskId* id);
uint32_t VOS_V1TaskSysIdGet(VosTaskId id, uintptr_t* threadHandle);
VosResult VOS_V1TaskRestart(VosTaskId id, const uint32_t* args);
VosResult VOS_TaskRestartEx(VosTaskId id, const uint32_t* args);
VosResult VOS_V1TaskResume(VosTaskId id);
VosResult VOS_TaskResumeEx(VosTaskId id);
VosResult VOS_V1TaskSuspend(VosTaskId id);
VosResult VOS_TaskSuspendEx(VosTaskId id);
// 0, or 0xFFFFFFFF when the thread cannot be suspended.
uint32_t VOS_TaskSuspendByHandle(uintptr_t threadHandle);
VosResult VOS_V1TaskRunDelay(VosTaskId id, uint32_t value);
// 1 when a task other than the caller exists (or the caller is no task), else 0.
uint32_t VOS_V1OtherTaskExist();
// Reports through the print hook that Win32 does not offer this; 0xFFFFFFFF.
uint32_t VOS_V1Unsupported();
// Not offered: each prints a notice to the standard output and answers 0.
VosResult VOS_TaskRunDelay(VosTaskId id, uint32_t value);
VosResult VOS_SetTaskMode(VosTaskId id, uint32_t mode);

VosTaskId VOS_GetTaskIdByOsHandle(uintptr_t threadHandle);
// The mode word without bit 6; 22 for a null pointer or a missing task.
VosResult VOS_GetTaskMode(VosTaskId id, uint32_t* mode);
uintptr_t VOS_GetTaskStatus(VosTaskId id);
uint32_t VOS_GetTaskUsrId(VosTaskId id);
uint32_t VOS_GetTaskAttr(VosTaskId id);
VosResult VOS_TaskDeleteHookAdd(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookRemove(VosTaskHookFn hook);
// Stores 0: the OS layer keeps no word of its own per thread. 0xFFFFFFFF for null.
uint32_t VOS_TaskOsSelfGet(uint32_t value, uintptr_t* word);
// 0, or 22 for a missing task.
VosResult VOS_TaskOsQuery(VosTaskId id);
// 1 when no task has that handle or the task was only registered; else 0.
uint32_t VOS_TaskIsForeign(uintptr_t threadHandle);
// Delete protection has no effect here.
VosResult VOS_TaskSafe();
VosResult VOS_TaskUnsafe();
VosResult VOS_TaskUnsafeEx();
void TSK_TaskUnsafe();
// The delete-safe count of the task with that handle, up or down by one (never below 0);
// nothing when no task has it.
void vosTaskSafeCountInc(uintptr_t threadHandle);
void vosTaskSafeCountDec(uintptr_t threadHandle);
// The task-exit and task-finish overrides of the hook table when set, else the OS steps.
VosResult vosTaskExitRun();
VosResult vosTaskFinishRun();
// Stores a word that nothing reads; 0.
VosResult VOS_TaskParamSet(uint32_t value);

// Text reports into the caller's buffer (nothing for a null buffer). A line that does not
// fit ends the report: what was written stays, terminated, and nothing goes past `size`.
void VOS_V1TaskShowAll(char* buffer, uint32_t size);
void VOS_V1TaskShow(char* buffer, uint32_t size, VosTaskId id);
