// The first-generation records beside the tasks, their registers and parameters, and the
// registration of a thread that is already running.
#include "v_task_adapt.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vos_errno.h"
#include "vos_rescb.h"
#include "vos_task_internal.h"
#include "xkr_mem.h"

using namespace vos_task_internal;

// Keeps a table of extra records beside the tasks, indexed directly by task ID, and turns running
// threads into tasks. TSK_TaskInit publishes the table, and from then on the create and delete
// hooks link and unlink each record's control block. The accessors find a record through
// TSK_AdaptTaskGet, which treats a record without a control block as absent. They take the task
// lock around both the lookup and the use, so that lock must allow nested holds by one thread.
#define VTASK_REPORT(result, format, ...) \
  VOS_REPORT_RECORD(VOS_SRC_V_TASK, VOS_REPORT_ERROR, result, format, ##__VA_ARGS__)

namespace {

// The records pointer is the signal that the table is ready. The size is stored before it, so a
// reader that loads the pointer with acquire and finds it non-null may read the size relaxed.
struct AdaptModule {
  // Records 0 to size (record 0 holds no task); published once and never released.
  std::atomic<VosAdaptTask*> records{nullptr};
  std::atomic<uint32_t> size{0};
  // Written by the start-up's own thread only.
  bool createHookRegistered = false;
  bool deleteHookRegistered = false;
};
AdaptModule g_adapt;

// Clearing the whole record also sets its control block to null, so a freshly written record
// counts as holding no task.
void writeInitialValues(VosAdaptTask* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    VosAdaptTask& r = records[i];
    std::memset(&r, 0, sizeof r);
    r.unreadA = 0xFFFFFFFFu;
    r.unreadC = 0xFFFFFFFFu;
    r.param1 = VOS_TASK_ADAPT_PARAM1;
    r.param2 = VOS_TASK_ADAPT_PARAM2;
    for (uint32_t& word : r.unreadH) word = 0xFFFFFFFFu;
  }
}

// The record slot of an ID from 1 to the size; null otherwise (reported when above).
VosAdaptTask* slotForHook(VosTaskId id) {
  // ID 0 and a table that does not exist yet are passed over silently; only an ID beyond the table
  // is reported. With a size of 100, ID 100 is the last one accepted.
  VosAdaptTask* records = g_adapt.records.load(std::memory_order_acquire);
  if (records == nullptr || id == 0) return nullptr;
  if (id > g_adapt.size.load(std::memory_order_relaxed)) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Sync add task to V1 adapt package error,taskId(%u) overflow.\n", id);
    return nullptr;
  }
  return &records[id];
}

// Fits the create hook to the callback shape of tskForEach, so existing tasks enter the table by
// the same path as new ones.
void enterExisting(VosTaskId id, void*) { TSK_TaskCreateHandle(id); }

VosResult refuseRegister(VosTaskId id, uint32_t index, const void* value) {
  VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param taskId(%u), index(%u), pValue(0x%p).", id, index, value);
  return VOS_ERR_INVAL;
}

}  // namespace

VosResult TSK_TaskInit() {
  if (g_adapt.records.load(std::memory_order_acquire) != nullptr) return VOS_OK;
  const uint32_t size = VOS_TASK_PCB_INITNUM;
  g_adapt.size.store(size, std::memory_order_relaxed);
  // The hooks do nothing until the records exist. A start that failed for want of memory
  // may be tried again without registering them twice.
  if (!g_adapt.createHookRegistered) {
    g_adapt.createHookRegistered = VOS_TaskCreateHookReg(&TSK_TaskCreateHandle) == VOS_OK;
  }
  if (!g_adapt.deleteHookRegistered) {
    g_adapt.deleteHookRegistered = VOS_TaskDeleteHookReg(&TSK_TaskDeleteHandle) == VOS_OK;
  }
  // One record more than the size, because IDs start at 1 and index the array without an offset.
  // For size 100 that is 101 records, or 26260 bytes where a pointer takes four bytes and a record
  // 260.
  const uint32_t bytes = static_cast<uint32_t>((size + 1) * sizeof(VosAdaptTask));
  auto* records = static_cast<VosAdaptTask*>(VOS_Malloc(0, bytes));
  if (records == nullptr) {
    VTASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:Init task error, apply memory return null, apply size:%u\n", bytes);
    return VOS_ERR_NOMEM;
  }
  writeInitialValues(records, size + 1);
  // Published and filled in one hold of the task lock, so no creation or release in
  // between is missed.
  TaskLock guard;
  g_adapt.records.store(records, std::memory_order_release);
  // Each call takes the task lock again through TSK_TaskCreateHandle while the guard above still
  // holds it.
  tskForEach(&enterExisting, nullptr);
  return VOS_OK;
}

