// Task timers: the record groups, the free list, creation and deletion, and the lookups
// by ID. The task-timer lock guards the group table, the free list, the statistics and
// the record fields after the kernel header; the kernel lock guards the header, so every
// read of a record's state or mode takes it as well.
#include "vos_timer.h"

#include <atomic>
#include <cstring>

#include "osal_lock.h"
#include "vos_calendar.h"
#include "vos_errno.h"
#include "vos_tick.h"
#include "vos_timer_internal.h"
#include "osal_task.h"
#include "xkr_mem.h"

namespace {

constexpr VosResult kErrInval = 22;
constexpr VosResult kErrNoMem = 12;
constexpr VosMid kLibraryMid = 0;  // every allocation of the library: handle 0, partition 0
// Bytes of one group. groupPrepare clears exactly this many, so the allocation and the clearing
// must keep using the same constant.
constexpr uint32_t kGroupBytes = VOS_TIMER_GROUP_SIZE * sizeof(VosTaskTimer);
constexpr uint32_t kTableBytes = VOS_TIMER_GROUP_COUNT * sizeof(VosTaskTimer*);

// Once initialised, the free list never runs empty: Xkrs_AllocTimerStruct refuses to hand out the
// last record unless a new group follows it. Xkrs_FreeTimerStruct relies on this when it appends
// through freeTail without a null check.
struct TimerModule {
  OsalLock lock = 0;
  std::atomic<bool> initialised{false};
  // Null until XKR_TimerInit succeeds; recordAt then finds nothing. Filled from slot 0 upwards
  // without gaps.
  VosTaskTimer** groups = nullptr;
  VosTaskTimer* freeHead = nullptr;
  VosTaskTimer* freeTail = nullptr;
  VosTimerStatInfo stats{};
};
TimerModule g_timers;

// The record is the node's enclosing object: the node is its first member.
VosTaskTimer* recordOfNode(VosRelTimer* node) { return reinterpret_cast<VosTaskTimer*>(node); }

// Clears a new group and chains its records in index order; the last one ends the chain.
void groupPrepare(VosTaskTimer* group, uint32_t groupIndex) {
  std::memset(static_cast<void*>(group), 0, kGroupBytes);
  for (uint32_t k = 0; k < VOS_TIMER_GROUP_SIZE; ++k) {
    VosTaskTimer& record = group[k];
    record.node.state = VOS_RELTMR_IDLE;
    // The low part of an ID is the record's index: record 5 of group 2 gets 2 *
    // VOS_TIMER_GROUP_SIZE + 5. VOS_Timer_Create adds a generation above it, so this bare value is
    // not yet the ID of a created timer.
    record.timerId = groupIndex * VOS_TIMER_GROUP_SIZE + k;
    record.extTarget = VOS_TIMER_NO_TARGET;
    record.node.next = k + 1 < VOS_TIMER_GROUP_SIZE ? &group[k + 1].node : nullptr;
  }
}

// Makes one more group and appends it to the free list. Call it under the task-timer lock and only
// when freeHead is the sole free record: its forward link is overwritten here, which would drop
// any records behind it.
bool groupAdd() {
  uint32_t groupIndex = 1;
  while (groupIndex < VOS_TIMER_GROUP_COUNT && g_timers.groups[groupIndex] != nullptr) ++groupIndex;
  // Every slot of the table is taken, so no further timer can exist until one is freed.
  if (groupIndex == VOS_TIMER_GROUP_COUNT) return false;
  auto* group = static_cast<VosTaskTimer*>(VOS_Malloc(kLibraryMid, kGroupBytes));
  if (group == nullptr) return false;
  groupPrepare(group, groupIndex);
  g_timers.groups[groupIndex] = group;
  g_timers.freeHead->node.next = &group[0].node;
  g_timers.freeTail = &group[VOS_TIMER_GROUP_SIZE - 1];
  g_timers.stats.capacity += VOS_TIMER_GROUP_SIZE;
  return true;
}

// The record at group and index, or null when its group does not exist.
VosTaskTimer* recordAt(uint32_t index) {
  // The null test covers lookups before XKR_TimerInit, and the range test keeps the shift below
  // inside the group table.
  if (g_timers.groups == nullptr || index >= VOS_TIMER_INDEX_LIMIT) return nullptr;
  // Splits the index into group and slot. This matches the IDs made in groupPrepare only while
  // VOS_TIMER_GROUP_SIZE equals 1 << VOS_TIMER_INDEX_BITS.
  VosTaskTimer* group = g_timers.groups[index >> VOS_TIMER_INDEX_BITS];
  return group == nullptr ? nullptr : &group[index & VOS_TIMER_INDEX_MASK];
}

// Deletes a record that is no longer on the wheel: freed, or kept DELETED while the
// owner still has a timeout message of it.
void deleteFinish(VosTaskTimer* record) {
  // A kept record stays out of the free list and still counts in stats.inUse, because only
  // Xkrs_FreeTimerStruct lowers that count. It can't be given to a new timer meanwhile.
  if (xkrTimerKeepsForQueue(record)) {
    record->node.state = VOS_RELTMR_DELETED;
  } else {
    xkrTimerRelease(record);
  }
}

}  // namespace

