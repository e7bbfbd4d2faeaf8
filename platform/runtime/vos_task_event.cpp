// Task events: any thread posts bits to a task; only the task reads them, at once or by
// waiting on its event semaphore, for all of a mask or for any of it.
#include <atomic>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task.h"
#include "vos_task_internal.h"

using namespace vos_task_internal;

namespace {

class EventLock {
 public:
  explicit EventLock(VosTaskCb* cb) : cb_(cb) { (void)OSAL_LockP(&cb_->eventLock); }
  ~EventLock() { (void)OSAL_LockV(&cb_->eventLock); }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;

 private:
  VosTaskCb* cb_;
};

bool satisfied(uint32_t bits, uint32_t mask, bool any) { return any ? (bits & mask) != 0 : (bits & mask) == mask; }

void endWait(VosTaskCb* cb) {
  cb->awaitedEvents = 0;
  cb->capturedEvents = 0;
  cb->waitMode = 1;
}

}  // namespace

VosResult tskEventReceive(VosTaskCb* cb, uint32_t mask, uint32_t mode, uint32_t milliseconds, uint32_t* events) {
  if (cb == nullptr || events == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  const bool any = (mode & VOS_EV_MODE_ANY) != 0;
  {
    EventLock guard(cb);
    if (mask == 0) {
      *events = cb->pendingEvents;
      cb->pendingEvents = 0;
      endWait(cb);
      return VOS_OK;
    }
    const bool ready = satisfied(cb->pendingEvents, mask, any);
    if ((mode & VOS_EV_MODE_NOWAIT) != 0) {
      *events = cb->pendingEvents & mask;
      cb->awaitedEvents = 0;
      cb->waitMode = 1;
      if (!ready) return VOS_ERR_EVENT_NOWAIT;
      cb->pendingEvents &= ~*events;
      return VOS_OK;
    }
    if (ready) {
      *events = cb->pendingEvents & mask;
      cb->pendingEvents &= ~*events;
      endWait(cb);
      return VOS_OK;
    }
    cb->capturedEvents |= cb->pendingEvents & mask;
    cb->pendingEvents &= ~cb->capturedEvents;
    cb->awaitedEvents = mask & ~cb->capturedEvents;
    cb->waitMode = mode;
    ++cb->waitingCount;
  }
  const VosResult waited = VOS_SemaP(cb->eventSema, milliseconds);
  EventLock guard(cb);
  --cb->waitingCount;
  const uint32_t captured = cb->capturedEvents;
  *events = captured;
  if (!satisfied(captured, mask, any)) {
    // What did arrive stays pending for a later read.
    cb->pendingEvents |= captured;
    endWait(cb);
    return waited != VOS_OK ? waited : VOS_ERR_EVENT_NOWAIT;
  }
  cb->pendingEvents &= ~captured;
  endWait(cb);
  // The post that satisfied this read also released the semaphore, after the wait had
  // already timed out: take that release now, or it would wake a later read without bits.
  if (waited != VOS_OK) (void)VOS_SemaAsynP(cb->eventSema);
  return VOS_OK;
}

VosResult tskEventSend(VosTaskCb* cb, uint32_t events) {
  if (cb == nullptr) return VOS_ERR_INVAL;
  EventLock guard(cb);
  const uint32_t pendingBefore = cb->pendingEvents;
  cb->pendingEvents |= events;
  if ((cb->waitMode & 1) != 0) return VOS_OK;
  const bool any = (cb->waitMode & VOS_EV_MODE_ANY) != 0;
  const uint32_t awaited = cb->awaitedEvents;
  const uint32_t captured = cb->capturedEvents;
  const uint32_t waitMode = cb->waitMode;
  const bool ready = any ? (awaited & events) != 0 && (awaited & captured) == 0
                         : awaited != 0 && (awaited & events) == awaited;
  const uint32_t moved = awaited & events;
  cb->capturedEvents |= moved;
  cb->pendingEvents &= ~moved;
  cb->pendingEvents &= ~(events & captured);
  cb->awaitedEvents &= ~moved;
  if (ready) {
    cb->waitMode = 1;
    const VosResult released = VOS_SemaV(cb->eventSema);
    if (released != VOS_OK) {
      // Nothing is lost: the posted bits stay pending beside what was captured before.
      cb->awaitedEvents = awaited;
      cb->capturedEvents = captured;
      cb->waitMode = waitMode;
      cb->pendingEvents = (pendingBefore | events) & ~captured;
      return released;
    }
  }
  return VOS_OK;
}

VosResult VOS_EvReadEx(uint32_t mask, uint32_t mode, uint32_t milliseconds, uint32_t* events) {
  if (events == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  // Only the task itself reads its events, so its block cannot be released meanwhile.
  VosTaskCb* cb = TSK_TaskCbGet(0);
  if (cb == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  return tskEventReceive(cb, mask, mode, milliseconds, events);
}

VosResult VOS_EvRead(uint32_t mask, uint32_t* events, VosEventFlags flags, uint32_t milliseconds) {
  uint32_t mode = (flags & VOS_EV_WAIT) != 0 ? 0 : VOS_EV_MODE_NOWAIT;
  if ((flags & VOS_EV_ANY) != 0) mode |= VOS_EV_MODE_ANY;
  const VosResult result = VOS_EvReadEx(mask, mode, milliseconds, events);
  auto hook = vosHookGet<VosEvReadHook>(VOS_HOOK_EV_READ);
  if (hook != nullptr) hook(mask, events, flags, milliseconds, result);
  return result;
}

VosResult VOS_EvWriteEx(VosTaskId id, uint32_t events) {
  if (!initialised()) return VOS_ERR_INVAL;
  // The post runs under the task lock, so the task cannot be released while its event
  // lock and semaphore are in use (lock order: the task lock before an event lock).
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  return tskEventSend(cb, events);
}

VosResult VOS_EvWrite(VosTaskId id, uint32_t events) { return VOS_EvWriteEx(id, events); }

VosResult VOS_EvReadHookSet(VosEvReadHook hook) {
  vosHookStore(VOS_HOOK_EV_READ, hook);
  return VOS_OK;
}

VosResult VOS_EvReadHookGet(VosEvReadHook* hook) {
  if (hook != nullptr) *hook = vosHookGet<VosEvReadHook>(VOS_HOOK_EV_READ);
  return VOS_OK;
}
