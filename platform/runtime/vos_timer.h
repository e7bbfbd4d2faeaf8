// Task timers: timers named by a 32-bit ID that call a function in the TICK task, post a
// timeout message to their owner task's queue (and wake it with event 0x8000), or hand
// the expiry to the extended-delivery hook. Each timer is a kind-3 node of the
// relative-timer kernel; the records live in groups of 1024 made on demand.
//
// Lock order: the task-timer lock before the kernel lock. Callback functions and the two
// call hooks run with neither lock held, so they may use every operation here.
#pragma once

#include <cstdint>

#include "vos_queue.h"
#include "vos_reltmrknl.h"
#include "vos_task.h"
#include "vos_types.h"

// Timer ID: bits 31..20 generation, 19..10 group, 9..0 index in the group.
constexpr uint32_t VOS_TIMER_GENERATION_STEP = 0x100000u;
constexpr uint32_t VOS_TIMER_GROUP_SIZE = 1024;
constexpr uint32_t VOS_TIMER_GROUP_COUNT = 1024;
constexpr uint32_t VOS_TIMER_INDEX_LIMIT = VOS_TIMER_GROUP_SIZE * VOS_TIMER_GROUP_COUNT;  // 0x100000
constexpr uint32_t VOS_TIMER_INDEX_BITS = 10;
constexpr uint32_t VOS_TIMER_INDEX_MASK = VOS_TIMER_GROUP_SIZE - 1;

// Creation flags: the kernel's mode bits that task timers accept.
constexpr uint32_t VOS_TIMER_LOOP = VOS_RELTIMER_LOOP;
constexpr uint32_t VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE = VOS_RELTIMER_ONE_TIMEOUT_MSG_IN_QUEUE;

// The delete-flag byte of the kernel header.
constexpr uint8_t VOS_TIMER_DELETE_ALLOWED = 0xAF;
constexpr uint8_t VOS_TIMER_DELETE_REFUSED = 0xB0;

constexpr uint32_t VOS_TIMER_EVENT = 0x8000;                 // wakes the owner of a message timer
constexpr uint32_t VOS_TIMER_MSG_WRITE_FLAGS = 0xA0000000u;  // no waiting, at the tail
constexpr uint32_t VOS_TIMER_RETRY_MS = 1000;                // a one-shot message on a full queue
constexpr VosTaskId VOS_TIMER_NO_TARGET = 0xFFFFFFFFu;      // not an extended timer

// Results of this module besides 0, 12 and 22.
constexpr VosResult VOS_ERRNO_TIMER_DELETED = 0x205A0010u;
constexpr VosResult VOS_ERRNO_TIMER_UNDELETABLE = 0x205A0012u;
constexpr VosResult VOS_ERRNO_TIMER_STAT_NULL = 0x205A0032u;
constexpr VosResult VOS_ERRNO_TIMER_NOT_ON_WHEEL = 61;
constexpr uint32_t VOS_TIMER_INVALID = 0xFFFFFFFFu;  // VOS_Timer_IsValid: not a live timer

using VosTimerFunc = void (*)(uint32_t argument);
// The call-begin and call-end hooks (slots of VOS_TimerPreCallHookReg and
// VOS_TimerPostCallHookReg) and the extended-delivery hook (VOS_TimerSendHookReg).
using VosTimerCallHook = void (*)(uint32_t timerId, VosTaskId taskId, VosTimerFunc function);
using VosTimerSendHook = void (*)(uint32_t timerId, VosTaskId target, uint32_t argument, VosTimerFunc function);

// The record: the kernel's node first (its header; its user words stay unused), then the
// task timer's own fields.
struct VosTaskTimer {
  VosRelTimer node;
  uint32_t timerId;      // the last ID given out for this record
  uint32_t inQueue;      // messages (or extended deliveries) not yet acknowledged
  VosTaskId taskId;
  VosQueueId queueId;    // 0 for a callback timer
  VosTimerFunc pfnTimerFunc;
  uint32_t argument;
  VosTaskId extTarget;   // VOS_TIMER_NO_TARGET unless an extended timer
  // On the wheel, or fallen due and not yet through its expiry: such a record is never
  // freed from outside the expiry (the kernel may still hold it on its expired list).
  bool armed;
};

// The timeout message, one queue message of four pointer-sized words: 0, timer ID,
// function, argument. The owner reads a VosQueueMsg and copies it into this record.
struct VosTimerMsg {
  uintptr_t reserved;
  uintptr_t timerId;
  VosTimerFunc function;
  uintptr_t argument;
};
static_assert(sizeof(VosTimerMsg) == sizeof(VosQueueMsg), "a timer message is one queue message");