// VOS_Timer_Create_Ex calls VOS_Timer_Create while holding this lock, so its holder must be able
// to take it again. Creation and deletion take it before the kernel lock; keep that order, or two
// tasks can block each other.
void xkrTimerLock() { (void)OSAL_LockP(&g_timers.lock); }
void xkrTimerUnlock() { (void)OSAL_LockV(&g_timers.lock); }

// Needs both locks: it writes the state in the kernel header and then changes the free list and
// the statistics. ucMode must still be the timer's own, since it decides which in-use count goes
// down.
void xkrTimerRelease(VosTaskTimer* record) {
  record->node.state = VOS_RELTMR_IDLE;
  Xkrs_FreeTimerStruct(record);
}

// Repeated calls after a success return VOS_OK and change nothing. The flag is set last and each
// failure path undoes the earlier steps, so a failed call can be tried again.
VosResult XKR_TimerInit() {
  if (g_timers.initialised.load()) return VOS_OK;
  if (const VosResult result = OSAL_LockCreate(&g_timers.lock); result != VOS_OK) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, result, "[ZARVO-%s]:OSAL_LockCreate failed.");
    return result;
  }
  g_timers.stats = VosTimerStatInfo{};
  auto* groups = static_cast<VosTaskTimer**>(VOS_Malloc(kLibraryMid, kTableBytes));
  if (groups == nullptr) {
    (void)OSAL_LockDelete(&g_timers.lock);
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrNoMem,
                      "[ZARVO-%s]:Alloc memory of size(%u) for XkrsTimerGrp fail.", kTableBytes);
    return kErrNoMem;
  }
  // A null entry means "group not made": groupAdd searches for the first one and recordAt answers
  // null for it.
  std::memset(static_cast<void*>(groups), 0, kTableBytes);
  auto* first = static_cast<VosTaskTimer*>(VOS_Malloc(kLibraryMid, kGroupBytes));
  if (first == nullptr) {
    (void)OSAL_LockDelete(&g_timers.lock);
    (void)VOS_Free(groups);
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrNoMem,
                      "[ZARVO-%s]:Alloc memory of size(%u) for XkrsTimerItems fail.", kGroupBytes);
    return kErrNoMem;
  }
  groupPrepare(first, 0);
  first[0].node.next = nullptr;  // record 0 is never given out, so no ID has 0 low bits
  groups[0] = first;
  g_timers.groups = groups;
  g_timers.freeHead = &first[1];
  g_timers.freeTail = &first[VOS_TIMER_GROUP_SIZE - 1];
  // One less than a full group because record 0 is held back; with two groups the capacity is 2 *
  // VOS_TIMER_GROUP_SIZE - 1.
  g_timers.stats.capacity = VOS_TIMER_GROUP_SIZE - 1;
  // Installed after the table and the free list are in place, so an expiry that reaches the hook
  // finds them ready.
  vosRelTmTaskExpiryHookSet(&Xkrs_TrigReltimer);
  g_timers.initialised.store(true);
  return VOS_OK;
}

