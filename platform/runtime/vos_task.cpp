// Task creation, the thread entry, release and deletion, the hook lists, and finding the
// calling task.
#include "vos_task.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_rescb.h"
#include "vos_string.h"
#include "vos_task_internal.h"
#include "vos_task_link.h"
#include "win32_prio.h"
#include "xkr_mem.h"

using namespace vos_task_internal;

namespace {

// The adaptation layer reaches these two through the words of vos_task_link.h.
void taskSelfRelease();
bool taskThreadHandleFind(uint32_t threadId, uintptr_t* threadHandle);

struct HookNode {
  HookNode* next;
  HookNode* prev;
  VosTaskHookFn hook;
};

struct TaskModule {
  std::atomic<TaskTable*> table{nullptr};
  // Every table a growth replaced, kept for good (at most 31 growths).
  TaskTable* retired[VOS_RESCB_PAGE_MAX] = {};
  uint32_t retiredCount = 0;
  uint32_t rescbTable = VOS_RESCB_INVALID;
  std::atomic<uint32_t> taskCount{0};
  OsalLock taskLock = 0;
  OsalLock hookLock = 0;
  HookNode createHooks{&createHooks, &createHooks, nullptr};
  HookNode deleteHooks{&deleteHooks, &deleteHooks, nullptr};
};

TaskModule g_task;
std::atomic<uint8_t> g_started{0};

// The calling thread's own task, recorded by its entry and cleared by its release: only
// the thread itself can end its task while it still runs (another task's delete ends the
// thread with it), so the cache always gives the answer the search would.
thread_local VosTaskId t_selfId = VOS_TASK_NONE;

TaskTable* newTable(uint32_t size) {
  const uint32_t bytes = static_cast<uint32_t>(sizeof(TaskTable) + sizeof(std::atomic<VosTaskCb*>) * size);
  void* memory = VOS_Malloc(0, bytes);
  if (memory == nullptr) return nullptr;
  auto* t = new (memory) TaskTable{size, nullptr};
  t->entries = new (static_cast<char*>(memory) + sizeof(TaskTable)) std::atomic<VosTaskCb*>[size];
  for (uint32_t i = 0; i < size; ++i) t->entries[i].store(nullptr, std::memory_order_relaxed);
  return t;
}

void hookLock() { (void)OSAL_LockP(&g_task.hookLock); }
void hookUnlock() { (void)OSAL_LockV(&g_task.hookLock); }

void runHooks(HookNode* list, VosTaskId id) {
  hookLock();
  for (HookNode* node = list->next; node != list; node = node->next) node->hook(id);
  hookUnlock();
}

VosResult hookReg(HookNode* list, VosTaskHookFn hook) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (hook == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pfnHook is null.");
    return VOS_ERR_INVAL;
  }
  auto* node = static_cast<HookNode*>(VOS_Malloc(0, sizeof(HookNode)));
  if (node == nullptr) {
    TASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:VOS_MemAlloc(%ld) for Hookitem fail.", static_cast<long>(sizeof(HookNode)));
    return VOS_ERR_NOMEM;
  }
  node->hook = hook;
  hookLock();
  node->next = list;
  node->prev = list->prev;
  list->prev->next = node;
  list->prev = node;
  hookUnlock();
  return VOS_OK;
}

VosResult hookUnreg(HookNode* list, VosTaskHookFn hook, const char* emptyText) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (hook == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pfnHook is null.");
    return VOS_ERR_INVAL;
  }
  hookLock();
  if (list->next == list) {
    hookUnlock();
    TASK_REPORT(VOS_ERR_INVAL, emptyText);
    return VOS_ERR_INVAL;
  }
  for (HookNode* node = list->next; node != list; node = node->next) {
    if (node->hook != hook) continue;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    hookUnlock();
    (void)VOS_Free(node);
    return VOS_OK;
  }
  hookUnlock();
  TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The hook(0x%p) is not registered.", reinterpret_cast<void*>(hook));
  return VOS_ERR_INVAL;
}

