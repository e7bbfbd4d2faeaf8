// Task timers: pause, resume, resize, remaining time and the information records. Each
// operation finds its record and works on it under both locks.
#include "vos_errno.h"
#include "vos_tick.h"
#include "vos_timer.h"
#include "vos_timer_internal.h"

namespace {

// The result for a null pointer, an unknown ID, a state that refuses the operation, or a failed
// tick conversion.
constexpr VosResult kErrInval = 22;

// A record can still be found by its ID after its deletion, because it may be kept until its
// queued message is acknowledged or its expiry has run. A successful lookup therefore does not
// prove that the timer is live, and the state must be checked too.
bool isGone(const VosTaskTimer* record) {
  return record->node.state == VOS_RELTMR_IDLE || record->node.state == VOS_RELTMR_DELETED;
}

// Keeps the two forms of the length in step. It does not touch the wheel, so a timer that is
// ticking has to be disarmed before the call and armed again after it.
void lengthSet(VosTaskTimer* record, uint32_t lengthMs) {
  record->node.lengthMs = lengthMs;
  record->node.lengthTicks = VOS_Ms2Tick(lengthMs);
}

}  // namespace

// The answer is in ticks and depends on the state: nothing is left once the timer is due, a paused
// timer is worked out from its stored length, and a running one is looked up on the wheel. On
// failure the caller must not use puiTicks.
VosResult Xkrs_GetRemainTime(const VosTaskTimer* pTmInfo, uint32_t* puiTicks) {
  if (pTmInfo == nullptr || puiTicks == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Inval Param puiTicks(0x%p), pTmInfo(0x%p).",
                      static_cast<const void*>(puiTicks), static_cast<const void*>(pTmInfo));
    return kErrInval;
  }
  switch (pTmInfo->node.state) {
    case VOS_RELTMR_OUT: *puiTicks = 0; return VOS_OK;
    // The node is off the wheel here, so the stored length stands in: for a one-shot timer the
    // remainder saved by VOS_Timer_Pause, for a loop timer its whole period.
    case VOS_RELTMR_PAUSED: *puiTicks = VOS_Ms2Tick(pTmInfo->node.lengthMs); return VOS_OK;
    case VOS_RELTMR_IDLE:
    case VOS_RELTMR_DELETED:
      VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer's status is not support!");
      return kErrInval;
    default: break;
  }
  if (vosRelTmRemainTicksGet(&pTmInfo->node, puiTicks) != VOS_OK) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, VOS_ERRNO_TIMER_NOT_ON_WHEEL, "[ZARVO-%s]:Timer is not exist.");
    return 0xFFFFFFFFu;
  }
  return VOS_OK;
}

// Only a ticking timer, or a loop timer that is due, can be paused; a second pause gets 22. A loop
// timer keeps its full length and so starts a whole period on resume.
VosResult VOS_Timer_Pause(uint32_t ulTimerID) {
  XkrTimerBothLocks locks;
  VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%d) is invalid.",
                      static_cast<int32_t>(ulTimerID));
    return kErrInval;
  }
  const uint8_t state = record->node.state;
  if (state == VOS_RELTMR_TICKING) {
    if (!xkrTimerIsLoop(record)) {
      // A one-shot timer resumes with what was left of it.
      uint32_t ticks = 0;
      // The remainder has to be read while the node is still on the wheel, before the disarming
      // below. A failure here or in the conversion leaves the timer running unchanged.
      if (Xkrs_GetRemainTime(record, &ticks) != VOS_OK) {
        VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Xkrs_GetRemainTime failed!");
        return kErrInval;
      }
      uint32_t msHigh = 0;
      uint32_t msLow = 0;
      if (VOS_Tick2Ms(0, ticks, &msHigh, &msLow) != VOS_OK) {
        VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:VOS_Tick2Ms failed!");
        return kErrInval;
      }
      // The remainder replaces the original length. A one-shot timer of 5000 ms paused with 1200
      // ms left now has lengthMs 1200, which is what the next arming uses and what
      // VOS_Timer_GetInfo reports.
      lengthSet(record, msLow);
    }
    xkrTimerDisarm(record);
    record->node.state = VOS_RELTMR_PAUSED;
    return VOS_OK;
  }
  // A due timer is with its expiry, so only the state is changed. Xkrs_TrigReltimer parks a
  // message or extended timer before delivery, and a callback timer paused during its function is
  // parked after the function returns. A due one-shot timer is refused.
  if (state == VOS_RELTMR_OUT && xkrTimerIsLoop(record)) {
    record->node.state = VOS_RELTMR_PAUSEING;  // the expiry under way parks it
    return VOS_OK;
  }
  VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer status is invalid.");
  return kErrInval;
}