// Takes the oldest free record; the caller holds the task-timer lock. The record comes back with
// its previous ID and old field values, which VOS_Timer_Create then replaces. Null means not
// initialised, table full or out of memory.
VosTaskTimer* Xkrs_AllocTimerStruct() {
  VosTaskTimer* head = g_timers.freeHead;
  if (head == nullptr) return nullptr;
  // The last free record is handed out only once a new group follows it.
  if (head->node.next == nullptr && !groupAdd()) return nullptr;
  g_timers.freeHead = recordOfNode(head->node.next);
  // Xkrs_FreeTimerStruct takes two non-null links as a sign that the record is on the wheel, so
  // the free-list link must not stay behind.
  head->node.next = nullptr;
  return head;
}

// Returns a record to the tail while allocation takes from the head, so a freed record is reused
// after all those already waiting. The caller holds both locks.
void Xkrs_FreeTimerStruct(VosTaskTimer* record) {
  VosTimerStatInfo& stats = g_timers.stats;
  --stats.inUse;
  if (xkrTimerIsLoop(record)) {
    --stats.loopInUse;
  } else {
    --stats.oneShotInUse;
  }
  // Both links set means the record is still on the wheel. It has to come off before its links are
  // reused for the free list.
  if (record->node.next != nullptr && record->node.previous != nullptr) xkrTimerDisarm(record);
  // The null link marks the end of the free list, which Xkrs_AllocTimerStruct tests to decide
  // whether a new group is needed.
  record->node.next = nullptr;
  record->node.previous = nullptr;
  g_timers.freeTail->node.next = &record->node;
  g_timers.freeTail = record;
  record->extTarget = VOS_TIMER_NO_TARGET;
}

// Finds the record by the low bits and then compares the whole ID, so IDs of earlier generations
// fail. A deleted timer's ID still matches until its record is reused; callers must therefore
// check the state too.
VosTaskTimer* Xkrs_GetTimerStruct(uint32_t timerId) {
  // Index 0 of group 0 is never given out: such an ID names no timer.
  if ((timerId & (VOS_TIMER_INDEX_LIMIT - 1)) == 0) return nullptr;
  VosTaskTimer* record = recordAt(timerId & (VOS_TIMER_INDEX_LIMIT - 1));
  return record != nullptr && record->timerId == timerId ? record : nullptr;
}

