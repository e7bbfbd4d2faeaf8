// The operating-system adaptation layer on Win32: threads for the library's tasks, their
// priorities, the logged-on user's token, the system and local time, the random
// generator's mutex, and the entry points other systems need and Win32 leaves empty.
#pragma once

#include "vos_types.h"

// A thread handle, pointer-sized: it holds an OS handle.
using OsalThreadHandle = uintptr_t;
using OsalTaskEntry = uint32_t (*)(void* argument);

// The answer of OSAL_TaskSelfIdGet for a thread that is no library task, and the -1 of
// the OS_ functions.
constexpr uintptr_t OSAL_NO_TASK = ~uintptr_t{0};
constexpr uint32_t OSAL_FAILED = 0xFFFFFFFFu;

// Threads and tasks.
VosResult OSAL_TaskCreate(const char* name, OsalTaskEntry entry, uint32_t priority, uint32_t mode,
                          const uint32_t* stackSize, void* argument, OsalThreadHandle* thread);
VosResult OSAL_TaskDelete(OsalThreadHandle thread);
VosResult OSAL_TaskDelay(uint32_t milliseconds);
VosResult OS_TaskDelay(uint32_t milliseconds);
VosResult OS_TaskWait();
uint32_t OSAL_ThreadIdGet();
OsalThreadHandle OSAL_TaskSelfIdGet();
uint32_t OS_TaskPrioGet(OsalThreadHandle thread, uint32_t* priority);
uint32_t OS_TaskPrioSet(OsalThreadHandle thread, uint32_t priority);
uint32_t OS_TaskSuspend(OsalThreadHandle thread);
uint32_t OS_TaskResume(OsalThreadHandle thread);
void OS_TaskKill(uint32_t taskId, OsalThreadHandle thread);
uintptr_t OS_TaskStackPtrGet();
uint32_t OS_TaskTlsGet(uintptr_t* value);

// The logged-on user: the token of the client's process in the caller's own session
// (none on the Linux host), impersonation with it, and the administrator test.
uintptr_t OSAL_UserTokenGet();
uint32_t OSAL_UserImpersonate();
uint32_t OSAL_UserIsAdmin();

// Time. The weekday of the record is neither filled nor read.
VosResult OSAL_SysTimeGet(VosSysTime* time);
uint32_t OSAL_SysTimeSet(const VosSysTime* time);
VosResult OSAL_LocalTimeGet(VosSysTime* time);
VosResult OSAL_LocalTimeSet(const VosSysTime* time);

// "Windows32" (nine characters, no terminator). 1 for an absent buffer, a size of 0, or a
// buffer shorter than the name (left as the bounded copy leaves it: zeroed); else 0.
uint32_t VOS_GetOsName(char* buffer, uint32_t size);

// The random generator's mutex, made on first use.
VosResult OS_RandLockCreate();
uint32_t OS_RandLockP();
uint32_t OS_RandLockV();

// Entry points that other systems fill and Win32 leaves empty.
VosResult OSAL_MemInit();
VosResult OSAL_TaskEntryCheck();
VosResult OSAL_TaskExit();
VosResult OSAL_TaskFinish();
VosResult OSAL_TaskCreateExtIs();
VosResult OS_SigAltStack();
VosResult OS_TaskRegister();
VosResult OS_TaskInit(uint32_t startMode);
VosResult OS_TaskNameSet();
VosResult OS_TaskSelfGet();
VosResult OS_TaskSelfIdGet();
VosResult OS_TaskQuery();
VosResult OS_TaskCreateCheck();
VosResult OS_TaskTlsInit();
VosResult OS_TaskTlsSet();
uint32_t OS_TaskJoin();
uint32_t OS_TaskRestart();
uint32_t OS_TaskIdByThreadGet();
void OSAL_TaskSafe();
void OS_TaskCountHook();
VosResult VOS_CfgValueGet(uint32_t selector1, uint32_t selector2, uint32_t selector3, uint32_t* value);
