// Operations on single relative timers. Each holds the kernel lock while it touches the
// node and writes its error record after releasing it.
#include "vos_reltmr.h"

#include "vos_errno.h"
#include "vos_tick.h"

namespace {

constexpr VosResult kErrInval = 22;
constexpr VosResult kNotOnWheel = 0xFFFFFFFFu;

// Holds the kernel lock for a scope. The held_ flag lets a method release early, before it writes
// an error record, without the destructor releasing a second time; copying is off so that one
// taking has one release. VOS_ReltmrPause calls VOS_ReltmrRemainTimeGet while holding it, so
// vosRelTmLock has to allow nested taking by the same holder.
class KernelLock {
 public:
  KernelLock() { vosRelTmLock(); }
  ~KernelLock() { unlock(); }
  KernelLock(const KernelLock&) = delete;
  KernelLock& operator=(const KernelLock&) = delete;
  void unlock() {
    if (held_) vosRelTmUnlock();
    held_ = false;
  }

 private:
  bool held_ = true;
};

bool isLoop(const VosRelTimer* node) { return (node->ucMode & VOS_RELTIMER_LOOP) != 0; }

// Compares addresses along the circular list and does not read through candidate, so it can be
// asked about an address that may not be a timer. The head is an end mark, not a timer: a null
// allNext means there is no list to walk, and coming back to the head means not found. The lock
// must be held, or a link could change under the walk.
bool onAllTimersList(const VosRelTimer* candidate) {
  const VosRelTimer* head = vosRelTmAllTimersHead();
  if (head->allNext == nullptr) return false;
  for (const VosRelTimer* at = head->allNext; at != head; at = at->allNext) {
    if (at == candidate) return true;
  }
  return false;
}

// Lengths in ticks follow from milliseconds by integer division by the tick length.
void setLength(VosRelTimer* node, uint32_t milliseconds) {
  // With a 10 ms tick, 25 ms is kept as lengthMs 25 and lengthTicks 2; anything shorter than one
  // tick gives lengthTicks 0.
  node->lengthMs = milliseconds;
  node->lengthTicks = VOS_Ms2Tick(milliseconds);
}

}  // namespace

VosResult VOS_ReltmrStop(VosRelTimer** phTm) {
  if (phTm == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm is null.");
    return kErrInval;
  }
  KernelLock lock;
  VosRelTimer* node = *phTm;
  if (node == nullptr) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm(0x%p) of *phTm is null.",
                      static_cast<void*>(phTm));
    return kErrInval;
  }
  // Taken before the stop, since afterwards the node may be back in the pool and its fields no
  // longer this timer's.
  VosRelTimer** ownerWord = node->ownerWord;
  const VosResult result = vosRelImpTimerStop(node);
  if (result != VOS_OK) {
    // A refused stop leaves the owner's variable as it was, and the code from vosRelImpTimerStop
    // goes out unchanged.
    lock.unlock();
    VOS_ErrorNoSet(result);
    return result;
  }
  // A firing or pausing timer returns to the pool when its firing ends; its owner must
  // not keep pointing at it.
  *phTm = nullptr;
  // The caller may have passed a copy of the handle, so the variable the node knows as its owner's
  // is cleared too, unless it has since been given another timer. When phTm is that same variable
  // it is already null here and the test fails.
  if (ownerWord != nullptr && *ownerWord == node) *ownerWord = nullptr;
  return VOS_OK;
}

VosResult VOS_ReltmrPause(VosRelTimer** phTm) {
  KernelLock lock;
  // Read under the same lock hold as the pause, so the timer cannot fall due in between.
  uint32_t remain = 0;
  // This call also rejects a null phTm, a null *phTm and an idle or deleted timer, so the node can
  // be read below without repeating those tests. Its 0xFFFFFFFF for a timer missing from its
  // bucket becomes 22 here.
  if (VOS_ReltmrRemainTimeGet(phTm, &remain) != VOS_OK) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:Failed to get remained time.");
    return kErrInval;
  }
  VosRelTimer* node = *phTm;
  // Copied because the refusal at the end is reported after the lock is released, when the node
  // may have changed.
  const uint8_t state = node->state;
  if (state == VOS_RELTMR_TICKING) {
    vosRelTmRemove(node);
    // A one-shot timer takes the time left as its new length, so a resume runs out the rest: with
    // a 10 ms tick, a 1000 ms timer paused with 30 ticks left becomes 30 ticks and 300 ms. A loop
    // timer keeps its length, which is also the period of its later rounds, so a resume starts a
    // whole period.
    if (!isLoop(node)) {
      uint32_t msHigh = 0;
      uint32_t msLow = 0;
      (void)VOS_Tick2Ms(0, remain, &msHigh, &msLow);
      node->lengthTicks = remain;
      node->lengthMs = msLow;
    }
    node->state = VOS_RELTMR_PAUSED;
    return VOS_OK;
  }
  // A loop timer caught in its firing has no countdown to take off the wheel, so it is just
  // marked; a resume that comes in time takes the mark back. A one-shot timer in its firing is
  // refused, as is a timer already paused or pausing.
  if (state == VOS_RELTMR_OUT && isLoop(node)) {
    node->state = VOS_RELTMR_PAUSEING;
    return VOS_OK;
  }
  lock.unlock();
  VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]: Reltimer(0x%p) can't pause when status is %s.",
                    static_cast<void*>(phTm), vosReltmrStateName(state));
  return kErrInval;
}