// What a released task leaves to be closed once the task lock is given back.
struct Leftovers {
  VosSema eventSema = nullptr;
  OsalLock eventLock = 0;
  uintptr_t threadHandle = 0;
  void close() const {
    if (eventLock != 0) {
      OsalLock lock = eventLock;
      (void)OSAL_LockDelete(&lock);
    }
    if (eventSema != nullptr) (void)VOS_SemaDelete(eventSema);
    if (threadHandle != 0) (void)CloseHandle(reinterpret_cast<HANDLE>(threadHandle));
  }
};

// Under the task lock: delete hooks, event state, table entry, control block and count.
Leftovers releaseLocked(VosTaskCb* cb) {
  const VosTaskId id = cb->id;
  tskDeleteHooksRun(id);
  Leftovers left;
  left.eventSema = cb->eventSema;
  left.eventLock = cb->eventLock;
  // A registered thread's handle word holds its thread ID, no handle the library opened.
  left.threadHandle = cb->state == 1 ? cb->threadHandle : 0;
  cb->eventSema = nullptr;
  cb->eventLock = 0;
  cb->pendingEvents = 0;
  cb->awaitedEvents = 0;
  cb->capturedEvents = 0;
  cb->waitMode = 1;
  __atomic_store_n(&cb->threadHandle, uintptr_t{0}, __ATOMIC_RELAXED);
  cb->osThreadId.store(0xFFFFFFFFu, std::memory_order_release);
  table()->entries[id].store(nullptr, std::memory_order_release);
  (void)VOS_RescbFree(g_task.rescbTable, id);
  g_task.taskCount.fetch_sub(1, std::memory_order_relaxed);
  return left;
}

bool nameTaken(const char* name) { return vosTaskNameMatch(name) != VOS_TASK_NONE; }

}  // namespace

namespace vos_task_internal {

TaskTable* table() { return g_task.table.load(std::memory_order_acquire); }

bool initialised() { return table() != nullptr; }

VosTaskCb* cbGetLocked(VosTaskId id) {
  TaskTable* t = table();
  if (t == nullptr) return nullptr;
  if (id == 0) id = selfId();
  if (id == 0 || id >= t->size) return nullptr;
  return t->entries[id].load(std::memory_order_acquire);
}

VosTaskId selfId() {
  if (t_selfId != VOS_TASK_NONE) return t_selfId;
  TaskTable* t = table();
  if (t == nullptr) return VOS_TASK_NONE;
  const uint32_t self = GetCurrentThreadId();
  TaskLock guard;
  t = table();
  for (uint32_t id = 1; id < t->size; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr && cb->osThreadId.load(std::memory_order_acquire) == self) return id;
  }
  return VOS_TASK_NONE;
}

VosResult cbFillLocked(VosTaskCb* cb, VosTaskId id, const char* name, VosTaskBody body, uint32_t mode,
                       const uint32_t args[4], VosSema eventSema) {
  cb->id = id;
  cb->body = body;
  cb->mode = mode;
  cb->restartMarker = 0xFFFFFFFFu;
  cb->userId = 0xFFFFFFFFu;
  const VosResult failure = OSAL_LockCreate(&cb->eventLock);
  if (failure != VOS_OK) return failure;
  cb->waitMode = 1;
  cb->eventSema = eventSema;
  cb->osThreadId.store(0xFFFFFFFFu, std::memory_order_relaxed);
  std::strncpy(cb->name, name, VOS_TASK_NAME_MAX);
  std::memcpy(cb->args, args, sizeof cb->args);
  table()->entries[id].store(cb, std::memory_order_release);
  return VOS_OK;
}

VosResult cbCompleteLocked(VosTaskCb* cb) {
  OS_TaskCountHook();
  const VosResult registered = OS_TaskRegister();
  if (registered != VOS_OK) return registered;
  g_task.taskCount.fetch_add(1, std::memory_order_relaxed);
  tskCreateHooksRun(cb->id);
  return VOS_OK;
}

