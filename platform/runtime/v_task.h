// The public task creation and the adapter entry of the tasks it makes, with the full
// name each such task keeps beside its (shorter) table name.
#pragma once

#include "vos_task.h"

constexpr uint32_t VOS_TASK_FULL_NAME_SIZE = 52;  // 51 characters and the terminator

// The table name is the first four characters of `name`; the full name is kept as well.
// A null `args` gives four zero arguments. Only flag bits 0, 1 and 5 are kept.
VosResult VOS_TaskCreate(const char* name, uint32_t priority, uint32_t flags, uint32_t stackSize,
                         const uint32_t* args, VosTaskBody body, VosTaskId* id);
VosResult VOS_CreateTaskEx(const char* tableName, const char* fullName, VosTaskId* id, VosTaskBody body,
                           uint32_t priority, uint32_t stackSize, const uint32_t* args, uint32_t mode);
VosResult VOS_CreateTask(const char* name, VosTaskId* id, VosTaskBody body, uint32_t priority, uint32_t stackSize,
                         const uint32_t* args);
uint32_t tskAllAdaptTaskEntry(void* controlBlock);
// The full name of a task made through VOS_CreateTaskEx ("" for others); null without a
// record (no task, or an ID above 100).
const char* vosTaskFullNameGet(VosTaskId id);
// The thread's priority mapped back from Win32; 0xFFFFFFFF for a missing task or failure.
uint32_t VOS_GetTaskPrio(VosTaskId id);
uint32_t VOS_GetMaxTaskNum();

// The notice of the hook table called after a creation through VOS_CreateTaskEx.
using VosTaskCreateNotice = void (*)(const char* tableName, VosTaskId id);
