// The relative-timer kernel. One recursive lock guards the wheel, the nodes, the pool,
// the lists and the statistics; the tick operation holds it throughout and releases it
// only around kind-2 and kind-3 calls. The pending tick count is an atomic word: VCLK
// adds to it under its tick lock, the tick operation takes it off again.
#include "vos_reltmrknl.h"
#include "vos_reltmrknl_testing.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "osal_lock.h"
#include "vos_cputick.h"
#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_systime.h"
#include "vos_tick.h"
#include "xkr_mem.h"

namespace {

constexpr VosMid kKernelMid = 0x2006;
constexpr VosResult kErrInval = 22;
constexpr VosResult kErrNoMem = 12;

struct PoolChunk {
  PoolChunk* next;
  VosRelTimer* first;
  VosRelTimer* last;
};

// The expired nodes of one tick-processing call (each call has its own).
struct ExpiredList {
  VosRelTimer* first = nullptr;
  VosRelTimer* last = nullptr;
};

struct Kernel {
  OsalLock lock = 0;
  std::atomic<bool> initialised{false};
  uint32_t tick = 0;
  std::atomic<uint32_t> pending{0};
  VosRelTmrBucket* buckets = nullptr;
  void (*expire)(VosRelTimer*) = nullptr;
  VosRelTimer* freeHead = nullptr;
  VosRelTimer* freeTail = nullptr;
  uint32_t freeCount = 0;
  PoolChunk* chunkHead = nullptr;
  PoolChunk* chunkTail = nullptr;
  VosRelTimer allTimers{};  // circular list head
  VosHandleDataMemo statMemo{};  // the owner handle the statistics were reached for last
  uint32_t handleModule = 0;
  VosRelTmrStatistics stats{};
  bool loadSpreading = false;
  bool outSend = false;
  VosRelTmrCallback kind1ReleaseHook = nullptr;
  std::atomic<VosRelTmrTickPassHook> tickPassHook{nullptr};
  std::atomic<VosRelTmrTaskExpiryHook> taskExpiryHook{nullptr};
};
Kernel g_kernel;

uint32_t turns(uint32_t code) { return code & VOS_RELTM_TURN_MASK; }

uint32_t expiryCode(uint32_t dueTick, uint32_t distance) {
  return (dueTick & VOS_RELTM_BUCKET_MASK) + ((distance - 1) & VOS_RELTM_TURN_MASK);
}

bool cycleMode(const VosRelTimer* node) {
  return (node->ucMode & (VOS_RELTIMER_CYCLE_RECORD | VOS_RELTIMER_CYCLE_COMPENSATE)) != 0;
}

void expiredAppend(ExpiredList* list, VosRelTimer* node) {
  node->next = nullptr;
  node->previous = list->last;
  if (list->last != nullptr) {
    list->last->next = node;
  } else {
    list->first = node;
  }
  list->last = node;
}

VosRelTimer* expiredTake(ExpiredList* list) {
  VosRelTimer* node = list->first;
  list->first = node->next;
  if (list->first != nullptr) {
    list->first->previous = nullptr;
  } else {
    list->last = nullptr;
  }
  node->next = nullptr;
  node->previous = nullptr;
  return node;
}

void shortAppend(VosRelTmrBucket* bucket, VosRelTimer* node) {
  if (bucket->shortHead == nullptr) {
    node->next = node;
    node->previous = node;
    bucket->shortHead = node;
  } else {
    VosRelTimer* last = bucket->shortHead->previous;
    node->next = bucket->shortHead;
    node->previous = last;
    last->next = node;
    bucket->shortHead->previous = node;
  }
  node->listSelector = 0;
  ++bucket->shortCount;
}

// Links node into the circular long list before `before` (before == null: at the end).
void longLinkBefore(VosRelTmrBucket* bucket, VosRelTimer* node, VosRelTimer* before) {
  VosRelTimer* head = bucket->longHead;
  VosRelTimer* at = before != nullptr ? before : head;
  node->next = at;
  node->previous = at->previous;
  at->previous->next = node;
  at->previous = node;
  if (before == head) bucket->longHead = node;
}

// Fingers into each bucket's long list: a few of its nodes with their whole codes, sorted,
// so an insertion walks from the nearest known node rather than from an end of the list.
// A whole code stays as it is while other nodes come and go (the delta coding moves turns
// between neighbours only) and loses one turn at each visit of the bucket, so the fingers
// change only when their own node leaves the list and at visits. They are a shortcut only:
// the place found is the place the walk from either end finds.
constexpr uint32_t kFingersPerBucket = 32;
// A walk longer than this leaves a finger on the node the new one goes before: a timer
// armed earlier, so one stopped right after its arming takes no finger with it.
constexpr uint32_t kFingerGap = 4;
// Lists up to this length are walked from an end alone: the walk is short, and the table
// would cost a cache miss of its own.
constexpr uint32_t kFingerListMin = 32;

// Which nodes hold a finger, as a filter of 128 bits hashed from their addresses: a stop
// looks through the fingers only when its node's bit is set, which for most stops (a node
// armed after the fingers were laid, never fingered) it is not.
constexpr uint32_t kFilterWords = 2;

struct LongFingers {
  uint32_t count;
  uint64_t filter[kFilterWords];
  uint32_t whole[kFingersPerBucket];
  VosRelTimer* node[kFingersPerBucket];
};
LongFingers g_fingers[VOS_RELTM_WHEEL_SIZE];
// One bit per bucket, set while it has fingers: most lists are short and have none, and
// this small map spares them a look into the larger table on every arm and stop.
uint64_t g_fingered[VOS_RELTM_WHEEL_SIZE / 64];

bool hasFingers(uint32_t index) { return (g_fingered[index / 64] >> (index % 64) & 1u) != 0; }
void markFingered(uint32_t index, bool on) {
  const uint64_t bit = uint64_t{1} << (index % 64);
  g_fingered[index / 64] = on ? g_fingered[index / 64] | bit : g_fingered[index / 64] & ~bit;
}

// Index of the first finger whose whole code is at least `code` (count when none); the
// count is at least 1. Halving without branches: the outcome of each comparison is a coin
// toss the branch predictor would lose.
uint32_t fingerAtLeast(const LongFingers& fingers, uint32_t code) {
  // A timer at either end of the fingers (a short distance, say) needs no search.
  if (code <= fingers.whole[0]) return 0;
  if (code > fingers.whole[fingers.count - 1]) return fingers.count;
  const uint32_t* base = fingers.whole;
  uint32_t n = fingers.count;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = base[half] < code ? base + half : base;
    n -= half;
  }
  return static_cast<uint32_t>(base - fingers.whole) + (*base < code ? 1u : 0u);
}