VosResult VOS_Timer_Create(VosTaskId taskId, VosQueueId queueId, uint32_t lengthMs, VosTimerFunc pfnTimerFunc,
                           uint32_t argument, uint32_t* pulTimerId, uint32_t ulFlag) {
  if (pfnTimerFunc == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pfnTimerFunc is null.");
    return kErrInval;
  }
  // Task ID 0 stands for the calling task, so it fails where there is no current task.
  if (taskId == 0) {
    taskId = VOS_TaskCurrentIdGet();
    if (taskId == VOS_TASK_NONE) {
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Failed to get current task id.");
      return kErrInval;
    }
  }
  // The task ID is checked only together with a queue. Without one it is stored as given, which
  // lets VOS_Timer_Create_Ex pass VOS_TIMER_NO_TARGET.
  if (queueId != 0) {
    if (VOS_TaskIdValidate(taskId) != 1) {
      // This text names the operation itself rather than taking it as an argument.
      VOS_ErrorNoSet(kErrInval);
      VOS_LogRecord(VOS_REPORT_ERROR, kErrInval, vosReportModule(kErrInval, VOS_SRC_XKR_TIMER),
                    vosSourceFileName(VOS_SRC_XKR_TIMER), __LINE__, "VOS_Timer_Create:Invalid Task ID %u.\n", taskId);
      return kErrInval;
    }
    if (VOS_QueIsValid(queueId) != 1) {
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Invalid queue ID(%u).", queueId);
      return kErrInval;
    }
  }
  if ((ulFlag & ~(VOS_TIMER_LOOP | VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE)) != 0) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Inval Param ulFlag(%u).", ulFlag);
    return kErrInval;
  }
  xkrTimerLock();
  VosTaskTimer* record = Xkrs_AllocTimerStruct();
  if (record == nullptr) {
    xkrTimerUnlock();
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrNoMem,
                      "[ZARVO-%s]:No free memory, Xkrs_AllocTimerStruct fail.");
    return kErrNoMem;
  }
  // Held from the first header field until the timer is armed, so the kernel never sees a
  // half-filled node.
  vosRelTmLock();
  VosRelTimer& node = record->node;
  node.kind = VOS_RELTMR_KIND_TASK;
  node.reserved = 0;
  node.ownerHandle = 0;
  // The kernel callback stays null; the user's function goes into pfnTimerFunc of the record
  // instead.
  node.callback = nullptr;
  node.ownerWord = nullptr;
  node.lengthMs = lengthMs;
  node.lengthTicks = VOS_Ms2Tick(lengthMs);
  node.cycleCount = 0;
  node.cycleBase = 0;
  node.ucMode = static_cast<uint8_t>(ulFlag);
  node.state = VOS_RELTMR_TICKING;
  node.deleteFlag = VOS_TIMER_DELETE_ALLOWED;
  record->pfnTimerFunc = pfnTimerFunc;
  record->argument = argument;
  record->inQueue = 0;
  record->queueId = queueId;
  record->taskId = taskId;
  record->extTarget = VOS_TIMER_NO_TARGET;
  // Gives each use of a record a new ID: index 3 yields 3 + VOS_TIMER_GENERATION_STEP first and 3
  // + 2 * VOS_TIMER_GENERATION_STEP next time. An ID kept from the first use then no longer
  // matches in Xkrs_GetTimerStruct.
  record->timerId += VOS_TIMER_GENERATION_STEP;
  // Comes after the last record field is set, because the timer can expire from here on.
  xkrTimerArm(record);
  vosRelTmUnlock();
  VosTimerStatInfo& stats = g_timers.stats;
  ++stats.inUse;
  ++stats.created;
  if ((ulFlag & VOS_TIMER_LOOP) != 0) {
    ++stats.loopInUse;
  } else {
    ++stats.oneShotInUse;
  }
  if (pulTimerId != nullptr) *pulTimerId = record->timerId;
  xkrTimerUnlock();
  return VOS_OK;
}

// Creates a timer without a queue and puts the target in extTarget, not in taskId.
// VOS_Timer_DeleteByTask compares taskId, so it doesn't select timers by this target.
VosResult VOS_Timer_Create_Ex(VosTaskId target, uint32_t lengthMs, VosTimerFunc function, uint32_t argument,
                              uint32_t* pulTimerId, uint32_t ulFlag) {
  if (pulTimerId == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pulTimerID is null.");
    return kErrInval;
  }
  // Held until the target is set, so an expiry that comes at once waits and sees it.
  xkrTimerLock();
  const VosResult result = VOS_Timer_Create(VOS_TIMER_NO_TARGET, 0, lengthMs, function, argument, pulTimerId, ulFlag);
  if (result != VOS_OK) {
    xkrTimerUnlock();
    return result;
  }
  VosTaskTimer* record = Xkrs_GetTimerStruct(*pulTimerId);
  if (record == nullptr) {
    xkrTimerUnlock();
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval,
                      "[ZARVO-%s]:Get the Timer Struct Fail! TaskID[%d],TimerID[%d].", static_cast<int32_t>(target),
                      static_cast<int32_t>(*pulTimerId));
    return kErrInval;
  }
  record->extTarget = target;
  xkrTimerUnlock();
  return VOS_OK;
}