void cbUndoLocked(VosTaskCb* cb) {
  if (cb->eventLock != 0) (void)OSAL_LockDelete(&cb->eventLock);
  cb->eventLock = 0;
  cb->pendingEvents = cb->awaitedEvents = cb->capturedEvents = 0;
  table()->entries[cb->id].store(nullptr, std::memory_order_release);
  (void)VOS_RescbFree(g_task.rescbTable, cb->id);
}

}  // namespace vos_task_internal

void vosTaskLock() { (void)OSAL_LockP(&g_task.taskLock); }
void vosTaskUnlock() { (void)OSAL_LockV(&g_task.taskLock); }

void vosStartedSet() { g_started.store(1, std::memory_order_release); }
void vosStartedClear() { g_started.store(0, std::memory_order_release); }
uint8_t vosStartedGet() { return g_started.load(std::memory_order_acquire); }

VosResult VOS_TaskInit(uint32_t startMode) {
  static_assert(VOS_TASK_PCB_INITNUM != 0, "The config VOS_TASK_PCB_INITNUM is zero.");
  static_assert(VOS_TASK_PCB_NEWPGNUM <= 4096, "The config VOS_TASK_PCB_NEWPGNUM is larger than 4096.");
  static_assert(VOS_TASK_DEFAULT_STACK_SIZE != 0, "The config VOS_TASK_DEFAULT_STACK_SIZE is zero.");
  static_assert(VOS_TASK_PCB_INITNUM <= 0x3FFFFFFE, "The config VOS_TASK_PCB_INITNUM is too large.");
  // Both answer "no task" until the table exists.
  vosTaskLinkSet(&taskThreadHandleFind, &taskSelfRelease);
  // The library starts once; a second call keeps the tasks that exist.
  if (initialised()) return VOS_OK;
  const VosResult osInit = OS_TaskInit(startMode);
  if (osInit != VOS_OK) {
    TASK_REPORT(osInit, "[ZARVO-%s]:OS_TaskInit fail.");
    return osInit;
  }
  const uint32_t size = VOS_TASK_PCB_INITNUM + 1;
  TaskTable* t = newTable(size);
  if (t == nullptr) {
    TASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:MemAlloc(%u) for Task CB fail.",
                static_cast<unsigned>(size * sizeof(VosTaskCb*)));
    return VOS_ERR_NOMEM;
  }
  (void)OSAL_LockCreate(&g_task.taskLock);
  (void)OSAL_LockCreate(&g_task.hookLock);
  const VosResult created = VOS_RescbTableCreate(sizeof(VosTaskCb), VOS_TASK_PCB_INITNUM, VOS_TASK_PCB_NEWPGNUM,
                                                 &vosTaskRcbAppend, &g_task.rescbTable);
  if (created != VOS_OK) {
    (void)VOS_Free(t);
    (void)OSAL_LockDelete(&g_task.taskLock);
    (void)OSAL_LockDelete(&g_task.hookLock);
    TASK_REPORT(created, "[ZARVO-%s]:Rcb Table Create(%u,%u,%u, 0,0x%p) fail.", static_cast<unsigned>(sizeof(VosTaskCb)),
                VOS_TASK_PCB_INITNUM, VOS_TASK_PCB_NEWPGNUM, reinterpret_cast<void*>(&vosTaskRcbAppend));
    return created;
  }
  g_task.table.store(t, std::memory_order_release);
  return VOS_OK;
}