uint32_t filterBit(const VosRelTimer* node) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15ull) >> 57);  // 0..127
}
bool filterHas(const LongFingers& fingers, const VosRelTimer* node) {
  const uint32_t bit = filterBit(node);
  return (fingers.filter[bit / 64] >> (bit % 64) & 1u) != 0;
}
void filterAdd(LongFingers& fingers, const VosRelTimer* node) {
  const uint32_t bit = filterBit(node);
  fingers.filter[bit / 64] |= uint64_t{1} << (bit % 64);
}
// After fingers left: the bits of those that stay.
void filterRebuild(LongFingers& fingers) {
  for (uint64_t& word : fingers.filter) word = 0;
  for (uint32_t i = 0; i < fingers.count; ++i) filterAdd(fingers, fingers.node[i]);
}

void fingerDrop(LongFingers& fingers, uint32_t index) {
  if (--fingers.count == 0) markFingered(static_cast<uint32_t>(&fingers - g_fingers), false);
  for (uint32_t i = index; i < fingers.count; ++i) {
    fingers.whole[i] = fingers.whole[i + 1];
    fingers.node[i] = fingers.node[i + 1];
  }
  filterRebuild(fingers);
}

// Puts a finger on `node` (whole code `code`) at `index`, the place that keeps them sorted.
// With all fingers taken, none is moved: a finger on a timer that lives long is worth more
// than one on a timer that may be stopped at once.
void fingerAdd(LongFingers& fingers, uint32_t index, VosRelTimer* node, uint32_t code) {
  if (fingers.count == kFingersPerBucket) return;
  for (uint32_t i = fingers.count; i > index; --i) {
    fingers.whole[i] = fingers.whole[i - 1];
    fingers.node[i] = fingers.node[i - 1];
  }
  fingers.whole[index] = code;
  fingers.node[index] = node;
  filterAdd(fingers, node);
  if (fingers.count++ == 0) markFingered(static_cast<uint32_t>(&fingers - g_fingers), true);
}

__attribute__((noinline)) void fingerForgetFiltered(LongFingers& fingers, const VosRelTimer* node) {
  for (uint32_t i = 0; i < fingers.count; ++i) {
    if (fingers.node[i] == node) {
      fingerDrop(fingers, i);
      return;
    }
  }
}

void fingerForget(LongFingers& fingers, const VosRelTimer* node) {
  if (filterHas(fingers, node)) fingerForgetFiltered(fingers, node);
}

// A visit: the nodes due (whole code below one turn) are the first ones and leave; every
// other whole code loses a turn.
void fingersVisit(LongFingers& fingers) {
  uint32_t due = 0;
  while (due < fingers.count && fingers.whole[due] < VOS_RELTM_WHEEL_SIZE) ++due;
  for (uint32_t i = due; i < fingers.count; ++i) {
    fingers.whole[i - due] = fingers.whole[i] - VOS_RELTM_WHEEL_SIZE;
    fingers.node[i - due] = fingers.node[i];
  }
  fingers.count -= due;
  if (fingers.count == 0) markFingered(static_cast<uint32_t>(&fingers - g_fingers), false);
  if (due > 0) filterRebuild(fingers);
}

