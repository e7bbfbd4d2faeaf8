#include "vos_tick.h"

#include <initializer_list>
#include <new>

#include "osal_cputick.h"
#include "osal_lock.h"
#include "osal_task.h"
#include "os_sema.h"
#include "vos_cputick.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task.h"
#include "vos_tick_testing.h"
#include "xkr_mem.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_TICK;
constexpr VosMid kTickMid = 0;

#define TICK_REPORT(result, format, ...) \
  VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, (result), format, ##__VA_ARGS__)

std::atomic<uint32_t> g_ticksPerSecond{100};
std::atomic<uint32_t> g_msPerTick{10};

struct TaskSettings {
  uint32_t priority;
  uint32_t stack;
};
TaskSettings g_vclkSettings{VOS_TICK_VCLK_PRIORITY, VOS_TICK_TASK_STACK};
TaskSettings g_tickSettings{VOS_TICK_TICK_PRIORITY, VOS_TICK_TASK_STACK};

// The tick count in two copies; the lowest bit of the sequence selects the one to read.
struct TickCopy {
  std::atomic<uint32_t> tickLow{0};
  std::atomic<uint32_t> tickHigh{0};
  std::atomic<uint32_t> cpuLow{0};
  std::atomic<uint32_t> cpuHigh{0};
  std::atomic<uint32_t> remainder{0};
};
struct TickRecord {
  std::atomic<uint32_t> sequence{0};
  TickCopy copies[2];  // [0] current, [1] previous
};
TickRecord g_tick;

// VCLK's state. Base, remainder and first-pass flag belong to VCLK alone; the pending
// count is shared with TICK under the tick lock; the pending flag is read without it.
uint32_t g_vclkBase = 0;
uint32_t g_remainder = 0;
bool g_firstPass = true;
uint32_t g_pendingTicks = 0;
std::atomic<uint32_t> g_tickPending{0};
OsalLock g_tickLock = 0;
VosSema g_tickSema = nullptr;

std::atomic<VosTickCountFn> g_countAdvance{nullptr};
std::atomic<VosTickPlainFn> g_afterPass1{nullptr};
std::atomic<VosTickPlainFn> g_afterPass2{nullptr};  // VOS_VclkHookReg
std::atomic<VosTickCountFn> g_afterPass3{nullptr};
std::atomic<VosTickPlainFn> g_tickBefore{nullptr};
std::atomic<VosTickPlainFn> g_tickAfter{nullptr};

// The hook table.
std::atomic<std::atomic<VosTickHookFn>*> g_hookTable{nullptr};
std::atomic<uint32_t> g_hookCount{0};
OsalLock g_hookLock = 0;

// The TICK routine list: circular, newest at head.previous; walked under its lock.
struct RoutineNode {
  RoutineNode* next;
  RoutineNode* previous;
  VosTickRoutine routine;
};
RoutineNode g_routineHead{&g_routineHead, &g_routineHead, nullptr};
OsalLock g_routineLock = 0;
std::atomic<VosTickRoutineAddFn> g_routineRegistrar{nullptr};

// The VosTickHook lists; appenders take the list lock, the walker none.
VosTickHook g_everyTickHead;
VosTickHook g_periodHead;
OsalLock g_listLock = 0;

// The period hook's accumulator.
uint32_t g_periodAccumulated = 0;
bool g_periodFirst = true;
std::atomic<uint32_t> g_periodTicks{0};

std::atomic<bool> g_started{false};
std::atomic<bool> g_initDone{false};
std::atomic<bool> g_listRegDone{false};

// The TICK task walks the lists while set-up steps still add to them: the walker reads only
// this flag and the atomic next links, never the writers' previous links.
std::atomic<bool> g_listsMade{false};

void listsReset() {
  for (VosTickHook* head : {&g_everyTickHead, &g_periodHead}) {
    head->next.store(head, std::memory_order_release);
    head->previous = head;
  }
  g_listsMade.store(true, std::memory_order_release);
}

bool listsMade() { return g_listsMade.load(std::memory_order_acquire); }

VosResult ensureLock(OsalLock* lock) { return *lock != 0 ? VOS_OK : OSAL_LockCreate(lock); }

uint64_t join(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }

