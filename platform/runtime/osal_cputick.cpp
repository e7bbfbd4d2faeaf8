#include "osal_cputick.h"

#include <windows.h>

#ifdef _WIN32
#include <intrin.h>
#else
#include <ctime>
#endif

#include "osal_cputick_testing.h"
#include "vos_errno.h"
#include "vos_math64.h"

VosCpuTickGuarded g_vosCpuTick;
std::atomic<uint32_t> g_vosCpuTickBaseChanged{0};

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_OSAL_CPUTICK;

uint64_t processorCounter() {
#ifdef _WIN32
  return __rdtsc();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

uint32_t systemMsCount() { return GetTickCount(); }

std::atomic<VosCpuTickCounterFn> g_counter{nullptr};
std::atomic<VosCpuTickMsClockFn> g_msClock{nullptr};

}  // namespace

void vosCpuTickRead(uint32_t* low, uint32_t* high) {
  VosCpuTickCounterFn fake = g_counter.load(std::memory_order_acquire);
  const uint64_t value = fake != nullptr ? fake() : processorCounter();
  if (low != nullptr) *low = static_cast<uint32_t>(value);
  if (high != nullptr) *high = static_cast<uint32_t>(value >> 32);
}

VosResult OSAL_CpuTickInit() { return VOS_OK; }

VosResult OSAL_CpuTickBaseCalc(uint32_t* base) { return OSAL_CpuTickCalibrate(base); }

VosResult OSAL_CpuTickCalibrate(uint32_t* base) {
  if (base == nullptr) return VOS_ERR_INVAL;
  VosCpuTickMsClockFn fake = g_msClock.load(std::memory_order_acquire);
  uint32_t startLow = 0, startHigh = 0;
  vosCpuTickRead(&startLow, &startHigh);
  // Elapsed milliseconds as a difference, so the wait stays one second when the 32-bit
  // count wraps during it (every 49.7 days).
  const uint32_t startMs = fake != nullptr ? fake() : systemMsCount();
  uint32_t passes = 0;
  while ((fake != nullptr ? fake() : systemMsCount()) - startMs < VOS_CPUTICK_CALIBRATE_MS) ++passes;
  (void)passes;
  uint32_t endLow = 0, endHigh = 0;
  vosCpuTickRead(&endLow, &endHigh);
  VOS_U64SubFrom(&endLow, &endHigh, startLow, startHigh);
  uint32_t quotientHigh = 0, quotientLow = 0;
  const VosResult result =
      VOS_64Div32Round(endHigh, endLow, VOS_CPUTICK_TICKS_PER_SEC, &quotientHigh, &quotientLow);
  if (result != VOS_OK) return result;
  *base = quotientLow;
  return VOS_OK;
}

VosResult OSAL_CpuTickBaseSet(uint32_t base) {
  if (base == 0 || base == VOS_CPUTICK_BASE_UNSET) {
    // This text carries no function name in front.
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    VOS_LogRecord(VOS_REPORT_ERROR, VOS_ERR_INVAL, vosReportModule(VOS_ERR_INVAL, kSrc), vosSourceFileName(kSrc),
                  __LINE__, "VOS_CpuTickBaseSet:input parameter '%u' out of range(0, 0xFFFFFFFF)\n", base);
    return VOS_ERR_INVAL;
  }
  g_vosCpuTick.base.store(base, std::memory_order_release);
  g_vosCpuTickBaseChanged.store(1, std::memory_order_release);
  return VOS_OK;
}

void vosCpuTickTestingCounterSet(VosCpuTickCounterFn counter) { g_counter.store(counter, std::memory_order_release); }

void vosCpuTickTestingMsClockSet(VosCpuTickMsClockFn clock) { g_msClock.store(clock, std::memory_order_release); }