// Deletes by ID without reporting; the caller holds the task-timer lock. VOS_Timer_DeleteByTask
// calls it with the kernel lock already held, so that lock is taken twice there.
VosResult vosTimerDelete(uint32_t timerId) {
  VosTaskTimer* record = Xkrs_GetTimerStruct(timerId);
  if (record == nullptr) return kErrInval;
  vosRelTmLock();
  VosResult result = VOS_OK;
  // Tested before the state, so a refused timer stays untouched. This also holds when
  // VOS_Timer_DeleteByTask asks.
  if (record->node.deleteFlag == VOS_TIMER_DELETE_REFUSED) {
    result = VOS_ERRNO_TIMER_UNDELETABLE;
  } else {
    switch (record->node.state) {
      case VOS_RELTMR_TICKING:
        xkrTimerDisarm(record);
        deleteFinish(record);
        break;
      // A paused timer is finished without xkrTimerDisarm, unlike a ticking one.
      case VOS_RELTMR_PAUSED: deleteFinish(record); break;
      case VOS_RELTMR_OUT:
      case VOS_RELTMR_PAUSEING:
        record->node.state = VOS_RELTMR_DELETED;  // the expiry under way finishes it
        break;
      // The ID still matches after deletion until the record is reused, so a second delete ends
      // here.
      case VOS_RELTMR_IDLE:
      case VOS_RELTMR_DELETED: result = VOS_ERRNO_TIMER_DELETED; break;
      default: result = 1; break;
    }
  }
  vosRelTmUnlock();
  return result;
}

VosResult VOS_Timer_Delete(uint32_t ulTimerID) {
  xkrTimerLock();
  const VosResult result = vosTimerDelete(ulTimerID);
  xkrTimerUnlock();
  // Errors are reported only after the lock is released. The internal result 1, for an unknown
  // state, reaches the default case and becomes kErrInval.
  switch (result) {
    case VOS_OK: return VOS_OK;
    case VOS_ERRNO_TIMER_UNDELETABLE:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, result, "[ZARVO-%s]:The Timer ulTimerID(%u) can't be deleted.",
                        ulTimerID);
      return result;
    case VOS_ERRNO_TIMER_DELETED:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, result, "[ZARVO-%s]:Timer has been deleted.");
      return result;
    case kErrInval:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                        ulTimerID);
      return kErrInval;
    default:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer's mode is invalid.");
      return kErrInval;
  }
}

void VOS_Timer_Free(uint32_t ulTimerID) { (void)VOS_Timer_Delete(ulTimerID); }

void VOS_Timer_DeleteByTask(VosTaskId taskId) {
  XkrTimerBothLocks locks;
  for (uint32_t index = 1; index < VOS_TIMER_INDEX_LIMIT; ++index) {
    VosTaskTimer* record = recordAt(index);
    // Groups are made without gaps, so the first missing one ends the scan: with groups 0 and 1
    // present it stops at index 2 * VOS_TIMER_GROUP_SIZE.
    if (record == nullptr) break;
    if (record->taskId != taskId) continue;
    const uint8_t state = record->node.state;
    // Idle and deleted records keep the taskId of their last use, so a matching task alone doesn't
    // mean a live timer.
    if (state == VOS_RELTMR_TICKING || state == VOS_RELTMR_OUT || state == VOS_RELTMR_PAUSED ||
        state == VOS_RELTMR_PAUSEING) {
      (void)vosTimerDelete(record->timerId);
    }
  }
}