// Elapsed ticks for a counter difference with the carried remainder (the remainder
// never leaves the pass below the base, so nothing is lost between passes).
uint32_t ticksFromDifference(uint64_t difference) {
  const uint32_t base = g_vclkBase;
  if (base == 0) return 0;
  const uint64_t carried = difference % base + g_remainder;
  const uint64_t ticks = difference / base + carried / base;
  g_remainder = static_cast<uint32_t>(carried % base);
  return ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ticks);
}

uint32_t measureTicks() {
  uint32_t nowLow = 0, nowHigh = 0;
  VOS_GetCpuTick(&nowLow, &nowHigh);
  const uint64_t now = join(nowHigh, nowLow);
  const uint64_t previous = join(g_vosCpuTick.prevHigh.load(std::memory_order_relaxed),
                                 g_vosCpuTick.prevLow.load(std::memory_order_relaxed));
  g_vosCpuTick.prevLow.store(nowLow, std::memory_order_relaxed);
  g_vosCpuTick.prevHigh.store(nowHigh, std::memory_order_relaxed);
  // A counter that went backwards counts nothing this pass and measures from the new
  // value on, so the count resumes at once instead of when the old value comes round.
  if (now < previous) return 0;
  if (g_firstPass) {
    g_firstPass = false;
    return 0;
  }
  return ticksFromDifference(now - previous);
}

uint32_t vclkPass() {
  if (g_vosCpuTickBaseChanged.load(std::memory_order_acquire) != 0) {
    g_vclkBase = g_vosCpuTick.base.load(std::memory_order_acquire);
    g_vosCpuTickBaseChanged.store(0, std::memory_order_release);
  }
  (void)OSAL_LockP(&g_tickLock);
  uint32_t ticks = 0;
  const auto source1 = vosHookGet<VosTickSourceFn>(VOS_HOOK_VCLK_TICK_SOURCE);
  const auto source2 = vosHookGet<VosTickSourceFn>(VOS_HOOK_VCLK_ALT_SOURCE);
  if (source1 != nullptr) {
    ticks = source1();
  } else if (source2 != nullptr) {
    ticks = source2();
  } else {
    ticks = measureTicks();
  }
  g_pendingTicks += ticks;
  const uint32_t ms = g_msPerTick.load(std::memory_order_relaxed) * ticks;
  // The relative-timer kernel installs its tick-pass update here, so its pending count
  // rises under the same lock as the tick count.
  if (auto hook = reinterpret_cast<VosTickCountFn>(g_vosVclkTickHook.load()); hook != nullptr) hook(ticks);
  if (auto hook = reinterpret_cast<VosTickCountFn>(g_vosVclkMsHook.load()); hook != nullptr) hook(ms);
  if (auto advance = g_countAdvance.load(); advance != nullptr) advance(ms);
  (void)OSAL_LockV(&g_tickLock);
  if (auto hook = g_afterPass1.load(); hook != nullptr) hook();
  if (auto hook = g_afterPass2.load(); hook != nullptr) hook();
  if (auto hook = g_afterPass3.load(); hook != nullptr) hook(ticks);
  g_tickPending.store(1, std::memory_order_release);
  (void)VOS_SemaV(g_tickSema);
  return ticks;
}

void tickPass() {
  if (g_tickPending.exchange(0, std::memory_order_acq_rel) == 1) {
    (void)OSAL_LockP(&g_tickLock);
    const uint32_t pending = g_pendingTicks;
    g_pendingTicks = 0;
    (void)OSAL_LockV(&g_tickLock);
    if (pending != 0) {
      const auto before = g_tickBefore.load();
      const auto after = g_tickAfter.load();
      if (before != nullptr && after != nullptr) before();
      vosTickRoutineListRun(g_msPerTick.load(std::memory_order_relaxed) * pending);
      if (before != nullptr && after != nullptr) after();
    }
    if (auto hook = vosHookGet<VosTickPlainFn>(VOS_HOOK_TICK_ROUND); hook != nullptr) hook();
  }
  if (auto hook = vosHookGet<VosTickPlainFn>(VOS_HOOK_TICK_LOOP); hook != nullptr) hook();
}

uint32_t tickWait() {
  if (auto wait = vosHookGet<VosTickWaitFn>(VOS_HOOK_TICK_WAIT); wait != nullptr) return wait(0);
  return VOS_SemaP(g_tickSema, 0);
}

