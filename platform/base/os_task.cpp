// The OS_ entry points of the adaptation layer on Win32.
#include <windows.h>

#include "osal_task.h"
#include "vos_task_link.h"
#include "win32_prio.h"

namespace {
HANDLE asHandle(OsalThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }
}  // namespace

VosResult OS_TaskDelay(uint32_t milliseconds) {
  Sleep(milliseconds);
  return VOS_OK;
}

VosResult OS_TaskWait() {
  Sleep(1000);
  return VOS_OK;
}

// On failure *priority keeps its old value, so a caller must test the result before reading it.
uint32_t OS_TaskPrioGet(OsalThreadHandle thread, uint32_t* priority) {
  if (priority == nullptr) return VOS_ERR_INVAL;
  const int osPriority = GetThreadPriority(asHandle(thread));
  // The error mark is 0x7FFFFFFF, outside the real priority range, so it has to be caught before
  // the conversion.
  if (osPriority == THREAD_PRIORITY_ERROR_RETURN) return OSAL_FAILED;
  *priority = Win32_OsPrioToVosPrio(osPriority);
  return VOS_OK;
}

uint32_t OS_TaskPrioSet(OsalThreadHandle thread, uint32_t priority) {
  // The limit is checked before the mapping, so Win32_VosPrioToOsPrio sees only 0..255 from here.
  if (priority > 255) return VOS_ERR_INVAL;
  return SetThreadPriority(asHandle(thread), Win32_VosPrioToOsPrio(priority)) ? VOS_OK : OSAL_FAILED;
}

uint32_t OS_TaskSuspend(OsalThreadHandle thread) {
  // SuspendThread answers the previous suspend count, so 0 is a success and only (DWORD)-1 means
  // failure. Suspends nest: two of them need two OS_TaskResume calls.
  return SuspendThread(asHandle(thread)) == static_cast<DWORD>(-1) ? OSAL_FAILED : VOS_OK;
}

uint32_t OS_TaskResume(OsalThreadHandle thread) {
  // The previous count comes back here too: 1 means the thread now runs, 2 that it is still
  // suspended once. Both answer VOS_OK, which therefore does not prove that the thread is running.
  return ResumeThread(asHandle(thread)) == static_cast<DWORD>(-1) ? OSAL_FAILED : VOS_OK;
}

void OS_TaskKill(uint32_t, OsalThreadHandle thread) {
  // The release comes before the termination, since a thread that ends itself below executes no
  // later line.
  vosTaskSelfRelease();
  // Every caller passes no thread: the calling thread goes on and returns to its caller.
  if (thread != 0) (void)TerminateThread(asHandle(thread), 0);
}

uintptr_t OS_TaskStackPtrGet() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

uint32_t OS_TaskTlsGet(uintptr_t* value) {
  // No thread-local storage on this system: callers search the task table instead.
  if (value != nullptr) *value = 0;
  // The failure code is what tells callers that the zero above is not a stored value.
  return OSAL_FAILED;
}

VosResult OS_SigAltStack() { return VOS_OK; }
VosResult OS_TaskRegister() { return VOS_OK; }
VosResult OS_TaskInit(uint32_t) { return VOS_OK; }
VosResult OS_TaskNameSet() { return VOS_OK; }
VosResult OS_TaskSelfGet() { return VOS_OK; }
VosResult OS_TaskSelfIdGet() { return VOS_OK; }
VosResult OS_TaskQuery() { return VOS_OK; }
VosResult OS_TaskCreateCheck() { return VOS_OK; }
VosResult OS_TaskTlsInit() { return VOS_OK; }
VosResult OS_TaskTlsSet() { return VOS_OK; }
uint32_t OS_TaskJoin() { return OSAL_FAILED; }
uint32_t OS_TaskRestart() { return OSAL_FAILED; }
uint32_t OS_TaskIdByThreadGet() { return OSAL_FAILED; }
void OS_TaskCountHook() {}
