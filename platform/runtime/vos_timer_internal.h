// Shared by the task-timer files: the module lock and the record release.
#pragma once

#include "vos_timer.h"

void xkrTimerLock();
void xkrTimerUnlock();

// The task-timer lock and then the kernel lock, released in the opposite order.
class XkrTimerBothLocks {
 public:
  XkrTimerBothLocks() {
    xkrTimerLock();
    vosRelTmLock();
  }
  ~XkrTimerBothLocks() {
    vosRelTmUnlock();
    xkrTimerUnlock();
  }
  XkrTimerBothLocks(const XkrTimerBothLocks&) = delete;
  XkrTimerBothLocks& operator=(const XkrTimerBothLocks&) = delete;
};

// Arming and disarming on the wheel (both locks held), keeping the record's armed mark.
inline void xkrTimerArm(VosTaskTimer* record) {
  vosRelTmInsert(&record->node);
  record->armed = true;
}
inline void xkrTimerDisarm(VosTaskTimer* record) {
  vosRelTmRemove(&record->node);
  record->armed = false;
}

// The common end of a record's life (both locks held): state IDLE, back to the free list.
void xkrTimerRelease(VosTaskTimer* record);

inline bool xkrTimerIsLoop(const VosTaskTimer* record) { return (record->node.ucMode & VOS_TIMER_LOOP) != 0; }
inline bool xkrTimerKeepsForQueue(const VosTaskTimer* record) {
  return (record->node.ucMode & VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE) != 0 && record->inQueue != 0;
}
