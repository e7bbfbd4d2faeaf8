// The public task creation and the adapter entry of the tasks it makes, with the full
// name each such task keeps beside its (shorter) table name in its adapter record.
#pragma once

#include "v_task_adapt.h"
#include "vos_task.h"

// The table name is the first four characters of `name`; the full name is kept as well.
// A null `args` gives four zero arguments. Only flag bits 0, 1 and 5 are kept.
VosResult VOS_TaskCreate(const char* name, uint32_t priority, uint32_t flags, uint32_t stackSize,
                         const uint32_t* args, VosTaskBody body, VosTaskId* id);
VosResult VOS_CreateTaskEx(const char* tableName, const char* fullName, VosTaskId* id, VosTaskBody body,
                           uint32_t priority, uint32_t stackSize, const uint32_t* args, uint32_t mode);
VosResult VOS_CreateTask(const char* name, VosTaskId* id, VosTaskBody body, uint32_t priority, uint32_t stackSize,
                         const uint32_t* args);
uint32_t tskAllAdaptTaskEntry(void* controlBlock);
// The thread's priority mapped back from Win32; 0xFFFFFFFF for a missing task or failure.
uint32_t VOS_GetTaskPrio(VosTaskId id);

// The notice of the hook table called after a creation through VOS_CreateTaskEx.
using VosTaskCreateNotice = void (*)(const char* tableName, VosTaskId id);