// The long list's middle: the new node's code lies above the first node's and below the
// total. Out of line, so the arm of a short timer or at an end of the list stays small.
__attribute__((noinline)) void longInsertWithin(VosRelTmrBucket* bucket, uint32_t index, VosRelTimer* node) {
  const uint32_t wanted = node->expiryCode;
  uint32_t code = wanted;
  VosRelTimer* first = bucket->longHead;
  // The new node goes before the first node whose whole code is at least its own. The
  // walk starts from the nearer of the two known nodes around that place: the last one
  // below the new code (a finger, else the first node) and the first one at least as
  // large (a finger, else the last node, whose whole code is the total).
  // Where the codes spread evenly, a place a few nodes from an end is found from that end
  // sooner than through the fingers.
  const uint32_t total = bucket->longTotal;
  const uint32_t firstWhole = first->expiryCode;
  const uint64_t fromEnd = std::min(code - firstWhole, total - code);
  const bool nearEnd = fromEnd * bucket->longCount <= uint64_t{kFingerGap} * (total - firstWhole);
  LongFingers& fingers = g_fingers[index];
  const bool useFingers = bucket->longCount > kFingerListMin;
  const uint32_t count = useFingers && !nearEnd && hasFingers(index) ? fingers.count : 0;
  uint32_t above = count > 0 ? fingerAtLeast(fingers, code) : 0;
  VosRelTimer* below = above > 0 ? fingers.node[above - 1] : first;
  const uint32_t belowWhole = above > 0 ? fingers.whole[above - 1] : first->expiryCode;
  VosRelTimer* at = above < count ? fingers.node[above] : first->previous;
  uint32_t whole = above < count ? fingers.whole[above] : bucket->longTotal;
  uint32_t steps = 0;
  if (code - belowWhole <= whole - code) {
    code -= turns(belowWhole);
    at = below->next;
    while (at->expiryCode < code) {
      code -= turns(at->expiryCode);
      at = at->next;
      ++steps;
    }
    whole = at->expiryCode + (wanted - code);  // the turns passed, and its own
    // A node at least as large lies ahead (the one the other start names), so the walk
    // stops there at the latest.
  } else {
    for (;;) {
      const uint32_t before = whole - turns(at->expiryCode);  // the predecessor's whole code
      if (before < code) {
        code -= turns(before);
        break;
      }
      whole = before;
      at = at->previous;
      ++steps;
    }
    // The node the other start names is below the new code, so the walk stops at its
    // successor at the latest.
  }
  node->expiryCode = code;
  at->expiryCode -= turns(code);
  longLinkBefore(bucket, node, at);
  // `whole` is at's whole code: no finger lies between the two starts but the one above.
  if (useFingers && steps > kFingerGap) {
    // A walk from an end that was longer than its estimate: the fingers' place now.
    if (count == 0 && fingers.count > 0) above = fingerAtLeast(fingers, wanted);
    if (!(above < fingers.count && fingers.node[above] == at)) fingerAdd(fingers, above, at, whole);
  }
}

void longInsert(VosRelTmrBucket* bucket, uint32_t index, VosRelTimer* node) {
  const uint32_t code = node->expiryCode;
  node->listSelector = 1;
  ++bucket->longCount;
  VosRelTimer* first = bucket->longHead;
  if (first == nullptr) {
    node->next = node;
    node->previous = node;
    bucket->longHead = node;
    bucket->longTotal = code;
  } else if (code <= first->expiryCode) {
    first->expiryCode -= turns(code);
    longLinkBefore(bucket, node, first);
  } else if (code >= bucket->longTotal) {
    node->expiryCode = code - turns(bucket->longTotal);
    bucket->longTotal += turns(node->expiryCode);
    longLinkBefore(bucket, node, nullptr);
  } else {
    longInsertWithin(bucket, index, node);
  }
}

void longUnlinkFirst(VosRelTmrBucket* bucket, VosRelTimer* node) {
  if (node->next == node) {
    bucket->longHead = nullptr;
  } else {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    bucket->longHead = node->next;
  }
  node->next = nullptr;
  node->previous = nullptr;
}

// The handle's statistics record: 22 when the handle is not live (ppHead); 0 and null
// when it has no record yet (the slot is empty). The data-slot read checks liveness
// itself without the registry lock, which every arm and release would otherwise take.
// The arm and release paths (under the kernel lock, which guards the memo) keep the
// owner's node between calls: the liveness test then reads that node alone and leaves
// the registry's readers-in-flight counter, shared by every thread, alone.
VosResult handleStatOf(uint32_t ownerHandle, VosReltmrHandleStat** stat, VosHandleDataMemo* memo = nullptr) {
  const uint32_t handle = ownerHandle & 0xFFFFu;
  *stat = nullptr;
  if (handle == VOS_HANDLE_NONE) return kErrInval;
  uintptr_t* slot = nullptr;
  if (memo != nullptr) {
    slot = vosHandleDataGetMemo(handle, g_kernel.handleModule, memo);
  } else if (VOS_HandleDataGet(handle, g_kernel.handleModule, &slot) != VOS_OK) {
    slot = nullptr;
  }
  if (slot == nullptr) return kErrInval;
  *stat = reinterpret_cast<VosReltmrHandleStat*>(*slot);
  return VOS_OK;
}

// Puts a node at the tail of the free list.
void freeListAppend(VosRelTimer* node) {
  node->next = nullptr;
  if (g_kernel.freeTail != nullptr) {
    g_kernel.freeTail->next = node;
  } else {
    g_kernel.freeHead = node;
  }
  g_kernel.freeTail = node;
  ++g_kernel.freeCount;
}

// Takes a node off a bucket's circular list, whose head moves on when it was the node.
inline void ringUnlink(VosRelTimer** head, VosRelTimer* node) {
  if (node->next == node) {
    *head = nullptr;
    return;
  }
  node->previous->next = node->next;
  node->next->previous = node->previous;
  if (*head == node) *head = node->next;
}

void longRemove(VosRelTmrBucket* bucket, uint32_t index, VosRelTimer* node) {
  if (hasFingers(index)) fingerForget(g_fingers[index], node);
  VosRelTimer* last = bucket->longHead->previous;
  if (node == bucket->longHead) {
    if (node->next != node) node->next->expiryCode += turns(node->expiryCode);
  } else if (node == last) {
    bucket->longTotal -= turns(node->expiryCode);
  } else {
    node->next->expiryCode += turns(node->expiryCode);
  }
  ringUnlink(&bucket->longHead, node);
  --bucket->longCount;
}

// Takes an armed node off its bucket; inline, as the stop's first half.
inline __attribute__((always_inline)) void wheelRemove(VosRelTimer* node) {
  const uint32_t index = node->expiryCode & VOS_RELTM_BUCKET_MASK;
  VosRelTmrBucket* bucket = &g_kernel.buckets[index];
  if (node->listSelector == 0) {
    ringUnlink(&bucket->shortHead, node);
    --bucket->shortCount;
  } else {
    longRemove(bucket, index, node);
  }
  node->next = nullptr;
  node->previous = nullptr;
}