VosResult VOS_Timer_Resume(uint32_t ulTimerID) {
  XkrTimerBothLocks locks;
  VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                      ulTimerID);
    return kErrInval;
  }
  // The expiry has not parked the timer yet, so going back to OUT cancels the pause and the expiry
  // arms the next period itself. Arming here as well would insert the node twice.
  if (record->node.state == VOS_RELTMR_PAUSEING) {
    record->node.state = VOS_RELTMR_OUT;
    return VOS_OK;
  }
  if (record->node.state == VOS_RELTMR_PAUSED) {
    // The stored length counts from now: the saved remainder for a one-shot timer, a full period
    // for a loop timer.
    xkrTimerArm(record);
    return VOS_OK;
  }
  VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer's status is invalid.");
  return kErrInval;
}

// A running timer starts over with the new length, and the time already elapsed is not credited.
// With 1000 ms left of 5000, a resize to 3000 makes it fall due 3000 ms from now.
VosResult VOS_Timer_Resize(uint32_t ulTimerID, uint32_t lengthMs) {
  XkrTimerBothLocks locks;
  VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                      ulTimerID);
    return kErrInval;
  }
  if (isGone(record)) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Timer(%u) has been deleted.", ulTimerID);
    return kErrInval;
  }
  if (record->node.state == VOS_RELTMR_TICKING) {
    // The node was placed on the wheel by its old length, so it comes off before the length
    // changes and goes back on afterwards.
    xkrTimerDisarm(record);
    lengthSet(record, lengthMs);
    xkrTimerArm(record);
  } else {
    // For a paused one-shot timer this overwrites the saved remainder. A due loop timer takes the
    // new length when its expiry arms it again.
    lengthSet(record, lengthMs);  // for the next arming
  }
  return VOS_OK;
}

// The result is in milliseconds, and the output is written only when 0 is returned.
VosResult VOS_Timer_GetRemaintime(uint32_t ulTimerID, uint32_t* pulRemainTime) {
  if (pulRemainTime == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pulRemainTime is null.");
    return kErrInval;
  }
  XkrTimerBothLocks locks;
  // Looked up and checked under the locks, so the record cannot change hands between.
  const VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr || record->node.state == VOS_RELTMR_IDLE) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:TimerID(%u) is invalid.", ulTimerID);
    return kErrInval;
  }
  // Every state but TICKING reports 0 with success, so a paused timer shows 0 here although
  // Xkrs_GetRemainTime would give its stored length.
  if (record->node.state != VOS_RELTMR_TICKING) {
    *pulRemainTime = 0;
    return VOS_OK;
  }
  uint32_t ticks = 0;
  if (Xkrs_GetRemainTime(record, &ticks) != VOS_OK) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:Failed to get remain time.");
    return kErrInval;
  }
  uint32_t msHigh = 0;
  uint32_t msLow = 0;
  if (VOS_Tick2Ms(0, ticks, &msHigh, &msLow) != VOS_OK) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval,
                      "[ZARVO-%s]:Call VOS_Tick2Ms to convert remain time failed.");
    return kErrInval;
  }
  *pulRemainTime = msLow;
  return VOS_OK;
}

// The fields are copied under both locks, so they belong to one moment. A deleted record that is
// still held is reported as well, and the caller has to look at the state. The length is the
// current one, which a pause, a resize or a retry on a full queue may have changed since creation.
VosResult VOS_Timer_GetInfo(uint32_t ulTimerID, VosTimerInfo* pTimerInfo) {
  if (pTimerInfo == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pTimerInfo is null.");
    return kErrInval;
  }
  XkrTimerBothLocks locks;
  const VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                      ulTimerID);
    return kErrInval;
  }
  *pTimerInfo = VosTimerInfo{record->taskId,        record->queueId,       record->node.ucMode, record->node.state,
                             record->node.lengthMs, record->pfnTimerFunc, record->argument};
  return VOS_OK;
}

// Works as VOS_Timer_GetInfo does and adds inQueue, the count of deliveries the owner has not
// acknowledged yet.
VosResult VOS_Timer_GetStructFromID(uint32_t ulTimerID, VosTimerStructInfo* pXkrTimerInfo) {
  if (pXkrTimerInfo == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param pXkrTimerInfo is null.");
    return kErrInval;
  }
  XkrTimerBothLocks locks;
  const VosTaskTimer* record = Xkrs_GetTimerStruct(ulTimerID);
  if (record == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_XKR_TIMER, VOS_REPORT_ERROR, kErrInval, "[ZARVO-%s]:The param ulTimerID(%u) is invalid.",
                      ulTimerID);
    return kErrInval;
  }
  *pXkrTimerInfo = VosTimerStructInfo{record->taskId,       record->queueId,       record->inQueue,
                                      record->node.ucMode,  record->node.state,    record->node.lengthMs,
                                      record->pfnTimerFunc, record->argument};
  return VOS_OK;
}