void TSK_TaskCreateHandle(VosTaskId id) {
  VosAdaptTask* slot = slotForHook(id);
  if (slot == nullptr) return;
  TaskLock guard;
  // The block is looked up under the lock rather than passed in; if the task has gone by now, the
  // lookup decides what is stored, and a null leaves the record empty.
  slot->controlBlock = cbGetLocked(id);
}

void TSK_TaskDeleteHandle(VosTaskId id) {
  VosAdaptTask* slot = slotForHook(id);
  if (slot == nullptr) return;
  TaskLock guard;
  // Only the link is dropped. Registers, parameters and full name keep their values in the record,
  // and a later task with the same ID finds them there until they are overwritten.
  slot->controlBlock = nullptr;
}

VosAdaptTask* TSK_AdaptTaskGet(VosTaskId id) {
  VosAdaptTask* records = g_adapt.records.load(std::memory_order_acquire);
  if (records == nullptr) return nullptr;
  if (id == 0) id = VOS_TaskCurrentIdGet();
  // Zero is tested after the substitution above, so a caller for which the current-ID lookup gives
  // 0 gets null and not record 0.
  if (id == 0 || id > g_adapt.size.load(std::memory_order_relaxed)) return nullptr;
  TaskLock guard;
  return records[id].controlBlock != nullptr ? &records[id] : nullptr;
}

// Control blocks are reset with the rest, so TSK_AdaptTaskGet answers null for every ID until the
// create hook links a task again.
void vosTaskInfoTableInit() {
  VosAdaptTask* records = g_adapt.records.load(std::memory_order_acquire);
  if (records == nullptr) return;
  TaskLock guard;
  writeInitialValues(records, g_adapt.size.load(std::memory_order_relaxed) + 1);
}

uint32_t VOS_GetMaxTaskNum() { return g_adapt.size.load(std::memory_order_relaxed); }

void vosAdaptTaskFullNameSet(VosTaskId id, const char* fullName) {
  TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  if (record == nullptr) return;
  // Clearing first removes the rest of a longer earlier name and keeps the last byte zero. A
  // 60-character name is cut to its first 51, and a null one leaves the field empty.
  std::memset(record->fullName, 0, sizeof record->fullName);
  if (fullName != nullptr) std::strncpy(record->fullName, fullName, VOS_TASK_FULL_NAME_SIZE - 1);
}

VosResult VOS_TaskRegGet(VosTaskId id, uint32_t index, uint32_t* value) {
  // The whole index is checked: an index of 256 or more names no register either.
  if (value == nullptr || index >= VOS_TASK_REG_COUNT) return refuseRegister(id, index, value);
  TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  if (record == nullptr) return refuseRegister(id, index, value);
  *value = record->registers[index];
  return VOS_OK;
}

VosResult VOS_TaskRegSet(VosTaskId id, uint32_t index, uint32_t value) {
  if (index >= VOS_TASK_REG_COUNT) return refuseRegister(id, index, &value);
  // The lock spans lookup and write, so the record cannot pass to another task between the two.
  TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  if (record == nullptr) return refuseRegister(id, index, &value);
  record->registers[index] = value;
  return VOS_OK;
}

uint32_t VOS_GetTaskAdaptParam1(VosTaskId id) {
  TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  return record != nullptr ? record->param1 : 0xFFFFFFFFu;
}