// The cold ends of the statistics addition, out of the way of every arm.
__attribute__((noinline, cold)) VosResult statAddRefused(uint32_t ownerHandle) {
  VOS_REPORT_RECORD_AS(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "vosReltmrDbgHandleStatAdd", "[ZARVO-%s]:Invalid handle ID(%u).",
                       ownerHandle);
  return kErrInval;
}

// A handle's first timer: its record, put in the handle's data slot; null without memory.
__attribute__((noinline, cold)) VosReltmrHandleStat* handleStatCreate(uint32_t ownerHandle) {
  auto* stat = static_cast<VosReltmrHandleStat*>(VOS_Malloc(kKernelMid, sizeof(VosReltmrHandleStat)));
  if (stat == nullptr) {
    VOS_REPORT_RECORD_AS(VOS_SRC_VOS_RELTMRKNL, 2, kErrNoMem, "vosReltmrDbgHandleStatAdd", "[ZARVO-%s]:No memory for handle(%u).",
                         ownerHandle);
    return nullptr;
  }
  std::memset(stat, 0, sizeof(*stat));
  uintptr_t* slot = nullptr;
  (void)VOS_HandleDataGet(ownerHandle & 0xFFFFu, g_kernel.handleModule, &slot);
  *slot = reinterpret_cast<uintptr_t>(stat);
  return stat;
}

__attribute__((noinline, cold)) void peakReached(uint32_t* peak, uint32_t count, VosSysTime* time) {
  *peak = count;
  (void)vosSystimeGet(time);
}

// The statistics removal's two refusals, out of the way of every release.
__attribute__((noinline, cold)) VosResult statRemoveRefused(uint32_t ownerHandle, bool live) {
  if (!live) {
    VOS_REPORT_RECORD_AS(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "vosReltmrDbgHandleStatRemove",
                         "[ZARVO-%s]:ppHead is NULL(%u).", ownerHandle);
  } else {
    VOS_REPORT_RECORD_AS(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "vosReltmrDbgHandleStatRemove",
                         "[ZARVO-%s]:Invalid handle ID(%u).", ownerHandle);
  }
  return kErrInval;
}

// Inline: it is half of every timer's stop.
inline __attribute__((always_inline)) VosResult statRemove(uint32_t ownerHandle, VosRelTimer* node) {
  Kernel& k = g_kernel;
  ++k.stats.totalStops;
  --k.stats.inUse;
  if (node->allNext != nullptr) {
    node->allNext->allPrevious = node->allPrevious;
    node->allPrevious->allNext = node->allNext;
    node->allNext = nullptr;
    node->allPrevious = nullptr;
  }
  VosReltmrHandleStat* stat = nullptr;
  if (handleStatOf(ownerHandle, &stat, &g_kernel.statMemo) != VOS_OK) return statRemoveRefused(ownerHandle, false);
  if (stat == nullptr) return statRemoveRefused(ownerHandle, true);
  if (node->handlePrevious != nullptr) {
    node->handlePrevious->handleNext = node->handleNext;
  } else if (stat->next == node) {
    stat->next = node->handleNext;
  }
  if (node->handleNext != nullptr) {
    node->handleNext->handlePrevious = node->handlePrevious;
  } else if (stat->previous == node) {
    stat->previous = node->handlePrevious;
  }
  node->handleNext = nullptr;
  node->handlePrevious = nullptr;
  if ((node->ucMode & VOS_RELTIMER_CBK) != 0 && stat->callbackCount > 0) --stat->callbackCount;
  if (stat->currentCount > 0) --stat->currentCount;
  return VOS_OK;
}

inline __attribute__((always_inline)) void release(VosRelTimer* node) {
  node->state = VOS_RELTMR_IDLE;
  if (node->ownerWord != nullptr && *node->ownerWord == node) *node->ownerWord = nullptr;
  (void)statRemove(node->ownerHandle, node);
  if (node->kind == VOS_RELTMR_KIND_LOCKED && g_kernel.kind1ReleaseHook != nullptr) g_kernel.kind1ReleaseHook(node);
  node->previous = nullptr;
  freeListAppend(node);
}

// Whole periods missed since the current period fell due (cycle modes).
uint32_t missedPeriods(const VosRelTimer* node) {
  if (node->lengthTicks == 0) return 0;
  const uint32_t elapsed = g_kernel.tick - node->cycleBase;
  return elapsed >= node->lengthTicks ? elapsed / node->lengthTicks : 0;
}

// The common end of a loop timer's firing.
void loopFiringEnd(VosRelTimer* node) {
  if (node->state == VOS_RELTMR_OUT) {
    vosRelTmInsert(node);
  } else if (node->state == VOS_RELTMR_PAUSEING) {
    node->state = VOS_RELTMR_PAUSED;
  } else {
    release(node);
  }
}

void clearOwnerWord(VosRelTimer* node) {
  if (node->ownerWord != nullptr) {
    *node->ownerWord = nullptr;
    node->ownerWord = nullptr;
  }
}