void vclkTaskEntry(uint32_t, uint32_t, uint32_t, uint32_t) {
  for (;;) {
    (void)OSAL_TaskDelay(g_msPerTick.load(std::memory_order_relaxed));
    vosCheckCpuTickMagic();
    (void)vclkPass();
  }
}

void tickTaskEntry(uint32_t, uint32_t, uint32_t, uint32_t) {
  for (;;) {
    if (tickWait() != 0) continue;
    tickPass();
  }
}

VosResult makeRuntimeObjects() {
  if (g_tickSema == nullptr) {
    const VosResult result = VOS_SemaBCreate("SEM_TM_ISR", 0, 1, &g_tickSema);
    if (result != VOS_OK) return result;
  }
  VosResult result = ensureLock(&g_routineLock);
  if (result == VOS_OK) result = ensureLock(&g_tickLock);
  if (result == VOS_OK) result = ensureLock(&g_listLock);
  if (result == VOS_OK && !listsMade()) listsReset();
  return result;
}

void readCopy(uint32_t* high, uint32_t* low, uint32_t* cpuHigh, uint32_t* cpuLow, uint32_t* remainder) {
  for (;;) {
    const uint32_t s = g_tick.sequence.load(std::memory_order_acquire);
    const TickCopy& copy = g_tick.copies[s & 1u];
    *high = copy.tickHigh.load(std::memory_order_relaxed);
    *low = copy.tickLow.load(std::memory_order_relaxed);
    if (cpuHigh != nullptr) {
      *cpuHigh = copy.cpuHigh.load(std::memory_order_relaxed);
      *cpuLow = copy.cpuLow.load(std::memory_order_relaxed);
      *remainder = copy.remainder.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (g_tick.sequence.load(std::memory_order_relaxed) == s) return;
  }
}

VosResult tickGet(uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Inval Param puiHigh(0x%p), puiLow(0x%p).", static_cast<void*>(high),
                static_cast<void*>(low));
    return VOS_ERR_INVAL;
  }
  readCopy(high, low, nullptr, nullptr, nullptr);
  return VOS_OK;
}

}  // namespace

VosResult vosTickCfgInit() {
  const uint32_t rate = 100;
  if (rate == 0 || rate > 1000) return VOS_ERR_INVAL;
  g_ticksPerSecond.store(rate);
  g_msPerTick.store(1000 / rate);
  return VOS_OK;
}

void vosTickTaskCfgInit() {
  g_vclkSettings = {VOS_TICK_VCLK_PRIORITY, VOS_TICK_TASK_STACK};
  g_tickSettings = {VOS_TICK_TICK_PRIORITY, VOS_TICK_TASK_STACK};
}

VosResult Tick_SaveCpuTickBase() {
  uint32_t base = 0;
  const VosResult result = VOS_CpuTickBaseGet(&base);
  if (result == VOS_OK) g_vclkBase = base;
  return result;
}

VosResult vosTickTaskStart(uint32_t) {
  if (g_started.load()) return VOS_OK;
  vosTickTaskCfgInit();
  VosResult result = Tick_SaveCpuTickBase();
  if (result != VOS_OK) return result;
  result = makeRuntimeObjects();
  if (result != VOS_OK) return result;
  const uint32_t args[4] = {0, 0, 0, 0};
  VosTaskId vclk = 0, tick = 0;
  const VosResult vclkResult =
      vosTaskDirectCreate("VCLK", &vclk, &vclkTaskEntry, g_vclkSettings.priority, g_vclkSettings.stack, 0, args);
  const VosResult tickResult =
      vosTaskDirectCreate("TICK", &tick, &tickTaskEntry, g_tickSettings.priority, g_tickSettings.stack, 0, args);
  result = vclkResult | tickResult;
  if (result == VOS_OK) g_started.store(true);
  return result;
}

VosResult VOS_TickInit() {
  if (g_initDone.load()) return VOS_OK;
  g_routineRegistrar.store(&vosTickRoutineAdd);
  g_hookCount.store(0);
  if (g_hookTable.load() == nullptr) {
    void* memory = VOS_Malloc(kTickMid, sizeof(std::atomic<VosTickHookFn>) * VOS_TICK_HOOK_MAX);
    if (memory == nullptr) {
      TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Init tick hook error with no mem.");
      return VOS_ERR_INVAL;
    }
    auto* slots = new (memory) std::atomic<VosTickHookFn>[VOS_TICK_HOOK_MAX];
    g_hookTable.store(slots);
  }
  for (uint32_t i = 0; i < VOS_TICK_HOOK_MAX; ++i) g_hookTable.load()[i].store(nullptr);
  VosResult result = ensureLock(&g_hookLock);
  if (result == VOS_OK) result = makeRuntimeObjects();
  if (result != VOS_OK) return result;
  (void)vosTickCountHookSet(&vosTickCountAdvance);
  result = g_routineRegistrar.load()(&vosTickHookTableRun);
  if (result == VOS_OK) g_initDone.store(true);
  return result;
}