VosResult vosTaskRcbAppend(uint32_t addedBlocks) {
  TaskTable* current = table();
  const uint32_t size = current->size + addedBlocks;
  TaskTable* grown = newTable(size);
  if (grown == nullptr) {
    TASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:MemAlloc(%u) for Append (%lu) Task CB fail.",
                static_cast<unsigned>(size * sizeof(VosTaskCb*)), static_cast<unsigned long>(addedBlocks));
    return VOS_ERR_NOMEM;
  }
  for (uint32_t i = 0; i < current->size; ++i) {
    grown->entries[i].store(current->entries[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  // The replaced table is never released: a reader without the lock may still hold it.
  // At most 31 growths ever happen, so what is kept stays small.
  if (g_task.retiredCount < VOS_RESCB_PAGE_MAX) g_task.retired[g_task.retiredCount++] = current;
  g_task.table.store(grown, std::memory_order_release);
  return VOS_OK;
}

VosResult TSK_TaskCreate(const char* name, VosTaskId* id, OsalTaskEntry entry, VosTaskBody body, uint32_t priority,
                         uint32_t stackSize, uint32_t mode, const uint32_t args[4]) {
  if (body == nullptr || id == nullptr || name == nullptr || args == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pfnEntryFunc(0x%p), pTaskID(0x%p), pscName(0x%p), auvArgs(0x%p).",
                reinterpret_cast<void*>(body), static_cast<void*>(id), static_cast<const void*>(name),
                static_cast<const void*>(args));
    return VOS_ERR_INVAL;
  }
  if (!initialised()) return VOS_ERR_INVAL;
  if (priority > VOS_TASK_MAX_PRIO) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiPriority(%u).", priority);
    return VOS_ERR_INVAL;
  }
  if (stackSize == 0) stackSize = VOS_TASK_DEFAULT_STACK_SIZE;
  if (OS_TaskCreateCheck() != VOS_OK) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The TaskName(%s) ctreate failed, uvStackSize(%lu) is too big.", name,
                static_cast<unsigned long>(stackSize));
    return VOS_ERR_INVAL;
  }
  VosSema eventSema = nullptr;
  const VosResult semaResult = VOS_SemaCreate("TskEvntSem", 0, 0, &eventSema);
  if (semaResult != VOS_OK) return semaResult;

  vosTaskLock();
  if (nameTaken(name)) {
    vosTaskUnlock();
    (void)VOS_SemaDelete(eventSema);
    TASK_REPORT(VOS_ERR_TASK_NAME_REPEATED, "[ZARVO-%s]:The TaskName(%s) is repeated.", name);
    return VOS_ERR_TASK_NAME_REPEATED;
  }
  void* data = nullptr;
  const uint32_t newId = VOS_RescbAlloc(g_task.rescbTable, &data);
  if (newId == VOS_RESCB_INVALID) {
    vosTaskUnlock();
    *id = VOS_TASK_NONE;
    (void)VOS_SemaDelete(eventSema);
    TASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:TaskName(%s), VOS_RescbAlloc fail.", name);
    return VOS_ERR_NOMEM;
  }
  auto* cb = new (data) VosTaskCb();
  VosResult failure = cbFillLocked(cb, newId, name, body, mode, args, eventSema);
  vosTaskUnlock();

  OsalThreadHandle thread = 0;
  if (failure == VOS_OK) failure = OSAL_TaskCreate(name, entry, priority, mode, &stackSize, cb, &thread);
  if (failure == VOS_OK) {
    vosTaskLock();
    __atomic_store_n(&cb->threadHandle, thread, __ATOMIC_RELAXED);  // read by the lock-free handle lookup
    cb->priority = priority;
    cb->stackSize = stackSize;
    cb->state = 1;
    failure = cbCompleteLocked(cb);
    if (failure == VOS_OK) *id = newId;
    vosTaskUnlock();
  }
  if (failure != VOS_OK) {
    vosTaskLock();
    cbUndoLocked(cb);
    vosTaskUnlock();
    (void)VOS_SemaDelete(eventSema);
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskName(%s), uiStackSize(%lu), TaskCreate fail.", name,
                static_cast<unsigned long>(stackSize));
    VOS_ErrorNoSet(failure);
    return failure;
  }
  // Under the task lock: a delete from another thread may already have ended the task.
  TaskLock guard;
  if (table()->entries[newId].load(std::memory_order_acquire) != cb) return VOS_OK;
  return tskEventSend(cb, VOS_TASK_START_EVENT);
}