void fireLocked(VosRelTimer* node) {
  const bool loop = (node->ucMode & VOS_RELTIMER_LOOP) != 0;
  const bool callbackMode = (node->ucMode & VOS_RELTIMER_CBK) != 0;
  uint32_t calls = 1;
  if ((node->ucMode & VOS_RELTIMER_CYCLE_COMPENSATE) != 0) {
    node->cycleCount = missedPeriods(node);
    calls = node->cycleCount + 1;
  }
  if (!callbackMode && loop) {
    for (; calls > 0 && node->state == VOS_RELTMR_OUT; --calls) node->callback(node);
    if (node->state == VOS_RELTMR_OUT || node->state == VOS_RELTMR_PAUSEING || node->inQueue == 0) {
      loopFiringEnd(node);
    } else {
      node->state = VOS_RELTMR_DELETED;
    }
  } else if (!callbackMode) {
    if (node->state == VOS_RELTMR_OUT && g_kernel.outSend) {
      node->state = VOS_RELTMR_OUTSEND;
      node->callback(node);
    } else if (node->state == VOS_RELTMR_OUT) {
      node->callback(node);
      release(node);
    } else if (node->inQueue == 0) {
      release(node);
    } else {
      node->state = VOS_RELTMR_DELETED;
    }
  } else if (loop) {
    for (; calls > 0 && node->state == VOS_RELTMR_OUT; --calls) node->callback(node);
    loopFiringEnd(node);
  } else {
    if (node->state == VOS_RELTMR_OUT) node->callback(node);
    release(node);
  }
}

void callUnlocked(VosRelTimer* node, uint32_t times) {
  vosRelTmUnlock();
  for (uint32_t i = 0; i < times; ++i) node->callback(node);
  vosRelTmLock();
}

// Each node's own callback is called, and a node stopped while it waited on the expired
// list is released without a call.
void fireUnlocked(VosRelTimer* node) {
  const bool loop = (node->ucMode & VOS_RELTIMER_LOOP) != 0;
  const bool callbackMode = (node->ucMode & VOS_RELTIMER_CBK) != 0;
  if (!callbackMode && !loop) {
    const bool call = node->state != VOS_RELTMR_DELETED;
    clearOwnerWord(node);
    if (call) callUnlocked(node, 1);
    release(node);
  } else if (!callbackMode) {
    const uint32_t missed = cycleMode(node) ? missedPeriods(node) : 0;
    uint32_t calls = 1;
    if ((node->ucMode & VOS_RELTIMER_CYCLE_COMPENSATE) != 0) {
      calls = missed + 1;
      node->cycleCount = 0;
    } else if ((node->ucMode & VOS_RELTIMER_CYCLE_RECORD) != 0) {
      node->cycleCount = missed;
    }
    if (node->state != VOS_RELTMR_DELETED) callUnlocked(node, calls);
    if (node->state == VOS_RELTMR_OUT && (node->ucMode & VOS_RELTIMER_CYCLE_COMPENSATE) != 0) {
      node->cycleCount = missed;
    }
    loopFiringEnd(node);
  } else if (!loop) {
    if (node->state == VOS_RELTMR_OUT) {
      clearOwnerWord(node);
      callUnlocked(node, 1);
    }
    release(node);
  } else {
    if (node->state == VOS_RELTMR_OUT) callUnlocked(node, 1);
    loopFiringEnd(node);
  }
}

void visitBucket(uint32_t index, ExpiredList* expired) {
  VosRelTmrBucket* bucket = &g_kernel.buckets[index];
  if (VosRelTimer* head = bucket->shortHead; head != nullptr) {
    VosRelTimer* node = head;
    do {
      VosRelTimer* following = node->next;
      node->state = VOS_RELTMR_OUT;
      expiredAppend(expired, node);
      node = following;
    } while (node != head);
    bucket->shortHead = nullptr;
    bucket->shortCount = 0;
  }
  if (bucket->longHead == nullptr) return;
  if (hasFingers(index)) fingersVisit(g_fingers[index]);
  while (VosRelTimer* first = bucket->longHead) {
    if (first->expiryCode >= VOS_RELTM_WHEEL_SIZE) {
      first->expiryCode -= VOS_RELTM_WHEEL_SIZE;
      break;
    }
    first->state = VOS_RELTMR_OUT;
    longUnlinkFirst(bucket, first);
    --bucket->longCount;
    expiredAppend(expired, first);
  }
  bucket->longTotal -= VOS_RELTM_WHEEL_SIZE;
}

void takeOffPending(uint32_t ticks) {
  uint32_t pending = g_kernel.pending.load();
  if (pending == 0) return;  // nothing counted ahead: no read-modify-write on every tick
  while (!g_kernel.pending.compare_exchange_weak(pending, pending > ticks ? pending - ticks : 0)) {
  }
}

bool chunkHolds(const PoolChunk* chunk, uintptr_t address) {
  return address >= reinterpret_cast<uintptr_t>(chunk->first) &&
         address < reinterpret_cast<uintptr_t>(chunk->last + 1);
}

const PoolChunk* chunkOf(uintptr_t address) {
  for (const PoolChunk* chunk = g_kernel.chunkHead; chunk != nullptr; chunk = chunk->next) {
    if (chunkHolds(chunk, address)) return chunk;
  }
  return nullptr;
}

bool onFreeList(const VosRelTimer* node) {
  for (const VosRelTimer* at = g_kernel.freeHead; at != nullptr; at = at->next) {
    if (at == node) return true;
  }
  return false;
}

}  // namespace

void vosRelTmLock() { (void)OSAL_LockP(&g_kernel.lock); }
void vosRelTmUnlock() { (void)OSAL_LockV(&g_kernel.lock); }
uint32_t vosRelTmTickGet() { return g_kernel.tick; }
uint32_t vosRelTmPendingGet() { return g_kernel.pending.load(); }
uint32_t vosRelTmHandleModuleGet() { return g_kernel.handleModule; }
uint32_t vosRelTmFreeCountGet() { return g_kernel.freeCount; }
void vosRelTmTaskExpiryHookSet(VosRelTmrTaskExpiryHook hook) { g_kernel.taskExpiryHook.store(hook); }
const VosRelTmrBucket* vosRelTmBucketGet(uint32_t index) {
  return g_kernel.buckets == nullptr ? nullptr : &g_kernel.buckets[index & VOS_RELTM_BUCKET_MASK];
}
void vosRelTmStatisticsGet(VosRelTmrStatistics* out) { *out = g_kernel.stats; }
VosRelTimer* vosRelTmAllTimersHead() { return &g_kernel.allTimers; }
VosResult vosRelTmHandleStatGet(uint32_t ownerHandle, VosReltmrHandleStat** stat) {
  return handleStatOf(ownerHandle, stat);
}

