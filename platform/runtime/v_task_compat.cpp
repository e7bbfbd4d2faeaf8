// The first-generation task interface: forwarding forms of the task operations and the
// operations this platform leaves empty. The two text reports are in v_task_show.cpp.
#include "v_task_compat.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "osal_task.h"
#include "v_task.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task_internal.h"

using namespace vos_task_internal;

namespace {

// Maps an older task interface onto the current task operations. Many functions only forward;
// others look up a control block under the task lock, copy what they need and turn failures into
// the older 0xFFFFFFFF result. A separate name lock, created by the start-up, surrounds the
// by-name check. Operations with no counterpart here print a notice or do nothing.
constexpr uint32_t kFailed = 0xFFFFFFFFu;
constexpr uint32_t kV1NameChars = 4;
// VOS_GetTaskMode masks this bit out of its answer, so callers never see it.
constexpr uint32_t kModeHiddenBit = 0x40;

// Created once by the start-up; read by every thread afterwards.
std::atomic<OsalLock> g_nameLock{0};
std::atomic<uint32_t> g_paramWord{0};

// The first four characters of a V1 name as a terminated table name.
void v1Name(const char* name, char out[kV1NameChars + 1]) {
  std::memset(out, 0, kV1NameChars + 1);
  std::strncpy(out, name, kV1NameChars);
}

// The line number is the caller's own __LINE__. The flush makes the notice appear at once even
// when the output is buffered.
void notSupportedNotice(const char* function, int line) {
  std::printf("\r\nSorry, CSDK don't support. %s %d !\r\n", function, line);
  std::fflush(stdout);
}

// The caller must hold the task lock for as long as it uses the block. An unknown handle is
// answered with null before cbGetLocked is reached, since that function takes ID 0 to mean the
// calling task.
VosTaskCb* cbByHandleLocked(uintptr_t threadHandle) {
  const VosTaskId id = VOS_TaskIdGetByOsId(threadHandle);
  return id != VOS_TASK_NONE ? cbGetLocked(id) : nullptr;
}

}  // namespace

// The result is 0 even when the lock cannot be created. The handle then stays 0, and
// vosTaskNameLock and vosTaskNameUnlock pass without doing anything. A second call keeps the lock
// already stored.
VosResult vosTaskNameLockInit() {
  if (g_nameLock.load(std::memory_order_acquire) != 0) return VOS_OK;
  OsalLock lock = 0;
  if (OSAL_LockCreate(&lock) == VOS_OK) g_nameLock.store(lock, std::memory_order_release);
  return VOS_OK;
}

void vosTaskNameLock() {
  OsalLock lock = g_nameLock.load(std::memory_order_acquire);
  if (lock != 0) (void)OSAL_LockP(&lock);
}

void vosTaskNameUnlock() {
  OsalLock lock = g_nameLock.load(std::memory_order_acquire);
  if (lock != 0) (void)OSAL_LockV(&lock);
}

VosResult VOS_V1TaskDelay(uint32_t milliseconds) { return VOS_TaskDelay(milliseconds); }
// Goes straight to the OS layer, while VOS_V1TaskDelay goes through the library's own delay
// operation.
VosResult VOS_V1TaskSleep(uint32_t milliseconds) { return OS_TaskDelay(milliseconds); }
VosResult VOS_V1TaskWait() { return OS_TaskWait(); }
VosResult VOS_V1TaskWaitEx() { return VOS_V1TaskWait(); }

VosResult VOS_V1TaskYield() {
  if (!initialised()) return VOS_OK;
  uint32_t mode = 0;
  {
    // The mode is copied inside this inner scope so that the task lock is released before the
    // sleep; sleeping with it held would block every other thread that needs it.
    TaskLock guard;
    VosTaskCb* self = cbGetLocked(0);
    if (self == nullptr) return VOS_OK;
    mode = self->mode;
  }
  return OS_TaskDelay((mode & VOS_TASK_MODE_EXIT_STEPS_OFF) != 0 ? 0 : 1);
}

VosResult VOS_V1TaskDelete(VosTaskId id) { return VOS_DeleteTask(id); }

uint32_t VOS_V1TaskIdent(const char* name, VosTaskId* id) {
  if (name == nullptr || id == nullptr) return kFailed;
  char tableName[kV1NameChars + 1];
  v1Name(name, tableName);
  const VosTaskId found = VOS_GetTaskIdByName(tableName);
  // The caller's ID is left untouched on failure.
  if (found == VOS_TASK_NONE) return kFailed;
  *id = found;
  return VOS_OK;
}