VosResult vosTickHookListReg() {
  if (g_listRegDone.load()) return VOS_OK;
  const VosResult result = VOS_TickHookReg(&vosTickHookListRun);
  if (result == VOS_OK) g_listRegDone.store(true);
  return result;
}

VosResult VOS_TickHookReg(VosTickHookFn hook) {
  if (hook == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Input Param pfnHook is null.");
    return VOS_ERR_INVAL;
  }
  std::atomic<VosTickHookFn>* table = g_hookTable.load();
  if (table == nullptr) return VOS_ERR_INVAL;
  (void)OSAL_LockP(&g_hookLock);
  const uint32_t count = g_hookCount.load();
  if (count >= VOS_TICK_HOOK_MAX) {
    (void)OSAL_LockV(&g_hookLock);
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Not Free Tickhook.");
    return VOS_ERR_NOMEM;
  }
  table[count].store(hook);
  g_hookCount.store(count + 1);
  (void)OSAL_LockV(&g_hookLock);
  return VOS_OK;
}

VosResult vosTickRoutineAdd(VosTickRoutine routine) {
  if (routine == nullptr) return VOS_ERR_INVAL;
  if (ensureLock(&g_routineLock) != VOS_OK) return VOS_ERR_INVAL;
  auto* node = static_cast<RoutineNode*>(VOS_Malloc(kTickMid, sizeof(RoutineNode)));
  if (node == nullptr) return VOS_ERR_NOMEM;
  (void)OSAL_LockP(&g_routineLock);
  node->routine = routine;
  node->next = &g_routineHead;
  node->previous = g_routineHead.previous;
  g_routineHead.previous->next = node;
  g_routineHead.previous = node;
  (void)OSAL_LockV(&g_routineLock);
  return VOS_OK;
}

void vosTickRoutineListRun(uint32_t milliseconds) {
  (void)OSAL_LockP(&g_routineLock);
  for (RoutineNode* node = g_routineHead.previous; node != &g_routineHead; node = node->previous) {
    node->routine(milliseconds);
  }
  (void)OSAL_LockV(&g_routineLock);
}

VosResult vosTickHookAdd(VosTickHookFn function, uint32_t period) {
  if (function == nullptr || period == 0) return VOS_ERR_INVAL;
  if (makeRuntimeObjects() != VOS_OK) return VOS_ERR_INVAL;
  void* memory = VOS_Malloc(kTickMid, sizeof(VosTickHook));
  if (memory == nullptr) return VOS_ERR_NOMEM;
  auto* node = new (memory) VosTickHook;
  node->period = period;
  node->counter = 0;
  node->function = function;
  VosTickHook* head = period == 1 ? &g_everyTickHead : &g_periodHead;
  (void)OSAL_LockP(&g_listLock);
  node->next.store(head, std::memory_order_relaxed);
  node->previous = head->previous;
  head->previous->next.store(node, std::memory_order_release);  // now visible to the walker
  head->previous = node;
  (void)OSAL_LockV(&g_listLock);
  return VOS_OK;
}

void vosTickHookListRun(uint32_t ticks) {
  if (!listsMade()) return;
  for (VosTickHook* node = g_everyTickHead.next.load(std::memory_order_acquire); node != &g_everyTickHead;
       node = node->next.load(std::memory_order_acquire)) {
    node->function(ticks);
  }
  for (VosTickHook* node = g_periodHead.next.load(std::memory_order_acquire); node != &g_periodHead;
       node = node->next.load(std::memory_order_acquire)) {
    node->counter += ticks;
    if (node->counter >= node->period) {
      const uint32_t accumulated = node->counter;
      node->counter = 0;
      node->function(accumulated);
    }
  }
}

