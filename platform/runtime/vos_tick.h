// The system tick: a 64-bit count of 10 ms ticks since start, advanced by the clock task
// "VCLK" from the CPU-tick counter, and the tick task "TICK" that runs the tick hooks with
// the ticks that passed. Readers take no lock: the count sits in two copies selected by a
// sequence counter that only VCLK changes.
#pragma once

#include <atomic>

#include "vos_types.h"

constexpr uint32_t VOS_TICK_HOOK_MAX = 10;
constexpr uint32_t VOS_TICK_VCLK_PRIORITY = 250;
constexpr uint32_t VOS_TICK_TICK_PRIORITY = 145;
constexpr uint32_t VOS_TICK_TASK_STACK = 32768;

// A tick hook of the hook table and of the VosTickHook lists: called with elapsed ticks.
using VosTickHookFn = void (*)(uint32_t ticks);
// A routine of the TICK routine list: called with elapsed milliseconds.
using VosTickRoutine = void (*)(uint32_t milliseconds);
using VosTickRoutineAddFn = VosResult (*)(VosTickRoutine routine);
// VCLK's after-count hooks (elapsed ticks, then elapsed ms) and the tick-count advance (ms).
using VosTickCountFn = void (*)(uint32_t value);
// An alternative tick source of VCLK: answers the elapsed ticks.
using VosTickSourceFn = uint32_t (*)();
// TICK's wait replacement (one value, answers the wait result) and the plain hooks.
using VosTickWaitFn = uint32_t (*)(uint32_t value);
using VosTickPlainFn = void (*)();
// The period hook (slot 73): non-zero answers fail the period run.
using VosTickPeriodFn = uint32_t (*)();

// A node of the VosTickHook lists. Appended while TICK walks the lists: the forward link
// is atomic, and nodes are never removed.
struct VosTickHook {
  std::atomic<VosTickHook*> next{nullptr};
  VosTickHook* previous = nullptr;
  uint32_t period = 0;
  uint32_t counter = 0;
  VosTickHookFn function = nullptr;
};

// Start-up steps.
VosResult vosTickCfgInit();
void vosTickTaskCfgInit();
VosResult Tick_SaveCpuTickBase();
VosResult vosTickTaskStart(uint32_t unused);
VosResult VOS_TickInit();
VosResult vosTickHookListReg();

VosResult VOS_TickHookReg(VosTickHookFn hook);
VosResult vosTickRoutineAdd(VosTickRoutine routine);
// Appends a node to the every-tick list (period 1) or the period-counted list.
VosResult vosTickHookAdd(VosTickHookFn function, uint32_t period);

VosResult VOS_TickGet(uint32_t* high, uint32_t* low);
VosResult vosTickGet(uint32_t* high, uint32_t* low);
VosResult vosTickLowGet(uint32_t* low);

// 0xFFFFFFFF when ticks x ms per tick does not fit 64 bits.
VosResult VOS_Tick2Ms(uint32_t ticksHigh, uint32_t ticksLow, uint32_t* msHigh, uint32_t* msLow);
VosResult VOS_MillSecNow(uint32_t* msHigh, uint32_t* msLow);
VosResult VOS_SecondNow(uint32_t* seconds, uint32_t* milliseconds);
// Milliseconds from the tick count plus the counter increments since its last advance.
VosResult VOS_HiPrecisionMsNow(uint32_t* msHigh, uint32_t* msLow);
uint32_t VOS_TickSec2Tick(uint32_t seconds);
uint32_t VOS_Tick2Sec(uint32_t ticks);
uint32_t VOS_Ms2Tick(uint32_t milliseconds);
uint32_t VOS_TickRateGet();

VosResult VOS_TickSemaGive();
VosResult vosTickPost();
VosResult VOS_TickIsrHookReg(VosTickWaitFn wait, VosTickPlainFn post);
VosResult VOS_TickPreHookReg(VosTickPlainFn hook);
VosResult VOS_TickPostHookReg(VosTickPlainFn hook);
VosResult VOS_TickIdleHookReg(VosTickPlainFn hook);
VosResult VOS_VclkHookReg(VosTickPlainFn hook);
VosResult vosTickCountHookSet(VosTickCountFn function);
// Installs the CPU-tick anomaly hook and the relative-timer kernel's threshold of
// consecutive multi-tick passes, and zeroes that kernel's count of them.
VosResult VOS_TickAnomalyHookReg(uint32_t threshold, void (*hook)());
// The words VOS_TickAnomalyHookReg sets for the relative-timer kernel.
extern std::atomic<uint32_t> g_vosRelTmMultiTickThreshold;
extern std::atomic<uint32_t> g_vosRelTmMultiTickCount;
// Calls the semaphore hook (slot 96) with the semaphore's OS number and three words; 22
// when no hook is installed or the semaphore has no number.
using VosSmHook = uint32_t (*)(uint32_t osId, uintptr_t word1, uintptr_t word2, uintptr_t word3);
struct VosSemaCb;
uint32_t vosSmHookCall(VosSemaCb* sema, uintptr_t word1, uintptr_t word2, uintptr_t word3);
VosResult vosTickPeriodHookRun(uint32_t ticks);
VosResult vosReservedInit();

// The functions the start-up chain installs.
void vosTickCountAdvance(uint32_t milliseconds);
void vosTickHookTableRun(uint32_t milliseconds);
void vosTickHookListRun(uint32_t ticks);
void vosTickRoutineListRun(uint32_t milliseconds);