uint32_t VOS_V1TaskExist(const char* name, uint32_t* exists) {
  if (name == nullptr || exists == nullptr) return kFailed;
  char tableName[kV1NameChars + 1];
  v1Name(name, tableName);
  bool found = false;
  // The name lock is taken outside the task lock, the same order as in the text reports. Taking
  // them the other way round elsewhere could deadlock.
  vosTaskNameLock();
  if (initialised()) {
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(vosTaskNameMatch(tableName));
    found = cb != nullptr && cb->threadHandle != 0;
  }
  vosTaskNameUnlock();
  *exists = found ? 1 : 0;
  return found ? VOS_OK : kFailed;
}

uint32_t VOS_V1TaskNameGet(VosTaskId id, char name[4]) {
  if (name == nullptr || !initialised()) return kFailed;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) return kFailed;
  std::memcpy(name, cb->name, kV1NameChars);
  return VOS_OK;
}

uint32_t VOS_V1TaskPrioGet(VosTaskId id, uint32_t* priority) {
  if (priority == nullptr) return kFailed;
  const uint32_t current = VOS_GetTaskPrio(id);
  // VOS_GetTaskPrio reports failure with the same 0xFFFFFFFF, so one comparison covers a missing
  // task, a failed OS query and an uninitialised module.
  if (current == kFailed) return kFailed;
  *priority = current;
  return VOS_OK;
}

VosResult VOS_V1TaskPrioSet(VosTaskId id, uint32_t priority) {
  uint32_t previous = 0;
  // The old priority is required as an output by the operation below but has no place in this
  // form, so it is dropped.
  return VOS_TaskPrioSet(id, priority, &previous);
}

VosResult VOS_TaskPrioSetEx(VosTaskId id, uint32_t priority, uint32_t* previous) {
  return VOS_TaskPrioSet(id, priority, previous);
}

uint32_t VOS_V1TaskSelfGet(VosTaskId* id) {
  if (id == nullptr) return kFailed;
  const VosTaskId self = VOS_GetCurTaskId();
  if (self == VOS_TASK_NONE) return kFailed;
  *id = self;
  return VOS_OK;
}

uint32_t VOS_V1TaskSysIdGet(VosTaskId id, uintptr_t* threadHandle) {
  if (threadHandle == nullptr) return kFailed;
  const uintptr_t handle = VOS_GetSysTaskId(id);
  // The OS layer's own "no task" value is translated here, so callers need to test only the
  // returned status.
  if (handle == OSAL_NO_TASK) return kFailed;
  *threadHandle = handle;
  return VOS_OK;
}

VosResult VOS_V1TaskRestart(VosTaskId id, const uint32_t* args) { return VOS_TaskRestart(id, args); }
VosResult VOS_TaskRestartEx(VosTaskId id, const uint32_t* args) { return VOS_TaskRestart(id, args); }
VosResult VOS_V1TaskResume(VosTaskId id) { return VOS_TaskResume(id); }
VosResult VOS_TaskResumeEx(VosTaskId id) { return VOS_TaskResume(id); }
VosResult VOS_V1TaskSuspend(VosTaskId id) { return VOS_TaskSuspend(id); }
VosResult VOS_TaskSuspendEx(VosTaskId id) { return VOS_TaskSuspend(id); }
uint32_t VOS_TaskSuspendByHandle(uintptr_t threadHandle) { return OS_TaskSuspend(threadHandle); }
VosResult VOS_V1TaskRunDelay(VosTaskId id, uint32_t value) { return VOS_TaskRunDelay(id, value); }

// Answers 1 when it cannot tell, that is before initialisation or when the caller is no task.
// Otherwise it scans the IDs from 1 to VOS_TASK_PCB_INITNUM and stops at the first block that is
// not the caller's; a caller alone in that range gets 0.
uint32_t VOS_V1OtherTaskExist() {
  if (!initialised()) return 1;
  const VosTaskId self = selfId();
  if (self == VOS_TASK_NONE) return 1;
  TaskLock guard;
  for (VosTaskId id = 1; id <= VOS_TASK_PCB_INITNUM; ++id) {
    if (id != self && cbGetLocked(id) != nullptr) return 1;
  }
  return 0;
}

uint32_t VOS_V1Unsupported() {
  vosPrintHookGet()(VOS_REPORT_ERROR, 0xFFFF, 0xFFFF, vosSourceFileName(VOS_SRC_OS_TASK), __LINE__,
                    "[ZARVO-os_task]:Function is not supported in Win32.\n");
  return kFailed;
}