void vosTickHookTableRun(uint32_t milliseconds) {
  const uint32_t ticks = milliseconds / g_msPerTick.load(std::memory_order_relaxed);
  std::atomic<VosTickHookFn>* table = g_hookTable.load();
  if (table == nullptr) return;
  (void)OSAL_LockP(&g_hookLock);
  const uint32_t count = g_hookCount.load();
  (void)OSAL_LockV(&g_hookLock);
  for (uint32_t i = 0; i < count; ++i) {
    if (auto hook = table[i].load(); hook != nullptr) hook(ticks);
  }
}

void vosTickCountAdvance(uint32_t milliseconds) {
  const uint32_t n = milliseconds / g_msPerTick.load(std::memory_order_relaxed);
  TickCopy& current = g_tick.copies[0];
  TickCopy& previous = g_tick.copies[1];
  const uint32_t s = g_tick.sequence.load(std::memory_order_relaxed);
  // Readers on an even sequence read the current copy: fill the previous one first, then
  // turn them to it while the current one changes.
  previous.tickHigh.store(current.tickHigh.load(std::memory_order_relaxed), std::memory_order_relaxed);
  previous.tickLow.store(current.tickLow.load(std::memory_order_relaxed), std::memory_order_relaxed);
  previous.cpuHigh.store(current.cpuHigh.load(std::memory_order_relaxed), std::memory_order_relaxed);
  previous.cpuLow.store(current.cpuLow.load(std::memory_order_relaxed), std::memory_order_relaxed);
  previous.remainder.store(current.remainder.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_tick.sequence.store(s + 1, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_release);
  const uint64_t count = join(current.tickHigh.load(std::memory_order_relaxed),
                              current.tickLow.load(std::memory_order_relaxed)) + n;
  current.tickHigh.store(static_cast<uint32_t>(count >> 32), std::memory_order_relaxed);
  current.tickLow.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  current.cpuHigh.store(g_vosCpuTick.prevHigh.load(std::memory_order_relaxed), std::memory_order_relaxed);
  current.cpuLow.store(g_vosCpuTick.prevLow.load(std::memory_order_relaxed), std::memory_order_relaxed);
  // The carried remainder: time already measured but not yet a whole tick, which the
  // high-precision read adds back so it never steps backwards.
  current.remainder.store(g_remainder, std::memory_order_relaxed);
  g_tick.sequence.store(s + 2, std::memory_order_release);
}

VosResult VOS_TickGet(uint32_t* high, uint32_t* low) { return tickGet(high, low); }
VosResult vosTickGet(uint32_t* high, uint32_t* low) { return tickGet(high, low); }

VosResult vosTickLowGet(uint32_t* low) {
  uint32_t high = 0;
  uint32_t value = 0;
  readCopy(&high, &value, nullptr, nullptr, nullptr);
  if (low != nullptr) *low = value;
  return VOS_OK;
}

VosResult VOS_Tick2Ms(uint32_t ticksHigh, uint32_t ticksLow, uint32_t* msHigh, uint32_t* msLow) {
  if (msHigh == nullptr || msLow == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Inval Param puiMsHigh(0x%p), puiMsLow(0x%p).",
                static_cast<void*>(msHigh), static_cast<void*>(msLow));
    return VOS_ERR_INVAL;
  }
  const uint32_t msPerTick = g_msPerTick.load(std::memory_order_relaxed);
  const uint64_t limit = UINT64_MAX / msPerTick;
  const uint64_t ticks = join(ticksHigh, ticksLow);
  if (ticks > limit) return 0xFFFFFFFFu;
  const uint64_t ms = ticks * msPerTick;
  *msHigh = static_cast<uint32_t>(ms >> 32);
  *msLow = static_cast<uint32_t>(ms);
  return VOS_OK;
}

VosResult VOS_MillSecNow(uint32_t* msHigh, uint32_t* msLow) {
  if (msHigh == nullptr || msLow == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Inval Param puiMillSecHigh(0x%p), puiMillSecLow(0x%p).",
                static_cast<void*>(msHigh), static_cast<void*>(msLow));
    return VOS_ERR_INVAL;
  }
  uint32_t high = 0, low = 0;
  (void)VOS_TickGet(&high, &low);
  return VOS_Tick2Ms(high, low, msHigh, msLow) == VOS_OK ? VOS_OK : 0xFFFFFFFFu;
}