uint32_t vosRelTmIsPoolNode(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const PoolChunk* chunk = chunkOf(at);
  if (chunk == nullptr) return 0;
  return (at - reinterpret_cast<uintptr_t>(chunk->first)) % sizeof(VosRelTimer) == 0 ? 1 : 0;
}

const char* vosReltmrStateName(uint32_t state) {
  switch (state & 0xFFFFu) {
    case VOS_RELTMR_IDLE: return "IDLE";
    case VOS_RELTMR_TICKING: return "TICKING";
    case VOS_RELTMR_DELETED: return "DELETED";
    case VOS_RELTMR_OUT: return "OUT";
    case VOS_RELTMR_PAUSEING: return "PAUSEING";
    case VOS_RELTMR_OUTSEND: return "OUTSEND";
    case VOS_RELTMR_PAUSED: return "PAUSED";
    case VOS_RELTMR_DELETED_INQ: return "DELETED_INQ";
    default: return "ERROR";
  }
}

VosResult vosRelTmWheelInit() {
  g_kernel.tick = 0;
  constexpr uint32_t bytes = VOS_RELTM_WHEEL_SIZE * sizeof(VosRelTmrBucket);
  auto* buckets = static_cast<VosRelTmrBucket*>(VOS_Malloc(kKernelMid, bytes));
  if (buckets == nullptr) return kErrNoMem;
  std::memset(buckets, 0, bytes);
  std::memset(g_fingers, 0, sizeof g_fingers);
  std::memset(g_fingered, 0, sizeof g_fingered);
  g_kernel.buckets = buckets;
  g_kernel.expire = &vosRelTmExpireProc;
  return VOS_OK;
}

VosResult vosRelTmPoolGrow(uint32_t count) {
  if (count == 0 || count > UINT32_MAX / sizeof(VosRelTimer)) return kErrNoMem;
  const auto bytes = static_cast<uint32_t>(count * sizeof(VosRelTimer));
  auto* nodes = static_cast<VosRelTimer*>(VOS_Malloc(kKernelMid, bytes));
  if (nodes == nullptr) return kErrNoMem;
  auto* chunk = static_cast<PoolChunk*>(VOS_Malloc(kKernelMid, sizeof(PoolChunk)));
  if (chunk == nullptr) {
    (void)VOS_Free(nodes);
    return kErrNoMem;
  }
  std::memset(nodes, 0, bytes);
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].state = VOS_RELTMR_IDLE;
    nodes[i].ownerHandle = VOS_HANDLE_NONE;
    nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
  }
  g_kernel.freeHead = nodes;
  g_kernel.freeTail = &nodes[count - 1];
  g_kernel.freeCount = count;
  *chunk = PoolChunk{nullptr, nodes, &nodes[count - 1]};
  if (g_kernel.chunkTail != nullptr) {
    g_kernel.chunkTail->next = chunk;
  } else {
    g_kernel.chunkHead = chunk;
  }
  g_kernel.chunkTail = chunk;
  return VOS_OK;
}

namespace {

// The last free node was taken: the pool grows, or the node stays free (so the release
// step always finds a tail) and the taker gets 12.
__attribute__((noinline, cold)) VosResult poolRefill(VosRelTimer* node) {
  g_kernel.freeTail = nullptr;
  if (vosRelTmPoolGrow(VOS_RELTM_POOL_GROWTH) == VOS_OK) return VOS_OK;
  g_kernel.freeHead = node;
  g_kernel.freeTail = node;
  g_kernel.freeCount = 1;
  return kErrNoMem;
}

}  // namespace

VosResult VOS_RelTmrPoolAlloc(void** userPart) {
  if (userPart == nullptr || g_kernel.freeHead == nullptr) return kErrInval;
  VosRelTimer* node = g_kernel.freeHead;
  g_kernel.freeHead = node->next;
  --g_kernel.freeCount;
  if (g_kernel.freeHead == nullptr && poolRefill(node) != VOS_OK) return kErrNoMem;
  node->next = nullptr;
  // Released nodes queue up at the tail, so the next one taken is long cold: fetch it now.
  __builtin_prefetch(g_kernel.freeHead, 1);
  *userPart = node->user;
  return VOS_OK;
}

VosResult VOS_RelTmrPoolFree(uint32_t type, void* userPart) {
  if (type == 0) {
    VosRelTimer* node = userPart != nullptr ? vosRelTmNodeOfUser(userPart) : nullptr;
    if (node == nullptr || vosRelTmIsPoolNode(node) == 0 || onFreeList(node)) {
      VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The user part %p is no busy pool node.",
                       userPart);
      return kErrInval;
    }
    node->state = VOS_RELTMR_IDLE;
    freeListAppend(node);
    return VOS_OK;
  }
  if (type == 1) {
    if (userPart == nullptr || chunkOf(reinterpret_cast<uintptr_t>(userPart)) != nullptr) {
      VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The user part %p lies in the node pool.",
                       userPart);
      return kErrInval;
    }
    return VOS_Free(userPart);
  }
  return VOS_OK;
}