VosResult VOS_ReltmrResume(VosRelTimer** phTm) {
  if (phTm == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The param phTm is null.");
    return kErrInval;
  }
  KernelLock lock;
  VosRelTimer* node = *phTm;
  if (node == nullptr) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The param pTemphTm is null.");
    return kErrInval;
  }
  const uint8_t state = node->state;
  if (state == VOS_RELTMR_PAUSEING) {
    node->state = VOS_RELTMR_OUT;  // the firing under way re-arms it as usual
    return VOS_OK;
  }
  if (state == VOS_RELTMR_PAUSED) {
    // Goes back with the length the pause left, the remainder for a one-shot timer and the full
    // period for a loop timer, or with the length a resize stored in the meantime.
    vosRelTmInsert(node);
    return VOS_OK;
  }
  lock.unlock();
  VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]: Reltimer(0x%p) can't resume when status is %s.",
                    static_cast<void*>(phTm), vosReltmrStateName(state));
  return kErrInval;
}

VosResult VOS_ReltmrRestart(VosRelTimer** phTm) {
  if (phTm == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm is null.");
    return kErrInval;
  }
  KernelLock lock;
  VosRelTimer* node = *phTm;
  if (node == nullptr) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param pTmInfo is null.");
    return kErrInval;
  }
  const uint8_t state = node->state;
  if (state == VOS_RELTMR_TICKING) {
    // Taking the node off and putting it back counts the whole length again from now. A paused
    // timer is not accepted here; it has to be resumed.
    vosRelTmRemove(node);
    vosRelTmInsert(node);
    return VOS_OK;
  }
  if (state == VOS_RELTMR_OUT) return VOS_OK;  // the firing re-arms a loop timer anyway
  lock.unlock();
  VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s] Reltimer(0x%p) can't restart when status is %s.",
                    static_cast<void*>(phTm), vosReltmrStateName(state));
  return kErrInval;
}

VosResult VOS_ReltmrResize(VosRelTimer** phTm, uint32_t milliseconds) {
  if (phTm == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm is null.");
    return kErrInval;
  }
  KernelLock lock;
  VosRelTimer* node = *phTm;
  if (node == nullptr) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param pTmInfo is null.");
    return kErrInval;
  }
  switch (node->state) {
    case VOS_RELTMR_TICKING:
      // The length changes while the node is off the wheel, and the insert counts the new length
      // from now: a 500 ms timer with 200 ms gone, resized to 1000 ms, has 1000 ms to run and not
      // 800.
      vosRelTmRemove(node);
      setLength(node, milliseconds);
      vosRelTmInsert(node);
      return VOS_OK;
    case VOS_RELTMR_PAUSED:
    case VOS_RELTMR_OUT:
    case VOS_RELTMR_PAUSEING:
      // For a paused one-shot timer this overwrites the remainder that the pause stored in the
      // same fields.
      setLength(node, milliseconds);  // for the next arming
      return VOS_OK;
    default:
      break;
  }
  lock.unlock();
  VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:Timer's state is not supported!");
  return kErrInval;
}