VosResult vosTaskDirectCreate(const char* name, VosTaskId* id, VosTaskBody body, uint32_t priority, uint32_t stackSize,
                              uint32_t mode, const uint32_t args[4]) {
  if ((mode & (0x2u | 0x20u)) == 0) mode |= 0x1u;
  return TSK_TaskCreate(name, id, &tskAllTaskEntry, body, priority, stackSize, mode, args);
}

uint32_t tskAllTaskEntry(void* controlBlock) {
  auto* cb = static_cast<VosTaskCb*>(controlBlock);
  if (cb == nullptr || cb->body == nullptr) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pTaskCb's pfnEntry is NULL.");
    return VOS_ERR_INVAL;
  }
  if (OSAL_TaskEntryCheck() != VOS_OK) {
    TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Set task cancel type failed.");
    return VOS_ERR_INVAL;
  }
  (void)OS_TaskNameSet();
  (void)OS_TaskTlsInit();
  (void)OS_TaskTlsSet();
  cb->statusWord = OS_TaskStackPtrGet();
  t_selfId = cb->id;
  cb->osThreadId.store(GetCurrentThreadId(), std::memory_order_release);
  uint32_t events = 0;
  (void)tskEventReceive(cb, VOS_TASK_START_EVENT, VOS_EV_MODE_ANY, 0, &events);
  if (OS_SigAltStack() != VOS_OK) {
    TASK_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:Task entry call OS_SigAltStack fail");
    (void)VOS_TaskExit();
    return VOS_ERR_NOMEM;
  }
  uint32_t args[4];
  VosTaskBody body = nullptr;
  {
    TaskLock guard;
    std::memcpy(args, cb->args, sizeof args);
    body = cb->body;
  }
  auto startHook = vosHookGet<VosTaskStartHook>(VOS_HOOK_TASK_START);
  if (startHook != nullptr) startHook(args[0], args[1], args[2], args[3]);
  (void)OSAL_UserImpersonate();
  body(args[0], args[1], args[2], args[3]);
  (void)VOS_TaskExit();
  return 0;
}

VosResult VOS_TaskExit(uint32_t) {
  OS_TaskKill(t_selfId, 0);
  return VOS_OK;
}

namespace {

// Releases the caller's own task; the thread goes on.
void taskSelfRelease() {
  if (!initialised()) return;
  const VosTaskId self = selfId();
  if (self == VOS_TASK_NONE) return;
  Leftovers left;
  {
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(self);
    if (cb == nullptr) return;
    left = releaseLocked(cb);
  }
  t_selfId = VOS_TASK_NONE;
  left.close();
}

}  // namespace

VosResult VOS_TaskDelete(VosTaskId id) {
  if (!initialised()) return VOS_ERR_INVAL;
  if (id == 0 || id == selfId()) {
    (void)VOS_TaskExit();
    return VOS_OK;
  }
  Leftovers left;
  {
    // Held through the end of the thread, so the task cannot end itself meanwhile and
    // hand its ID (and handle) to a new task.
    TaskLock guard;
    VosTaskCb* cb = cbGetLocked(id);
    if (cb == nullptr) {
      TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid taskId(%u), get TaskCb fail.", id);
      return VOS_ERR_INVAL;
    }
    if (cb->deleteSafeCount != 0) {
      TASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:TaskId(%u), TaskName(%s).sema is not null .", id, cb->name);
      return VOS_ERR_INVAL;
    }
    const VosResult ended = OSAL_TaskDelete(cb->threadHandle);
    if (ended != VOS_OK) {
      TASK_REPORT(ended, "[ZARVO-%s]:Delete osal task failed.");
      return ended;
    }
    if (cb->state == 1) left = releaseLocked(cb);
  }
  left.close();
  return VOS_OK;
}

VosResult VOS_DeleteTask(VosTaskId id) { return VOS_TaskDelete(id); }

