// Finding tasks by name, OS thread ID and handle; lists; attributes; priority,
// suspension, delay, and the join and restart this platform cannot do.
#include <windows.h>

#include <cstring>

#include "vos_errno.h"
#include "vos_rescb.h"
#include "vos_task.h"
#include "vos_task_internal.h"
#include "xkr_mem.h"

using namespace vos_task_internal;

namespace {

constexpr uintptr_t kNoHandle = OSAL_NO_TASK;

template <typename Match>
VosTaskId findLocked(Match match) {
  TaskTable* t = table();
  for (uint32_t id = 1; id < t->size; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr && match(cb)) return id;
  }
  return VOS_TASK_NONE;
}

template <typename Match>
VosTaskId find(Match match) {
  if (!initialised()) return VOS_TASK_NONE;
  TaskLock guard;
  return findLocked(match);
}

void reportMissing(VosTaskId id) { TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid taskId(%u), get TaskCb fail.", id); }

}  // namespace

VosTaskId VOS_GetCurTaskId() { return VOS_TaskCurrentIdGet(); }

uint32_t VOS_CheckTaskId(VosTaskId id) { return id == 0 ? 0 : VOS_TaskIdValidate(id); }

VosTaskId VOS_TaskIdGet(const char* name) {
  if (name == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pscName is null.");
    return VOS_TASK_NONE;
  }
  if (!initialised()) return VOS_TASK_NONE;
  TaskLock guard;
  return vosTaskNameMatch(name);
}

VosTaskId VOS_GetTaskIdByName(const char* name) { return VOS_TaskIdGet(name); }

VosTaskId VOS_TaskIdGetByOsId(uintptr_t threadHandle) {
  return find([threadHandle](VosTaskCb* cb) { return cb->threadHandle == threadHandle; });
}

VosTaskId VOS_TaskIdGetByThreadId(uint32_t threadId) {
  return find([threadId](VosTaskCb* cb) { return cb->osThreadId.load(std::memory_order_acquire) == threadId; });
}

VosTaskId vosTaskIdByHandleGet(uintptr_t threadHandle) {
  // Without the lock: the table is never released and its entries are atomic words; a
  // task released meanwhile may still be reported.
  if (!initialised()) return VOS_TASK_NONE;
  TaskTable* t = table();
  for (uint32_t id = 1; id < t->size; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr && __atomic_load_n(&cb->threadHandle, __ATOMIC_RELAXED) == threadHandle) return id;
  }
  return VOS_TASK_NONE;
}

VosResult VOS_TaskIdListGet(uint32_t* count, VosTaskId* ids) {
  if (count == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param puiTaskCount(0x%p), aTaskIdList(0x%p).",
                static_cast<void*>(count), static_cast<void*>(ids));
    return VOS_ERR_INVAL;
  }
  if (ids == nullptr || *count == 0) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param puiTaskCount(0x%p), aTaskIdList(0x%p), *puiTaskCount(%u).",
                static_cast<void*>(count), static_cast<void*>(ids), *count);
    return VOS_ERR_INVAL;
  }
  if (!initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  TaskTable* t = table();
  uint32_t written = 0;
  for (uint32_t id = 1; id < t->size && written < *count; ++id) {
    if (t->entries[id].load(std::memory_order_acquire) != nullptr) ids[written++] = id;
  }
  *count = written;
  return VOS_OK;
}

VosTaskCb** vosTaskListGet(uint32_t* count) {
  if (count == nullptr) return nullptr;
  *count = 0;
  if (!initialised()) return nullptr;
  TaskLock guard;
  const uint32_t used = VOS_RescbUsedNumGet(rescbTableId());
  if (used == 0) return nullptr;
  auto* list = static_cast<VosTaskCb**>(VOS_Malloc(0, used * static_cast<uint32_t>(sizeof(VosTaskCb*))));
  if (list == nullptr) return nullptr;
  TaskTable* t = table();
  uint32_t written = 0;
  for (uint32_t id = 1; id < t->size && written < used; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr) list[written++] = cb;
  }
  *count = written;
  return list;
}

void TSK_TaskForEach(VosTaskCbVisitor visitor, void* argument) {
  if (visitor == nullptr) return;
  uint32_t count = 0;
  VosTaskCb** list = vosTaskListGet(&count);
  if (list == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) visitor(list[i], argument);
  (void)VOS_Free(list);
}

const char* VOS_TaskNameGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  return cb != nullptr ? cb->name : nullptr;
}

const char* VOS_GetTaskName(VosTaskId id) { return VOS_TaskNameGet(id); }

VosResult VOS_TaskNameSet(const char* name) {
  if (!initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(0);
  if (cb == nullptr || name == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:get TaskCb fail.");
    return VOS_ERR_INVAL;
  }
  std::memset(cb->name, 0, sizeof cb->name);
  std::strncpy(cb->name, name, VOS_TASK_NAME_MAX);
  (void)OS_TaskNameSet();
  return VOS_OK;
}

uintptr_t VOS_TaskOsalIdGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  if (cb == nullptr) {
    reportMissing(id);
    return kNoHandle;
  }
  return cb->threadHandle;
}