VosResult VOS_ReltmrRemainTimeGet(VosRelTimer** phTm, uint32_t* puiTicks) {
  if (puiTicks == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param puiTicks is null.");
    return kErrInval;
  }
  if (phTm == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm is null.");
    return kErrInval;
  }
  KernelLock lock;
  VosRelTimer* node = *phTm;
  if (node == nullptr) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param phTm(0x%p) of *phTm is null.",
                      static_cast<void*>(phTm));
    return kErrInval;
  }
  switch (node->state) {
    case VOS_RELTMR_OUT:
      *puiTicks = 0;
      return VOS_OK;
    case VOS_RELTMR_PAUSED:
    // One field answers for both kinds: a paused one-shot timer's length is its remainder, while a
    // loop timer's is the whole period it will run once resumed.
    case VOS_RELTMR_PAUSEING:
      *puiTicks = node->lengthTicks;
      return VOS_OK;
    case VOS_RELTMR_IDLE:
    case VOS_RELTMR_DELETED:
      lock.unlock();
      VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:Timer's status is not supported!");
      return kErrInval;
    default:
      break;
  }
  // A local takes the answer, so that *puiTicks stays untouched when the timer is not found.
  uint32_t ticks = 0;
  if (vosRelTmRemainTicksGet(node, &ticks) != VOS_OK) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:Timer do not exist.");
    return kNotOnWheel;
  }
  *puiTicks = ticks;
  return VOS_OK;
}

// The answer describes the node, not the timer the caller once had: if the node was stopped and
// given out again, the state is that of its present use.
VosResult VOS_ReltmrStatusGet(VosRelTimer* hTm, uint32_t* puiStatus) {
  if (hTm == nullptr || puiStatus == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param hTm or puiStatus is null.");
    return kErrInval;
  }
  KernelLock lock;
  // Only a node of the pool or of the all-timers list is read: any other address may
  // hold anything, or nothing readable.
  if (vosRelTmIsPoolNode(hTm) == 0 && !onAllTimersList(hTm)) {
    lock.unlock();
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The Param hTm(0x%p) is no relative timer.",
                      static_cast<void*>(hTm));
    return kErrInval;
  }
  *puiStatus = hTm->state;
  return VOS_OK;
}

VosResult VOS_ReltmrBaseInfoGet(uint32_t* puiCount, VosReltmrBaseInfo* pReltmrInfo) {
  if (puiCount == nullptr) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:Inval Param puiCount(0x%p), pReltmrInfo(0x%p).",
                      static_cast<void*>(puiCount), static_cast<void*>(pReltmrInfo));
    return kErrInval;
  }
  if (pReltmrInfo == nullptr || *puiCount == 0) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval,
                      "[ZARVO-%s]:Inval Param puiCount(0x%p), pReltmrInfo(0x%p), *puiCount(%u).",
                      static_cast<void*>(puiCount), static_cast<void*>(pReltmrInfo), *puiCount);
    return kErrInval;
  }
  const uint32_t capacity = *puiCount;
  uint32_t filled = 0;
  KernelLock lock;
  VosRelTmrStatistics stats{};
  vosRelTmStatisticsGet(&stats);
  const VosRelTimer* head = vosRelTmAllTimersHead();
  if (stats.inUse != 0 && head->allNext != nullptr) {
    // A full array ends the walk without an error: with room for 4 and 10 timers listed, 4 records
    // are filled, *puiCount becomes 4 and the result is 0.
    for (const VosRelTimer* at = head->allNext; at != head && filled < capacity; at = at->allNext) {
      const bool callbackMode = (at->ucMode & VOS_RELTIMER_CBK) != 0;
      VosReltmrBaseInfo& info = pReltmrInfo[filled++];
      info.ownerWord = at->ownerWord;
      info.lengthMs = at->lengthMs;
      info.ownerHandle = at->ownerHandle;
      // The three user words sit one place earlier in callback mode, at 0, 1 and 2 instead of 1, 2
      // and 3. The first two are cut to 32 bits; the last keeps its full width because it can be a
      // function address.
      info.name = static_cast<uint32_t>(at->user[callbackMode ? 0 : 1]);
      info.ucMode = at->ucMode;
      info.infoByte = at->infoByte;
      info.state = at->state;
      info.param1 = static_cast<uint32_t>(at->user[callbackMode ? 1 : 2]);
      info.param2 = at->user[callbackMode ? 2 : 3];
    }
  }
  *puiCount = filled;
  return VOS_OK;
}

// Under the lock: the counter is a plain word the kernel changes under it.
uint32_t VOS_ReltmrCountGet() {
  KernelLock lock;
  VosRelTmrStatistics stats{};
  vosRelTmStatisticsGet(&stats);
  return stats.inUse;
}

void VOS_ReltmrTimePass(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  // The remainder is not carried over: with a 10 ms tick, two calls of 5 ms pass no time, while
  // one call of 10 ms passes one tick.
  const uint32_t ticks = VOS_Ms2Tick(milliseconds);
  if (ticks != 0) vosRelTmTickProc(ticks);
}

VosResult vosRelTmKnlNull() { return VOS_OK; }
VosResult vosReltmrDbgNull() { return VOS_OK; }
