// The OS side of the CPU tick: reading the processor counter and calibrating the base, the
// number of counter increments in one 10 ms system tick.
//
// The counter is the time-stamp counter on Windows. On the Linux host it is the monotonic
// clock in nanoseconds (monotonic and free of drift in virtual machines), so the base
// calibrates to about 10 000 000 there.
#pragma once

#include <atomic>

#include "vos_types.h"

// A 64-bit counter value as two words, low word first.
struct VosCpuTick {
  uint32_t uiLow;
  uint32_t uiHigh;
};

constexpr uint32_t VOS_CPUTICK_BASE_MAGIC = 0x56784321u;
constexpr uint32_t VOS_CPUTICK_PREV_MAGIC = 0x11223344u;
constexpr uint32_t VOS_CPUTICK_BASE_UNSET = 0xFFFFFFFFu;
// The system tick the base relates to.
constexpr uint32_t VOS_CPUTICK_TICKS_PER_SEC = 100;
constexpr uint32_t VOS_CPUTICK_MS_PER_TICK = 1000 / VOS_CPUTICK_TICKS_PER_SEC;
// How long the calibration measures, in milliseconds of the system's tick count.
constexpr uint32_t VOS_CPUTICK_CALIBRATE_MS = 1000;

// The base between its guard words, in this order, so an overwrite of the base shows in
// the guards. The VCLK task reads the base and keeps the previous counter value here.
struct VosCpuTickGuarded {
  std::atomic<uint32_t> baseMagic{VOS_CPUTICK_BASE_MAGIC};
  std::atomic<uint32_t> base{VOS_CPUTICK_BASE_UNSET};
  std::atomic<uint32_t> prevMagic{VOS_CPUTICK_PREV_MAGIC};
  std::atomic<uint32_t> prevLow{0};
  std::atomic<uint32_t> prevHigh{0};
};
extern VosCpuTickGuarded g_vosCpuTick;
// Set by OSAL_CpuTickBaseSet; the VCLK task takes the new base and clears it.
extern std::atomic<uint32_t> g_vosCpuTickBaseChanged;

// Reads the processor counter.
void vosCpuTickRead(uint32_t* low, uint32_t* high);

VosResult OSAL_CpuTickInit();
VosResult OSAL_CpuTickBaseCalc(uint32_t* base);
// Busy-waits one second of the system's millisecond count and divides the counter
// difference by the ticks per second, rounded.
VosResult OSAL_CpuTickCalibrate(uint32_t* base);
// 0; 22 for 0 or 0xFFFFFFFF, which change nothing.
VosResult OSAL_CpuTickBaseSet(uint32_t base);