VosResult VOS_SecondNow(uint32_t* seconds, uint32_t* milliseconds) {
  if (seconds == nullptr || milliseconds == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Inval Param puiSecond(0x%p), puiMillSec(0x%p).",
                static_cast<void*>(seconds), static_cast<void*>(milliseconds));
    return VOS_ERR_INVAL;
  }
  uint32_t high = 0, low = 0;
  if (VOS_MillSecNow(&high, &low) != VOS_OK) return 0xFFFFFFFFu;
  const uint64_t ms = join(high, low);
  *seconds = static_cast<uint32_t>(ms / 1000);
  *milliseconds = static_cast<uint32_t>(ms % 1000);
  return VOS_OK;
}

VosResult VOS_HiPrecisionMsNow(uint32_t* msHigh, uint32_t* msLow) {
  if (msHigh == nullptr || msLow == nullptr) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Inval Param puiMillSecHigh(0x%p), puiMillSecLow(0x%p).",
                static_cast<void*>(msHigh), static_cast<void*>(msLow));
    return VOS_ERR_INVAL;
  }
  uint32_t high = 0, low = 0, cpuHigh = 0, cpuLow = 0, remainder = 0;
  readCopy(&high, &low, &cpuHigh, &cpuLow, &remainder);
  uint64_t extraMs = 0;
  const uint64_t atAdvance = join(cpuHigh, cpuLow);
  uint32_t nowLow = 0, nowHigh = 0;
  VOS_GetCpuTick(&nowLow, &nowHigh);
  const uint64_t now = join(nowHigh, nowLow);
  if (atAdvance != 0 && now >= atAdvance) {
    const uint64_t delta = now - atAdvance + remainder;
    const VosCpuTick counter{static_cast<uint32_t>(delta), static_cast<uint32_t>(delta >> 32)};
    uint32_t extraHigh = 0, extraLow = 0;
    if (VOS_CpuTick2Ms(&counter, &extraHigh, &extraLow) == VOS_OK) extraMs = join(extraHigh, extraLow);
  }
  const uint64_t ms = join(high, low) * g_msPerTick.load(std::memory_order_relaxed) + extraMs;
  *msHigh = static_cast<uint32_t>(ms >> 32);
  *msLow = static_cast<uint32_t>(ms);
  return VOS_OK;
}

uint32_t VOS_TickSec2Tick(uint32_t seconds) {
  const uint32_t rate = g_ticksPerSecond.load(std::memory_order_relaxed);
  const uint32_t limit = 0xFFFFFFFFu / rate;
  if (seconds > limit) {
    TICK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Input second(%u) is out of the range [0, %u].", seconds, limit);
    return 0xFFFFFFFFu;
  }
  return seconds * rate;
}

uint32_t VOS_Tick2Sec(uint32_t ticks) { return ticks / g_ticksPerSecond.load(std::memory_order_relaxed); }
uint32_t VOS_Ms2Tick(uint32_t milliseconds) { return milliseconds / g_msPerTick.load(std::memory_order_relaxed); }
uint32_t VOS_TickRateGet() { return g_ticksPerSecond.load(std::memory_order_relaxed); }

VosResult VOS_TickSemaGive() { return VOS_SemaV(g_tickSema); }

VosResult vosTickPost() {
  VosResult result = VOS_OK;
  if (auto post = vosHookGet<VosTickPlainFn>(VOS_HOOK_TICK_POST); post != nullptr) {
    post();
  } else {
    result = VOS_SemaV(g_tickSema);
  }
  if (auto after = vosHookGet<VosTickPlainFn>(VOS_HOOK_TICK_AFTER_POST); after != nullptr) after();
  return result;
}

VosResult VOS_TickIsrHookReg(VosTickWaitFn wait, VosTickPlainFn post) {
  vosHookStore(VOS_HOOK_TICK_WAIT, wait);
  vosHookStore(VOS_HOOK_TICK_POST, post);
  (void)VOS_SemaV(g_tickSema);
  return VOS_OK;
}

VosResult VOS_TickPreHookReg(VosTickPlainFn hook) { g_tickBefore.store(hook); return VOS_OK; }
VosResult VOS_TickPostHookReg(VosTickPlainFn hook) { g_tickAfter.store(hook); return VOS_OK; }
VosResult VOS_TickIdleHookReg(VosTickPlainFn hook) { vosHookStore(VOS_HOOK_TICK_LOOP, hook); return VOS_OK; }
VosResult VOS_VclkHookReg(VosTickPlainFn hook) { g_afterPass2.store(hook); return VOS_OK; }
VosResult vosTickCountHookSet(VosTickCountFn function) { g_countAdvance.store(function); return VOS_OK; }