VosResult VOS_TaskRunDelay(VosTaskId, uint32_t) {
  notSupportedNotice(__func__, __LINE__);
  return VOS_OK;
}

VosResult VOS_SetTaskMode(VosTaskId, uint32_t) {
  notSupportedNotice(__func__, __LINE__);
  return VOS_OK;
}

VosTaskId VOS_GetTaskIdByOsHandle(uintptr_t threadHandle) { return VOS_TaskIdGetByOsId(threadHandle); }

// With a stored mode of 0x61 the caller receives 0x21. On failure the output is not written.
VosResult VOS_GetTaskMode(VosTaskId id, uint32_t* mode) {
  if (mode == nullptr || !initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) return VOS_ERR_INVAL;
  *mode = cb->mode & ~kModeHiddenBit;
  return VOS_OK;
}

uintptr_t VOS_GetTaskStatus(VosTaskId id) { return VOS_TaskStatusGet(id); }
uint32_t VOS_GetTaskUsrId(VosTaskId id) { return VOS_TaskUsrIdGet(id); }
uint32_t VOS_GetTaskAttr(VosTaskId id) { return VOS_TaskAttrGet(id); }
VosResult VOS_TaskDeleteHookAdd(VosTaskHookFn hook) { return VOS_TaskDeleteHookReg(hook); }
VosResult VOS_TaskDeleteHookRemove(VosTaskHookFn hook) { return VOS_TaskDeleteHookUnreg(hook); }

uint32_t VOS_TaskOsSelfGet(uint32_t, uintptr_t* word) {
  if (word == nullptr) return kFailed;
  *word = 0;
  return VOS_OK;
}

VosResult VOS_TaskOsQuery(VosTaskId id) {
  if (!initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  // The ID serves only for this existence check, as the OS query below takes no task.
  if (cbGetLocked(id) == nullptr) return VOS_ERR_INVAL;
  return OS_TaskQuery();
}

uint32_t VOS_TaskIsForeign(uintptr_t threadHandle) {
  if (!initialised()) return 1;
  TaskLock guard;
  VosTaskCb* cb = cbByHandleLocked(threadHandle);
  // State 0 is what vosTaskRegister gives a thread it did not start. An unknown handle, like a
  // module not yet initialised, also counts as foreign.
  return cb == nullptr || cb->state == 0 ? 1u : 0u;
}

VosResult VOS_TaskSafe() {
  OSAL_TaskSafe();
  return VOS_OK;
}

VosResult VOS_TaskUnsafe() {
  TSK_TaskUnsafe();
  return VOS_OK;
}

VosResult VOS_TaskUnsafeEx() { return VOS_TaskUnsafe(); }

void TSK_TaskUnsafe() {}

// Lookup and increment share one hold of the task lock, so the block cannot be released between
// them and concurrent changes made through this pair are not lost.
void vosTaskSafeCountInc(uintptr_t threadHandle) {
  if (!initialised()) return;
  TaskLock guard;
  VosTaskCb* cb = cbByHandleLocked(threadHandle);
  if (cb != nullptr) ++cb->deleteSafeCount;
}

void vosTaskSafeCountDec(uintptr_t threadHandle) {
  if (!initialised()) return;
  TaskLock guard;
  VosTaskCb* cb = cbByHandleLocked(threadHandle);
  // An unmatched decrement must not wrap the count and make the task undeletable.
  if (cb != nullptr && cb->deleteSafeCount != 0) --cb->deleteSafeCount;
}

// An override replaces the OS step instead of adding to it, and its outcome is not reported: the
// result is then 0. tskAllAdaptTaskEntry calls the OSAL steps directly and does not come through
// here.
VosResult vosTaskExitRun() {
  auto hook = vosHookGet<VosHookFunc>(VOS_HOOK_TASK_EXIT);
  if (hook == nullptr) return OSAL_TaskExit();
  hook();
  return VOS_OK;
}

// Follows the same rule as vosTaskExitRun, with a hook slot of its own, so either step can be
// overridden alone.
VosResult vosTaskFinishRun() {
  auto hook = vosHookGet<VosHookFunc>(VOS_HOOK_TASK_FINISH);
  if (hook == nullptr) return OSAL_TaskFinish();
  hook();
  return VOS_OK;
}

VosResult VOS_TaskParamSet(uint32_t value) {
  // Relaxed order is enough because no other data is published through this word.
  g_paramWord.store(value, std::memory_order_relaxed);
  return VOS_OK;
}
