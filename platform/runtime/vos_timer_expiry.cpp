// Task timers: what an expiry does (in the TICK task), and the owner's acknowledgement of
// each timeout message it takes (VOS_Timer_IsStoped), which ends a timer whose record
// outlived its deletion or its one-shot expiry for the sake of that message.
#include <cstring>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_tick.h"
#include "vos_timer.h"
#include "vos_timer_internal.h"

namespace {

constexpr VosResult kErrInval = 22;

void bothUnlock() {
  vosRelTmUnlock();
  xkrTimerUnlock();
}

// The end of a loop timer's firing: still due, armed again; paused meanwhile, parked;
// deleted meanwhile, freed (unless a message of it is still with the owner).
void loopFiringEnd(VosTaskTimer* record) {
  if (record->node.state == VOS_RELTMR_OUT) {
    xkrTimerArm(record);
  } else if (record->node.state == VOS_RELTMR_PAUSEING) {
    record->node.state = VOS_RELTMR_PAUSED;
  } else if (!xkrTimerKeepsForQueue(record) && record->node.state != VOS_RELTMR_IDLE) {
    xkrTimerRelease(record);
  }
}

// Both locks held on entry and released on return.
void deliverExtended(VosTaskTimer* record, bool loop) {
  ++record->inQueue;
  if (auto hook = reinterpret_cast<VosTimerSendHook>(g_vosTimerSendHook.load()); hook != nullptr) {
    hook(record->timerId, record->extTarget, record->argument, record->pfnTimerFunc);
  }
  if (!loop && (record->node.ucMode & VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE) == 0) xkrTimerRelease(record);
  bothUnlock();
}

// Both locks held on entry and released on return; the function runs with neither.
void callFunction(VosTaskTimer* record, bool loop) {
  const uint32_t timerId = record->timerId;
  const VosTaskId taskId = record->taskId;
  const VosTimerFunc function = record->pfnTimerFunc;
  const uint32_t argument = record->argument;
  bothUnlock();
  if (auto hook = reinterpret_cast<VosTimerCallHook>(g_vosTimerPreCallHook.load()); hook != nullptr) {
    hook(timerId, taskId, function);
  }
  function(argument);
  if (auto hook = reinterpret_cast<VosTimerCallHook>(g_vosTimerPostCallHook.load()); hook != nullptr) {
    hook(timerId, taskId, function);
  }
  xkrTimerLock();
  vosRelTmLock();
  // The function may have ended the timer and its record may already serve another one:
  // a record that changed hands is left to its new timer.
  if (record->timerId == timerId) {
    if (!loop) {
      if (record->node.state != VOS_RELTMR_IDLE) xkrTimerRelease(record);
    } else {
      loopFiringEnd(record);
    }
  }
  bothUnlock();
}

// Both locks held on entry and released on return.
void postMessage(VosTaskTimer* record, bool loop) {
  const VosTimerMsg message{0, record->timerId, record->pfnTimerFunc, record->argument};
  VosQueueMsg queued{};
  std::memcpy(&queued, &message, sizeof(queued));
  ++record->inQueue;
  const VosResult written = VOS_QueWrite(record->queueId, &queued, VOS_TIMER_MSG_WRITE_FLAGS, 0);
  if (written == VOS_OK) {
    (void)VOS_EvWriteEx(record->taskId, VOS_TIMER_EVENT);
    if (!loop && (record->node.ucMode & VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE) == 0) xkrTimerRelease(record);
  } else {
    --record->inQueue;
    if (!loop && written == VOS_ERRNO_QUEUE_FULL) {
      // Tried again every second until the owner makes room.
      record->node.lengthMs = VOS_TIMER_RETRY_MS;
      record->node.lengthTicks = VOS_Ms2Tick(VOS_TIMER_RETRY_MS);
      xkrTimerArm(record);
    } else if (!loop) {
      xkrTimerRelease(record);  // the queue is gone: nobody will read the message
    }
    // A loop timer loses this period's message and waits for its next period.
  }
  bothUnlock();
}

}  // namespace

void Xkrs_TrigReltimer(VosRelTimer* pTimer) {
  if (pTimer == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pTimer is null.");
    return;
  }
  // The kernel hands over the node that heads the record.
  auto* record = reinterpret_cast<VosTaskTimer*>(pTimer);
  xkrTimerLock();
  vosRelTmLock();
  record->armed = false;  // its expiry is here: from now on others may free it
  const bool loop = xkrTimerIsLoop(record);
  const bool extended = record->extTarget != VOS_TIMER_NO_TARGET;
  const bool callback = !extended && record->queueId == 0;
  const uint8_t state = record->node.state;
  if (!loop) {
    if (state != VOS_RELTMR_OUT) {  // deleted while it was due
      if (state != VOS_RELTMR_IDLE) xkrTimerRelease(record);
      bothUnlock();
      return;
    }
  } else if (state == VOS_RELTMR_OUT) {
    if (!callback) xkrTimerArm(record);  // the next period runs during delivery
  } else if (state == VOS_RELTMR_PAUSEING) {
    if (!callback) record->node.state = VOS_RELTMR_PAUSED;
  } else {
    if (!xkrTimerKeepsForQueue(record) && state != VOS_RELTMR_IDLE) xkrTimerRelease(record);
    bothUnlock();
    return;
  }
  if (extended) {
    deliverExtended(record, loop);
  } else if (callback) {
    callFunction(record, loop);
  } else {
    postMessage(record, loop);
  }
}

uint32_t VOS_Timer_IsStoped(uint32_t ulTimerID) {
  XkrTimerBothLocks locks;
  VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                      ulTimerID);
    return 0;
  }
  if ((record->node.ucMode & VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE) == 0) return 0;
  const auto acknowledge = [record] {
    if (record->inQueue > 0) --record->inQueue;
  };
  switch (record->node.state) {
    case VOS_RELTMR_TICKING: acknowledge(); return 0;
    case VOS_RELTMR_OUT:
      if (xkrTimerIsLoop(record)) {
        acknowledge();
      } else if (record->armed) {
        record->node.state = VOS_RELTMR_DELETED;  // fallen due but not expired yet: its expiry frees it
      } else {
        xkrTimerRelease(record);  // its one message has been taken
      }
      return 0;
    case VOS_RELTMR_PAUSEING:
    case VOS_RELTMR_PAUSED: acknowledge(); return 1;
    case VOS_RELTMR_DELETED:
      if (record->inQueue == 0) {
        VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer has been stopped.");
        return 1;
      }
      // A record still awaiting its expiry stays DELETED: the expiry frees it.
      if (--record->inQueue == 0 && !record->armed) xkrTimerRelease(record);
      return 1;
    case VOS_RELTMR_IDLE: return 1;
    default:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Invalid timer's status.");
      return 1;
  }
}