VosResult vosTickPeriodHookRun(uint32_t ticks) {
  const auto hook = vosHookGet<VosTickPeriodFn>(VOS_HOOK_TICK_PERIODIC);
  if (hook == nullptr) return VOS_OK;
  const uint32_t period = g_periodTicks.load(std::memory_order_relaxed);
  g_periodAccumulated += ticks;
  bool reached = false;
  if (g_periodAccumulated >= period) {
    g_periodAccumulated -= period;
    reached = true;
  }
  const bool first = g_periodFirst;
  g_periodFirst = false;
  if ((first || reached) && hook() != 0) return 0xFFFFFFFFu;
  return VOS_OK;
}

std::atomic<uint32_t> g_vosRelTmMultiTickThreshold{0};
std::atomic<uint32_t> g_vosRelTmMultiTickCount{0};

VosResult VOS_TickAnomalyHookReg(uint32_t threshold, void (*hook)()) {
  vosHookStore(VOS_HOOK_CPUTICK_CHECK, hook);
  g_vosRelTmMultiTickThreshold.store(threshold);
  g_vosRelTmMultiTickCount.store(0);
  return VOS_OK;
}

uint32_t vosSmHookCall(VosSemaCb* sema, uintptr_t word1, uintptr_t word2, uintptr_t word3) {
  const auto hook = vosHookGet<VosSmHook>(VOS_HOOK_SM);
  if (hook == nullptr || sema == nullptr) return VOS_ERR_INVAL;
  const uint32_t osId = VOS_SemaOsIdGet(sema);
  if (osId == VOS_SEMA_NO_OS_ID) return VOS_ERR_INVAL;
  return hook(osId, word1, word2, word3);
}

VosResult vosReservedInit() { return VOS_OK; }

// ---- test seam ----

void vosTickTestingReset(uint32_t base) {
  (void)makeRuntimeObjects();
  (void)ensureLock(&g_hookLock);
  while (VOS_SemaAsynP(g_tickSema) == VOS_OK) {
  }
  g_tick.sequence.store(0);
  for (TickCopy& copy : g_tick.copies) {
    copy.tickLow.store(0);
    copy.tickHigh.store(0);
    copy.cpuLow.store(0);
    copy.cpuHigh.store(0);
    copy.remainder.store(0);
  }
  g_vclkBase = base;
  g_remainder = 0;
  g_firstPass = true;
  g_pendingTicks = 0;
  g_tickPending.store(0);
  g_vosCpuTick.prevLow.store(0);
  g_vosCpuTick.prevHigh.store(0);
  g_vosVclkTickHook.store(nullptr);
  g_vosVclkMsHook.store(nullptr);
  g_afterPass1.store(nullptr);
  g_afterPass2.store(nullptr);
  g_afterPass3.store(nullptr);
  g_tickBefore.store(nullptr);
  g_tickAfter.store(nullptr);
  g_periodAccumulated = 0;
  g_periodFirst = true;
  (void)OSAL_LockP(&g_routineLock);
  RoutineNode* node = g_routineHead.next;
  while (node != &g_routineHead) {
    RoutineNode* next = node->next;
    (void)VOS_Free(node);
    node = next;
  }
  g_routineHead.next = g_routineHead.previous = &g_routineHead;
  (void)OSAL_LockV(&g_routineLock);
  if (listsMade()) {
    for (VosTickHook* head : {&g_everyTickHead, &g_periodHead}) {
      VosTickHook* hook = head->next.load();
      while (hook != head) {
        VosTickHook* next = hook->next.load();
        hook->~VosTickHook();
        (void)VOS_Free(hook);
        hook = next;
      }
    }
  }
  listsReset();
  g_initDone.store(false);
  g_listRegDone.store(false);
  (void)VOS_TickInit();
  (void)vosTickHookListReg();
}

uint32_t vosTickTestingVclkPass() { return vclkPass(); }
void vosTickTestingTickPass() { tickPass(); }
uint32_t vosTickTestingRemainderGet() { return g_remainder; }