VosResult VOS_TaskCreateHookReg(VosTaskHookFn hook) { return hookReg(&g_task.createHooks, hook); }
VosResult VOS_TaskDeleteHookReg(VosTaskHookFn hook) { return hookReg(&g_task.deleteHooks, hook); }
VosResult VOS_TaskCreateHookUnreg(VosTaskHookFn hook) {
  return hookUnreg(&g_task.createHooks, hook, "[ZARVO-%s]:The Hooklist is empty");
}
VosResult VOS_TaskDeleteHookUnreg(VosTaskHookFn hook) {
  return hookUnreg(&g_task.deleteHooks, hook, "[ZARVO-%s]:The Hooklist is empty.");
}

VosTaskHookFn VOS_TaskCreateHookSet(VosTaskHookFn hook) {
  if (hook == nullptr) return nullptr;
  const VosTaskHookFn recorded = vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_CREATE_RECORDED);
  if (hook != recorded) {
    if (recorded != nullptr) (void)VOS_TaskCreateHookUnreg(recorded);
    (void)VOS_TaskCreateHookReg(hook);
    vosHookStore(VOS_HOOK_TASK_CREATE_RECORDED, hook);
  }
  return recorded;
}

VosResult VOS_TaskDeleteHookSet(VosTaskHookFn hook) {
  const VosTaskHookFn recorded = vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_DELETE_RECORDED);
  if (hook == recorded) return 0;
  if (recorded != nullptr) (void)VOS_TaskDeleteHookUnreg(recorded);
  // A null hook only unregisters: a null entry in the list would be called at every delete.
  if (hook != nullptr) (void)VOS_TaskDeleteHookReg(hook);
  vosHookStore(VOS_HOOK_TASK_DELETE_RECORDED, hook);
  return 0;
}

void tskCreateHooksRun(VosTaskId id) { runHooks(&g_task.createHooks, id); }
void tskDeleteHooksRun(VosTaskId id) { runHooks(&g_task.deleteHooks, id); }

VosResult VOS_TaskStartHookSet(VosTaskStartHook hook) {
  vosHookStore(VOS_HOOK_TASK_START, hook);
  return VOS_OK;
}

VosTaskId VOS_TaskCurrentIdGet() { return selfId(); }

VosTaskId VOS_TaskCurrentIdGetEx() {
  if (t_selfId != VOS_TASK_NONE) return t_selfId;
  return selfId();
}

VosTaskCb* TSK_TaskCbGet(VosTaskId id) {
  if (id == VOS_TASK_NONE || !initialised()) return nullptr;
  TaskLock guard;
  return cbGetLocked(id);
}

VosTaskCb* tskSelfCbGet() { return nullptr; }

uint32_t VOS_TaskIdValidate(VosTaskId id) {
  if (id == 0) return 1;
  return TSK_TaskCbGet(id) != nullptr ? 1u : 0u;
}

VosTaskId vosTaskNameMatch(const char* name) {
  TaskTable* t = table();
  if (t == nullptr || name == nullptr) return VOS_TASK_NONE;
  for (uint32_t id = 1; id < t->size; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr && VOS_StrNCmp(cb->name, name, VOS_TASK_NAME_MAX) == 0) return id;
  }
  return VOS_TASK_NONE;
}

void tskForEach(VosTaskIdVisitor visitor, void* argument) {
  if (visitor == nullptr || !initialised()) return;
  TaskLock guard;
  TaskTable* t = table();
  for (uint32_t id = 1; id < t->size; ++id) {
    if (t->entries[id].load(std::memory_order_acquire) != nullptr) visitor(id, argument);
  }
}

namespace {

bool taskThreadHandleFind(uint32_t threadId, uintptr_t* threadHandle) {
  if (threadHandle == nullptr || !initialised()) return false;
  TaskLock guard;
  TaskTable* t = table();
  for (uint32_t id = 1; id < t->size; ++id) {
    VosTaskCb* cb = t->entries[id].load(std::memory_order_acquire);
    if (cb != nullptr && cb->osThreadId.load(std::memory_order_acquire) == threadId) {
      *threadHandle = cb->threadHandle;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t VOS_TaskNumGet() { return g_task.taskCount.load(std::memory_order_relaxed); }

uint32_t vos_task_internal::rescbTableId() { return g_task.rescbTable; }