struct VosTimerInfo {
  VosTaskId taskId;
  VosQueueId queueId;
  uint32_t mode;
  uint32_t state;
  uint32_t lengthMs;
  VosTimerFunc function;
  uint32_t argument;
};

struct VosTimerStructInfo {
  VosTaskId taskId;
  VosQueueId queueId;
  uint32_t inQueue;
  uint32_t mode;
  uint32_t state;
  uint32_t lengthMs;
  VosTimerFunc function;
  uint32_t argument;
};

struct VosTimerStatInfo {
  uint32_t capacity;  // records made available; never falls
  uint32_t inUse;
  uint32_t loopInUse;
  uint32_t oneShotInUse;
  uint32_t created;
};

// Start-up: the lock, group 0, and the kernel's task-timer expiry hook. 0 also when done.
VosResult XKR_TimerInit();

// Task ID 0 means the calling task; a queue ID of 0 makes a callback timer.
VosResult VOS_Timer_Create(VosTaskId taskId, VosQueueId queueId, uint32_t lengthMs, VosTimerFunc pfnTimerFunc,
                           uint32_t argument, uint32_t* pulTimerId, uint32_t ulFlag);
// An extended timer: its expiry goes to the extended-delivery hook with `target`.
VosResult VOS_Timer_Create_Ex(VosTaskId target, uint32_t lengthMs, VosTimerFunc function, uint32_t argument,
                              uint32_t* pulTimerId, uint32_t ulFlag);
VosResult VOS_Timer_Delete(uint32_t ulTimerID);
void VOS_Timer_Free(uint32_t ulTimerID);
// Deletes every live timer of the task (protected loop timers stay).
void VOS_Timer_DeleteByTask(VosTaskId taskId);
VosResult VOS_Timer_DeleteFlagSet(uint32_t ulTimerID, uint32_t uiFlag);
VosResult VOS_Timer_Pause(uint32_t ulTimerID);
VosResult VOS_Timer_Resume(uint32_t ulTimerID);
VosResult VOS_Timer_Resize(uint32_t ulTimerID, uint32_t lengthMs);
VosResult VOS_Timer_GetRemaintime(uint32_t ulTimerID, uint32_t* pulRemainTime);
// The owner calls it for each timer message it takes: 1 the timer has stopped, 0 it runs.
uint32_t VOS_Timer_IsStoped(uint32_t ulTimerID);
// 0 for a live timer, VOS_TIMER_INVALID otherwise.
uint32_t VOS_Timer_IsValid(uint32_t ulTimerID);
VosResult VOS_Timer_GetInfo(uint32_t ulTimerID, VosTimerInfo* pTimerInfo);
VosResult VOS_Timer_GetStructFromID(uint32_t ulTimerID, VosTimerStructInfo* pXkrTimerInfo);
// The current timer ID of the record at group and index `uiTmrIndex` (below 0x100000).
VosResult VOS_Timer_GetRelID(uint32_t uiTmrIndex, uint32_t* puiRelTmrID);
VosResult VOS_Timer_GetTimerStatInfo(VosTimerStatInfo* pTimerStatInfo);
// Milliseconds since 1970 of the current UTC time plus 8 hours; 1 when a pointer is null.
VosResult VOS_Timer_TimeStampGet(uint32_t* high, uint32_t* low);
// The same stamp of a given UTC time.
VosResult vosTimerTimeStampOf(const VosSysTime* utc, uint32_t* high, uint32_t* low);

// The record layer (the task-timer lock held; the free also the kernel lock).
VosTaskTimer* Xkrs_AllocTimerStruct();
void Xkrs_FreeTimerStruct(VosTaskTimer* record);
VosTaskTimer* Xkrs_GetTimerStruct(uint32_t timerId);
// The kernel lock held: 0, 22, or 0xFFFFFFFF (last error 61) when not on the wheel.
VosResult Xkrs_GetRemainTime(const VosTaskTimer* pTmInfo, uint32_t* puiTicks);
// The kernel's task-timer expiry hook (TICK task, kernel lock released).
void Xkrs_TrigReltimer(VosRelTimer* pTimer);
// The deletion core (task-timer lock held): 0, 22, 0x205A0010, 0x205A0012, or 1 for a
// state that cannot be deleted.
VosResult vosTimerDelete(uint32_t timerId);