uint32_t vosRelTmLoadSpread(VosRelTimer* node, uint32_t* ticks) {
  uint32_t due = g_kernel.tick + *ticks;
  node->expiryCode = expiryCode(due, *ticks);
  for (int moves = 0; moves < 2; ++moves) {
    const VosRelTmrBucket& bucket = g_kernel.buckets[due & VOS_RELTM_BUCKET_MASK];
    const uint32_t load = *ticks <= VOS_RELTM_WHEEL_SIZE ? bucket.shortCount : bucket.longCount;
    if (load < VOS_RELTM_LOAD_THRESHOLD) break;
    ++due;
    ++*ticks;
    node->expiryCode = expiryCode(due, *ticks);
  }
  return due;
}

void vosRelTmInsert(VosRelTimer* node) {
  uint32_t distance = 0;
  uint32_t due = 0;
  if (cycleMode(node)) {
    const uint32_t periodDue = (node->cycleCount + 1) * node->lengthTicks + node->cycleBase;
    node->cycleBase = periodDue;
    const auto signedDistance = static_cast<int32_t>(periodDue - g_kernel.tick);
    if (signedDistance <= 0) {
      distance = 1;
      due = g_kernel.tick + 1;
    } else {
      distance = static_cast<uint32_t>(signedDistance);
      due = periodDue;
    }
    node->expiryCode = expiryCode(due, distance);
  } else {
    distance = node->lengthTicks + g_kernel.pending.load();
    if (distance == 0) distance = 1;
    if (g_kernel.loadSpreading) {
      due = vosRelTmLoadSpread(node, &distance);
    } else {
      due = g_kernel.tick + distance;
      node->expiryCode = expiryCode(due, distance);
    }
  }
  const uint32_t index = due & VOS_RELTM_BUCKET_MASK;
  VosRelTmrBucket* bucket = &g_kernel.buckets[index];
  if (distance <= VOS_RELTM_WHEEL_SIZE) {
    shortAppend(bucket, node);
  } else {
    longInsert(bucket, index, node);
  }
  node->state = VOS_RELTMR_TICKING;
}

void vosRelTmRemove(VosRelTimer* node) { wheelRemove(node); }

VosResult vosRelTmRemainTicksGet(const VosRelTimer* node, uint32_t* ticks) {
  if (node == nullptr || ticks == nullptr || g_kernel.buckets == nullptr) return kErrInval;
  const uint32_t b = node->expiryCode & VOS_RELTM_BUCKET_MASK;
  const VosRelTmrBucket& bucket = g_kernel.buckets[b];
  const uint32_t c = g_kernel.tick & VOS_RELTM_BUCKET_MASK;
  uint32_t remain = c < b ? b - c : VOS_RELTM_WHEEL_SIZE - c + b;
  bool found = false;
  if (node->listSelector == 0) {
    if (const VosRelTimer* at = bucket.shortHead) {
      do {
        found = at == node;
        at = at->next;
      } while (!found && at != bucket.shortHead);
    }
  } else if (const VosRelTimer* at = bucket.longHead) {
    uint32_t wholeTurns = 0;
    do {
      wholeTurns += at->expiryCode >> VOS_RELTM_WHEEL_BITS;
      found = at == node;
      at = at->next;
    } while (!found && at != bucket.longHead);
    remain += wholeTurns * VOS_RELTM_WHEEL_SIZE;
  }
  if (!found) return kErrInval;
  const uint32_t pending = g_kernel.pending.load();
  *ticks = remain > pending ? remain - pending : 0;
  return VOS_OK;
}

void vosRelTmTickProc(uint32_t ticks) {
  vosRelTmLock();
  uint32_t visiting = g_kernel.tick;
  g_kernel.tick += ticks;
  takeOffPending(ticks);
  ExpiredList expired;
  for (uint32_t i = 0; i < ticks; ++i) {
    ++visiting;
    visitBucket(visiting & VOS_RELTM_BUCKET_MASK, &expired);
  }
  if (expired.first != nullptr) g_kernel.expire(expired.first);
  vosRelTmUnlock();
}

// The expired list is a null-terminated chain through the next links; nodes on it are
// never unlinked by others (a stop or pause only changes their state).
void vosRelTmExpireProc(VosRelTimer* expiredHead) {
  ExpiredList expired;
  expired.first = expiredHead;
  for (VosRelTimer* at = expiredHead; at != nullptr; at = at->next) expired.last = at;
  while (expired.first != nullptr) {
    VosRelTimer* node = expiredTake(&expired);
    switch (node->kind) {
      case VOS_RELTMR_KIND_TASK:
        if (VosRelTmrTaskExpiryHook hook = g_kernel.taskExpiryHook.load(); hook != nullptr) {
          vosRelTmUnlock();
          hook(node);
          vosRelTmLock();
        }
        break;
      case VOS_RELTMR_KIND_LOCKED: fireLocked(node); break;
      case VOS_RELTMR_KIND_UNLOCKED: fireUnlocked(node); break;
      default: break;  // an unknown kind is dropped and left alone
    }
  }
}

namespace {

__attribute__((noinline, cold)) VosResult stopRefusedNull() {
  VOS_REPORT_RECORD_AS(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "vosRelImpTimerStop", "[ZARVO-%s]:The Param hTm is null.");
  return kErrInval;
}

}  // namespace

VosResult vosRelImpTimerStop(VosRelTimer* node) {
  if (node == nullptr) return stopRefusedNull();
  if (node->state == VOS_RELTMR_TICKING) {  // the common stop first
    wheelRemove(node);
    release(node);
    return VOS_OK;
  }
  switch (node->state) {
    case VOS_RELTMR_OUT:
    case VOS_RELTMR_PAUSEING:
      node->state = VOS_RELTMR_DELETED;
      node->ownerWord = nullptr;
      return VOS_OK;
    case VOS_RELTMR_PAUSED:
      release(node);
      return VOS_OK;
    default:
      return kErrInval;
  }
}