uintptr_t VOS_TaskSysIdGet(VosTaskId id) {
  if (initialised()) {
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(id);
    if (cb != nullptr) return cb->threadHandle;
  }
  reportMissing(id);
  return kNoHandle;
}

uintptr_t VOS_GetSysTaskId(VosTaskId id) { return VOS_TaskSysIdGet(id); }

uintptr_t VOS_TaskHandleGetByThreadId(uint32_t threadId) {
  if (!initialised()) return kNoHandle;
  TaskLock guard;
  const VosTaskId id =
      findLocked([threadId](VosTaskCb* cb) { return cb->osThreadId.load(std::memory_order_acquire) == threadId; });
  return id != VOS_TASK_NONE ? table()->entries[id].load()->threadHandle : kNoHandle;
}

VosResult VOS_TaskHandleListGet(uintptr_t* handles, uint32_t capacity) {
  if (handles == nullptr || !initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  TaskTable* t = table();
  uint32_t written = 0;
  for (uint32_t id = 1; id < t->size && written < capacity; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr) handles[written++] = cb->threadHandle;
  }
  return VOS_OK;
}

uint32_t vosTaskOsalHandleGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  if (cb == nullptr) {
    reportMissing(id);
    return 0xFFFFFFFFu;
  }
  return cb->osThreadId.load(std::memory_order_acquire);
}

uint32_t VOS_TaskUsrIdGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  if (cb == nullptr) {
    reportMissing(id);
    return 0;
  }
  return cb->userId;
}

uint32_t VOS_TaskAttrGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  return cb != nullptr ? cb->state : 0;
}

uintptr_t VOS_TaskStatusGet(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  return cb != nullptr ? cb->statusWord.load(std::memory_order_relaxed) : 0xFFFFFFFFu;
}

VosResult VOS_TaskPrioSet(VosTaskId id, uint32_t priority, uint32_t* previous) {
  if (previous == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param puiPrevTaskPrio is null.");
    return VOS_ERR_INVAL;
  }
  if (priority > VOS_TASK_MAX_PRIO) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u), the Param uiTaskPrio(%u) is larger than VOS_TASK_MAX_PRIO.", id,
                priority);
    return VOS_ERR_INVAL;
  }
  if (!initialised()) return VOS_ERR_INVAL;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) {
    reportMissing(id);
    return VOS_ERR_INVAL;
  }
  if (OS_TaskPrioSet(cb->threadHandle, priority) != VOS_OK) {
    *previous = 0xFFFFFFFFu;
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u), set task priority fail.", id);
    return VOS_ERR_INVAL;
  }
  *previous = cb->priority;
  cb->priority = priority;
  return VOS_OK;
}

VosResult VOS_TaskSuspend(VosTaskId id) {
  if (!initialised()) return VOS_ERR_INVAL;
  uintptr_t handle = 0;
  {
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(id);
    if (cb == nullptr) {
      reportMissing(id);
      return VOS_ERR_INVAL;
    }
    handle = cb->threadHandle;
  }
  // Outside the task lock: a task that suspends itself must not hold it while asleep.
  return OS_TaskSuspend(handle) == VOS_OK ? VOS_OK : 0xFFFFFFFFu;
}

VosResult VOS_TaskResume(VosTaskId id) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (id == 0 || id == selfId()) return VOS_OK;
  uintptr_t handle = 0;
  {
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(id);
    if (cb == nullptr) {
      reportMissing(id);
      return VOS_ERR_INVAL;
    }
    handle = cb->threadHandle;
  }
  return OS_TaskResume(handle) == VOS_OK ? VOS_OK : 0xFFFFFFFFu;
}

VosResult VOS_TaskRestart(VosTaskId id, const uint32_t* args) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (id == 0 || id == selfId()) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u) is current task id.", id);
    return VOS_ERR_INVAL;
  }
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u), MK_TASKID_TO_PCB fail.", id);
    return VOS_ERR_INVAL;
  }
  uint32_t saved[4];
  std::memcpy(saved, cb->args, sizeof saved);
  if (args != nullptr) std::memcpy(cb->args, args, sizeof cb->args);
  cb->restartMarker = 1;
  if (OS_TaskRestart() != VOS_OK) {
    // Win32 cannot start a thread's body again: everything goes back as it was.
    std::memcpy(cb->args, saved, sizeof saved);
    cb->restartMarker = 0xFFFFFFFFu;
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u), TaskRestart fail.", id);
    return VOS_ERR_INVAL;
  }
  return VOS_OK;
}

VosResult VOS_TaskDelay(uint32_t milliseconds) { return OSAL_TaskDelay(milliseconds); }

VosResult VOS_TaskJoin(VosTaskId id, uint32_t*) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (id == 0 || id == selfId()) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u) is current task id.", id);
    return VOS_ERR_INVAL;
  }
  if (TSK_TaskCbGet(id) == nullptr) {
    reportMissing(id);
    return VOS_ERR_INVAL;
  }
  if (OS_TaskJoin() != VOS_OK) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Call phtead_join() fail.");
    return VOS_ERR_INVAL;
  }
  return VOS_OK;
}