// Changes the flag only on a live loop timer; one-shot timers keep the VOS_TIMER_DELETE_ALLOWED
// they were created with.
VosResult VOS_Timer_DeleteFlagSet(uint32_t ulTimerID, uint32_t uiFlag) {
  if (uiFlag != VOS_TIMER_DELETE_ALLOWED && uiFlag != VOS_TIMER_DELETE_REFUSED) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param uiFlag(%d) is invalid.",
                      static_cast<int32_t>(uiFlag));
    return kErrInval;
  }
  XkrTimerBothLocks locks;
  VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%d) is invalid.",
                      static_cast<int32_t>(ulTimerID));
    return kErrInval;
  }
  if (!xkrTimerIsLoop(record)) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The ucMode(%d) is not VOS_RELTIMER_LOOP.",
                      static_cast<int32_t>(record->node.ucMode));
    return kErrInval;
  }
  if (record->node.state == VOS_RELTMR_IDLE || record->node.state == VOS_RELTMR_DELETED) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer(%u) has been deleted.",
                      ulTimerID);
    return kErrInval;
  }
  record->node.deleteFlag = static_cast<uint8_t>(uiFlag);
  return VOS_OK;
}

// Answers 0 for a valid timer, not 1. A DELETED record kept for a queued message still counts as
// valid here, though VOS_Timer_DeleteFlagSet rejects it.
uint32_t VOS_Timer_IsValid(uint32_t ulTimerID) {
  XkrTimerBothLocks locks;
  const VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  return record != nullptr && record->node.state != VOS_RELTMR_IDLE ? 0u : VOS_TIMER_INVALID;
}

// Answers the record's current ID whatever its state, so the timer may be idle. Index 0 is
// accepted and gives ID 0, which names no timer.
VosResult VOS_Timer_GetRelID(uint32_t uiTmrIndex, uint32_t* puiRelTmrID) {
  if (puiRelTmrID == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:puiRelTmrID is null.");
    return kErrInval;
  }
  if (uiTmrIndex >= VOS_TIMER_INDEX_LIMIT) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:uiTmrIndex[%u] invalid.", uiTmrIndex);
    return kErrInval;
  }
  xkrTimerLock();
  const VosTaskTimer* record = recordAt(uiTmrIndex);
  if (record == nullptr) {
    xkrTimerUnlock();
    return kErrInval;  // a group not made yet: quietly
  }
  *puiRelTmrID = record->timerId;
  xkrTimerUnlock();
  return VOS_OK;
}

VosResult VOS_Timer_GetTimerStatInfo(VosTimerStatInfo* pTimerStatInfo) {
  if (pTimerStatInfo == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, VOS_ERRNO_TIMER_STAT_NULL,
                      "[ZARVO-%s]:Inval Param pTimerStatInfo is null");
    return VOS_ERRNO_TIMER_STAT_NULL;
  }
  // The copy is made under the lock so that the counts agree with one another.
  xkrTimerLock();
  *pTimerStatInfo = g_timers.stats;
  xkrTimerUnlock();
  return VOS_OK;
}

VosResult vosTimerTimeStampOf(const VosSysTime* utc, uint32_t* high, uint32_t* low) {
  if (utc == nullptr || high == nullptr || low == nullptr) return 1;
  // The stamp is fixed at UTC+8 whatever the host's zone: its readers compare it with
  // stamps made the same way. The hour may pass 23 and carries into the day.
  const uint32_t hour = utc->ucHour + 8u;
  // Packs year, month and day into one word: 5 March 2024 becomes 0x07E80305.
  const uint32_t date = uint32_t{utc->usYear} << 16 | uint32_t{utc->ucMonth} << 8 | utc->ucDate;
  // 20:30:15 UTC becomes hour 28 and packs to 0x001C1E0F; the conversion must accept that hour and
  // move to the next day.
  const uint32_t timeOfDay = hour << 16 | uint32_t{utc->ucMinute} << 8 | utc->ucSecond;
  return VOS_DateTime2MsSince1970(date, timeOfDay, utc->uiMillSec, high, low) == VOS_OK ? 0u : 1u;
}

// Takes no timer lock, as it uses only the system time. Any failure, including a null pointer,
// answers 1.
VosResult VOS_Timer_TimeStampGet(uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) return 1;
  VosSysTime now{};
  if (OSAL_SysTimeGet(&now) != VOS_OK) return 1;
  return vosTimerTimeStampOf(&now, high, low);
}