uint32_t VOS_GetTaskAdaptParam2(VosTaskId id) {
  TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  return record != nullptr ? record->param2 : 0xFFFFFFFFu;
}

// Builds a control block for an existing thread in the order semaphore, duplicate check, table
// entry, fill, complete. Each failure after the semaphore is made must delete it again, and one
// after the fill has begun must also undo the control block. The caller's ID is written only on
// success.
VosResult vosTaskRegister(const char* tableName, VosTaskId* id, VosTaskBody body, uint32_t priority,
                          uint32_t stackSize, uint32_t mode, uint32_t osThreadId) {
  if (tableName == nullptr || body == nullptr || priority > VOS_TASK_MAX_PRIO) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pscName(0x%p), pfnEntry(0x%p), uiPriority(%u).",
                 static_cast<const void*>(tableName), reinterpret_cast<void*>(body), priority);
    return VOS_ERR_INVAL;
  }
  if (!initialised()) return VOS_ERR_INVAL;
  VosSema eventSema = nullptr;
  const VosResult semaResult = VOS_SemaCreate("TskEvntSem", 0, 0, &eventSema);
  if (semaResult != VOS_OK) return semaResult;

  TaskLock guard;
  // Checked under the lock, so two registrations of one thread cannot both pass.
  if (VOS_TaskIdGetByThreadId(osThreadId) != VOS_TASK_NONE) {
    (void)VOS_SemaDelete(eventSema);
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The thread(%u) is a task already.", osThreadId);
    return VOS_ERR_INVAL;
  }
  void* data = nullptr;
  const uint32_t newId = VOS_RescbAlloc(rescbTableId(), &data);
  if (newId == VOS_RESCB_INVALID) {
    (void)VOS_SemaDelete(eventSema);
    VTASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:TaskName(%s), VOS_RescbAlloc fail.", tableName);
    return VOS_ERR_NOMEM;
  }
  static const uint32_t kNoArgs[4] = {0, 0, 0, 0};
  // The block is constructed in storage owned by the resource table, so it is given back through
  // cbUndoLocked and must not be deleted.
  auto* cb = new (data) VosTaskCb();
  VosResult failure = cbFillLocked(cb, newId, tableName, body, mode, kNoArgs, eventSema);
  if (failure == VOS_OK) {
    cb->osThreadId.store(osThreadId, std::memory_order_release);
    __atomic_store_n(&cb->threadHandle, uintptr_t{osThreadId}, __ATOMIC_RELAXED);
    cb->priority = priority;
    cb->stackSize = stackSize != 0 ? stackSize : VOS_TASK_DEFAULT_STACK_SIZE;
    // VOS_TaskIsForeign relies on this value to tell registered threads from tasks created here.
    cb->state = 0;  // no thread of the library's own, and no start event
    failure = cbCompleteLocked(cb);
  }
  if (failure != VOS_OK) {
    cbUndoLocked(cb);
    (void)VOS_SemaDelete(eventSema);
    VTASK_REPORT(failure, "[ZARVO-%s]:TaskName(%s), register task fail.", tableName);
    return failure;
  }
  if (id != nullptr) *id = newId;
  return VOS_OK;
}

VosResult VOS_TaskRegister(const char* tableName, const char* fullName, VosTaskId* id, VosTaskBody body,
                           uint32_t priority, uint32_t stackSize, uint32_t mode, uint32_t osThreadId) {
  if (OS_TaskSelfGet() == 0) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Register task is not supported, OS_TaskSelfGet return 0.");
    return VOS_ERR_INVAL;
  }
  // A local ID is used so that the full name can be stored even when the caller passes a null
  // `id`.
  VosTaskId registered = VOS_TASK_NONE;
  const VosResult result = vosTaskRegister(tableName, &registered, body, priority, stackSize, mode, osThreadId);
  if (result != VOS_OK) return result;
  if (id != nullptr) *id = registered;
  vosAdaptTaskFullNameSet(registered, fullName);
  return VOS_OK;
}