VosResult vosReltmrDbgHandleStatAdd(uint32_t ownerHandle, VosRelTimer* node) {
  VosReltmrHandleStat* stat = nullptr;
  if (node == nullptr || handleStatOf(ownerHandle, &stat, &g_kernel.statMemo) != VOS_OK) {
    return statAddRefused(ownerHandle);
  }
  if (stat == nullptr && (stat = handleStatCreate(ownerHandle)) == nullptr) return kErrNoMem;
  Kernel& k = g_kernel;
  node->ownerHandle = ownerHandle;
  node->allNext = &k.allTimers;
  node->allPrevious = k.allTimers.allPrevious;
  k.allTimers.allPrevious->allNext = node;
  k.allTimers.allPrevious = node;
  ++k.stats.inUse;
  ++k.stats.totalStarts;
  if (k.stats.inUse > k.stats.peak) peakReached(&k.stats.peak, k.stats.inUse, &k.stats.peakTime);
  // The handle's list runs from stat->next to stat->previous, null at both ends.
  node->handleNext = nullptr;
  node->handlePrevious = stat->previous;
  if (stat->previous != nullptr) {
    stat->previous->handleNext = node;
  } else {
    stat->next = node;
  }
  stat->previous = node;
  if ((node->ucMode & VOS_RELTIMER_CBK) != 0) ++stat->callbackCount;
  ++stat->currentCount;
  if (stat->currentCount > stat->peakCount) peakReached(&stat->peakCount, stat->currentCount, &stat->peakTime);
  return VOS_OK;
}

VosResult vosReltmrDbgHandleStatRemove(uint32_t ownerHandle, VosRelTimer* node) {
  return statRemove(ownerHandle, node);
}

void vosRelTmUpdateTickPass(uint32_t ticks) {
  g_kernel.pending.fetch_add(ticks);
  if (VosRelTmrTickPassHook hook = g_kernel.tickPassHook.load(); hook != nullptr) {
    // Never set inside the library; a setter would have to release VCLK's tick lock here.
    hook(ticks);
    return;
  }
  const uint32_t threshold = g_vosRelTmMultiTickThreshold.load();
  if (threshold == 0) return;
  const uint32_t count = ticks == 1 ? 0 : g_vosRelTmMultiTickCount.fetch_add(1) + 1;
  if (ticks == 1) g_vosRelTmMultiTickCount.store(0);
  if (count >= threshold) {
    uint32_t base = 0;
    (void)VOS_CpuTickBaseGet(&base);
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, 0xFFFFFFFFu, "[ZARVO-%s]:cputickbase %u, errorNum %u, lasttickpass %u",
                     base, threshold, ticks);
  }
}

VosResult vosRelTmTickPassHookSet(VosHookFunc function) { return VOS_VclkTickHookReg(function); }

VosResult vosRelTmKnlInit() {
  if (g_kernel.initialised.load()) return VOS_OK;
  if (g_kernel.lock == 0) (void)OSAL_LockCreate(&g_kernel.lock);
  constexpr uint32_t bits = VOS_RELTM_WHEEL_BITS;
  if (bits < 1 || bits > 31) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The config hasBit(%u) ->[1,31]!", bits);
    return kErrInval;
  }
  constexpr uint32_t poolSize = VOS_RELTM_POOL_SIZE;
  if (poolSize + 1 > VOS_RELTM_POOL_NODES_MAX) {
    VOS_REPORT_RECORD(VOS_SRC_VOS_RELTMRKNL, 2, kErrInval, "[ZARVO-%s]:The config RelTmrNoPool(%u) exceed nomral num!",
                     poolSize);
    return kErrInval;
  }
  g_kernel.loadSpreading = false;
  if (g_kernel.buckets == nullptr) {
    if (const VosResult result = vosRelTmWheelInit(); result != VOS_OK) return result;
  }
  if (g_kernel.chunkHead == nullptr) {
    if (const VosResult result = vosRelTmPoolGrow(poolSize + 1); result != VOS_OK) return result;
    if (const VosResult result = vosTickHookAdd(&vosRelTmTickProc, 1); result != VOS_OK) return result;
  }
  (void)vosSystimeGet(&g_kernel.stats.peakTime);
  g_kernel.allTimers.allNext = &g_kernel.allTimers;
  g_kernel.allTimers.allPrevious = &g_kernel.allTimers;
  if (const VosResult result = VOS_HandleModReg("Reltmr Handle Stat", &g_kernel.handleModule); result != VOS_OK) {
    VOS_ErrorNoSet(result);
    VOS_LogRecord(2, static_cast<uint16_t>(result & 0xFFFFu), static_cast<uint16_t>((result >> 16) != 0 ? (result >> 16) : 0x2006u),
                  vosSourceFileName(VOS_SRC_VOS_RELTMRKNL), __LINE__, "[ZARVO-%s]:Module register failed.", __func__);
    return result;
  }
  (void)vosRelTmTickPassHookSet(reinterpret_cast<VosHookFunc>(&vosRelTmUpdateTickPass));
  g_kernel.initialised.store(true);
  return VOS_OK;
}

VosResult vosRelTmTestingTickSet(uint32_t tick) {
  vosRelTmLock();
  for (uint32_t i = 0; i < VOS_RELTM_WHEEL_SIZE; ++i) {
    if (g_kernel.buckets[i].shortHead != nullptr || g_kernel.buckets[i].longHead != nullptr) {
      vosRelTmUnlock();
      return kErrInval;
    }
  }
  g_kernel.tick = tick;
  g_kernel.pending.store(0);
  vosRelTmUnlock();
  return VOS_OK;
}
