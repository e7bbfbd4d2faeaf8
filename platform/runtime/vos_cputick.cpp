/*
 * Converts a 64-bit CPU counter, held as a low and a high word, to system ticks, milliseconds,
 * microseconds or seconds with nanoseconds, and converts milliseconds and nanoseconds back. The
 * conversions share one number, the base: how many counter steps make one system tick.
 * VOS_CpuTickInit records the starting counter and then publishes the base; while the base is
 * unset, the converters answer with an error. The share functions express one span as a part of
 * another. Apart from this, an interval recorder under its own lock keeps the longest gap between
 * two of its calls.
 */
#include "vos_cputick.h"


#include "osal_cputick_testing.h"
#include "osal_lock.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_math64.h"
#include "vos_systime.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_CPUTICK;
// One system tick in microseconds and in nanoseconds: 10,000 and 10,000,000 for a tick of 10 ms.
// The base counts counter steps over the same span, so these factors convert directly against it.
constexpr uint32_t kUsPerTick = VOS_CPUTICK_MS_PER_TICK * 1000;
constexpr uint32_t kNsPerTick = VOS_CPUTICK_MS_PER_TICK * 1000000;

// Counter value at start-up, the zero point for elapsedSinceStart.
std::atomic<uint32_t> g_startLow{0};
std::atomic<uint32_t> g_startHigh{0};
OsalLock g_cpuTickLock = 0;
std::atomic<bool> g_cpuTickLockMade{false};

// The interval recorder's state, under its own lock.
struct IntervalRecord {
  OsalLock lock = 0;
  // False until the first call, which has no earlier reading to measure from.
  bool havePrevious = false;
  // Says whether largest and when hold a measurement. The testing reset clears only the flags, so
  // the values behind them may be stale.
  bool haveInterval = false;
  VosCpuTick previous{};
  VosCpuTick largest{};
  // System time at the end of the largest interval.
  VosSysTime when{};
};
IntervalRecord& intervalRecord() {
  // A local static is initialised once, even when several threads arrive first together, so the
  // lock is created a single time, before the record is handed out.
  static IntervalRecord record = [] {
    IntervalRecord r;
    (void)OSAL_LockCreate(&r.lock);
    return r;
  }();
  return record;
}

uint32_t baseNow() { return g_vosCpuTick.base.load(std::memory_order_acquire); }

// Counter steps per millisecond, rounded down: a base of 1,000,000 at 100 ticks a second gives
// 100,000, and a base below 10 gives 0. The callers filter out the unset marker, which would be
// treated as an ordinary number here.
uint32_t perMs(uint32_t base) {
  const uint64_t perSecond = uint64_t{base} * VOS_CPUTICK_TICKS_PER_SEC;
  if (perSecond <= 0xFFFFFFFFu) return static_cast<uint32_t>(perSecond / 1000);
  return base / (1000 / VOS_CPUTICK_TICKS_PER_SEC);
}

void elapsedSinceStart(VosCpuTick* out) {
  // The read and subtract helpers take the low word first, the VOS_64 multiply and divide helpers
  // the high word first. All are uint32_t, so the compiler does not notice a swap.
  vosCpuTickRead(&out->uiLow, &out->uiHigh);
  VOS_U64SubFrom(&out->uiLow, &out->uiHigh, g_startLow.load(std::memory_order_acquire),
                 g_startHigh.load(std::memory_order_acquire));
}

}  // namespace

void VOS_GetCpuTick(uint32_t* low, uint32_t* high) {
  // With either pointer null nothing is written and nothing is reported.
  if (low != nullptr && high != nullptr) vosCpuTickRead(low, high);
}

VosResult VOS_CpuTickBaseSet(uint32_t base) { return OSAL_CpuTickBaseSet(base); }

// The unset marker and zero are reported separately, and the out word is written only on success.
VosResult VOS_CpuTickBaseGet(uint32_t* base) {
  if (base == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pCpuTickBase is null.");
    return VOS_ERR_INVAL;
  }
  const uint32_t value = baseNow();
  if (value == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is not initialized");
    return VOS_ERR_INVAL;
  }
  if (value == 0) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is zero");
    return VOS_ERR_INVAL;
  }
  *base = value;
  return VOS_OK;
}

VosResult VOS_CpuTickInit() {
  // Slot 7 is emptied before it is looked at (nothing may replace the calibration
  // through it), and slot 17 with it.
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE_UNUSED, nullptr);
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_EMPTIED, nullptr);
  // A failure here ends start-up with the start counter and the base as they were, though both
  // hook slots are already empty.
  const VosResult initResult = OSAL_CpuTickInit();
  if (initResult != VOS_OK) return initResult;

  uint32_t low = 0, high = 0;
  // Read before the base is worked out, so time spent calibrating counts as elapsed.
  vosCpuTickRead(&low, &high);
  g_startLow.store(low, std::memory_order_release);
  g_startHigh.store(high, std::memory_order_release);

  uint32_t base = 0;
  VosResult result = VOS_OK;
  auto first = vosHookGet<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE);
  auto second = vosHookGet<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE_UNUSED);
  // An installed rate provider takes the place of the calibration. It returns no status, so result
  // stays VOS_OK and a useless 0 is caught only by the zero test below.
  if (first != nullptr) {
    base = first();
  } else if (second != nullptr) {
    base = second();
  } else {
    result = OSAL_CpuTickBaseCalc(&base);
  }
  if (result != VOS_OK) return result;
  VOS_LogRecord(VOS_REPORT_INFO, 0, vosReportModule(0, kSrc), vosSourceFileName(kSrc), __LINE__,
                "[ZARVO-%s]:Debug information. CPUTickBase is initialized as %u\n", __func__, base);
  if (base == 0) {
    // The unset marker is stored instead of 0 because several converters test only for the marker
    // before they divide.
    g_vosCpuTick.base.store(VOS_CPUTICK_BASE_UNSET, std::memory_order_release);
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is initialized to invalid value");
    return VOS_ERR_INVAL;
  }
  g_vosCpuTick.base.store(base, std::memory_order_release);

  // A later start-up keeps the lock it made.
  if (!g_cpuTickLockMade.load(std::memory_order_acquire)) {
    const VosResult lockResult = OSAL_LockCreate(&g_cpuTickLock);
    // The base is already published, so the conversions work even though start-up reports failure.
    // The flag stays false, and the next start-up tries to make the lock again.
    if (lockResult != VOS_OK) {
      VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, lockResult, "[ZARVO-%s]:Creat Lock failed!");
      return VOS_ERR_INVAL;
    }
    g_cpuTickLockMade.store(true, std::memory_order_release);
  }
  return VOS_OK;
}

uint32_t vosCpuTickPerMsGet() {
  const uint32_t base = baseNow();
  return base == VOS_CPUTICK_BASE_UNSET ? 0 : perMs(base);
}

void VOS_CpuTickElapseGet(VosCpuTick* counter) {
  if (counter == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pstCputick is null.");
    return;
  }
  elapsedSinceStart(counter);
}

// Splits the counter into whole ticks and leftover steps: with a base of 1,000,000, a counter of
// 2,500,000 gives 2 ticks and 500,000 left. Only the quotient's low word is returned, so ticks
// wraps at 2^32. The remainder pointer may be null.
VosResult VOS_CpuTick2Tick(const VosCpuTick* counter, uint32_t* ticks, uint32_t* remainder) {
  const uint32_t base = baseNow();
  // Before start-up the base is unset: no conversion can be right.
  if (counter == nullptr || ticks == nullptr || base == 0 || base == VOS_CPUTICK_BASE_UNSET) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  uint32_t quotientHigh = 0, quotientLow = 0, rest = 0;
  (void)VOS_64Div32(counter->uiHigh, counter->uiLow, base, &quotientHigh, &quotientLow, &rest);
  *ticks = quotientLow;
  if (remainder != nullptr) *remainder = rest;
  return VOS_OK;
}

VosResult VOS_CpuTick2Ms(const VosCpuTick* counter, uint32_t* msHigh, uint32_t* msLow) {
  if (counter == nullptr || msHigh == nullptr || msLow == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param pstCputick(0x%p), puiMilliSecsHigh(0x%p), puiMilliSecsLow(0x%p).",
                      static_cast<const void*>(counter), static_cast<void*>(msHigh), static_cast<void*>(msLow));
    return VOS_ERR_INVAL;
  }
  const uint32_t base = baseNow();
  if (base == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is not initialized.");
    return VOS_ERR_INVAL;
  }
  // Fractions are dropped: with 100,000 steps per millisecond, a counter of 250,000 gives 2.
  const VosResult result = VOS_64Div32(counter->uiHigh, counter->uiLow, perMs(base), msHigh, msLow, nullptr);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_TICKCONV, "[ZARVO-%s]:Fail to call VOS_64Div32, return %u.",
                      result);
    return VOS_ERR_TICKCONV;
  }
  return VOS_OK;
}

VosResult VOS_CpuTick2Us(const VosCpuTick* counter, uint32_t* usHigh, uint32_t* usLow) {
  if (counter == nullptr || usHigh == nullptr || usLow == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param pstCputick(0x%p), puiMicroSecsHigh(0x%p), puiMicroSecsLow(0x%p).",
                      static_cast<const void*>(counter), static_cast<void*>(usHigh), static_cast<void*>(usLow));
    return VOS_ERR_INVAL;
  }
  const uint32_t base = baseNow();
  if (base == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CpuTickBase is not initialized.");
    return VOS_ERR_INVAL;
  }
  uint32_t productHigh = 0, productLow = 0;
  VosResult result;
  // Multiplying first keeps the full precision of the base. If the product is refused, the counter
  // is divided by whole steps per microsecond instead, which is coarser: a base of 1,234,567 then
  // counts as 123 steps rather than 123.4567.
  if (VOS_64Multi32(counter->uiHigh, counter->uiLow, kUsPerTick, &productHigh, &productLow) == VOS_OK) {
    result = VOS_64Div32(productHigh, productLow, base, usHigh, usLow, nullptr);
  } else {
    result = VOS_64Div32(counter->uiHigh, counter->uiLow, base / kUsPerTick, usHigh, usLow, nullptr);
  }
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_TICKCONV, "[ZARVO-%s]:Fail to call VOS_64Div32, return %u.",
                      result);
    return VOS_ERR_TICKCONV;
  }
  return VOS_OK;
}

// Gives whole seconds plus the nanoseconds within the last second. The seconds pointer may be
// null, and then only the fraction is returned.
VosResult VOS_CpuTick2NanoSecs(const VosCpuTick* counter, uint32_t* seconds, uint32_t* nanoseconds) {
  if (counter == nullptr || nanoseconds == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pstCputick(0x%p), puiNanoSec(0x%p).",
                      static_cast<const void*>(counter), static_cast<void*>(nanoseconds));
    return VOS_ERR_INVAL;
  }
  const uint32_t base = baseNow();
  if (base == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is not initialized.");
    return VOS_ERR_INVAL;
  }
  const uint64_t perSecond = uint64_t{base} * VOS_CPUTICK_TICKS_PER_SEC;
  // The divisor below is a 32-bit word, so at 100 ticks a second a base above 42,949,672 is
  // refused.
  if (perSecond > 0xFFFFFFFFu) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_OVERFLOW64, "[ZARVO-%s]:puiNanoSec is overflow.");
    return VOS_ERR_OVERFLOW64;
  }
  uint32_t wholeHigh = 0, wholeLow = 0, rest = 0;
  // With a base of 1,000,000 a second has 100,000,000 steps, so a counter of 250,000,123 gives 2
  // seconds and a rest of 50,000,123. The rest times 10,000,000, divided by the base, is
  // 500,001,230 nanoseconds.
  const VosResult result = VOS_64Div32(counter->uiHigh, counter->uiLow, static_cast<uint32_t>(perSecond), &wholeHigh,
                                       &wholeLow, &rest);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, result, "[ZARVO-%s]:Fail to call VOS_64Div32.");
    return result;
  }
  if (seconds != nullptr) *seconds = wholeLow;
  // rest < base x 100 < 2^32, so rest x 10^7 fits 64 bits and the quotient is below 10^9.
  uint32_t productHigh = 0, productLow = 0, nsHigh = 0, nsLow = 0;
  (void)VOS_64Multi32(0, rest, kNsPerTick, &productHigh, &productLow);
  (void)VOS_64Div32Round(productHigh, productLow, base, &nsHigh, &nsLow);
  *nanoseconds = nsLow;
  return VOS_OK;
}

VosResult VOS_CpuTickMs2CpuTick(VosCpuTick* counter, uint32_t msHigh, uint32_t msLow) {
  if (counter == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pstCputick is null.");
    return VOS_ERR_INVAL;
  }
  const uint32_t base = baseNow();
  if (base == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is not initialized.");
    return VOS_ERR_INVAL;
  }
  // Uses the same rounded factor as VOS_CpuTick2Ms, so whole milliseconds survive the round trip:
  // 3 ms become 300,000 steps at 100,000 per millisecond, and 3 ms again.
  const VosResult result = VOS_64Multi32(msHigh, msLow, perMs(base), &counter->uiHigh, &counter->uiLow);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_TICKCONV, "[ZARVO-%s]:Fail to call VOS_64Multi32, return %u.",
                      result);
    return VOS_ERR_TICKCONV;
  }
  return VOS_OK;
}

VosResult VOS_CpuTickLess1Ms2CpuTick(VosCpuTick* counter, uint32_t nanoseconds) {
  if (counter == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pstCputick is null.");
    return VOS_ERR_INVAL;
  }
  const uint32_t base = baseNow();
  if (base == VOS_CPUTICK_BASE_UNSET) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:CPUTickBase is not initialized.");
    return VOS_ERR_INVAL;
  }
  uint32_t productHigh = 0, productLow = 0;
  // Two 32-bit factors always fit a 64-bit product, so nanoseconds may exceed one millisecond.
  // Multiplying before dividing keeps small values alive: 500,000 ns with a base of 1,000,000
  // gives 50,000 steps.
  VosResult result = VOS_64Multi32(0, nanoseconds, base, &productHigh, &productLow);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_TICKCONV, "[ZARVO-%s]:Fail to call VOS_64Multi32, return %u.",
                      result);
    return VOS_ERR_TICKCONV;
  }
  result = VOS_64Div32(productHigh, productLow, kNsPerTick, &counter->uiHigh, &counter->uiLow, nullptr);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_TICKCONV, "[ZARVO-%s]:Fail to call VOS_64Div32, return %u.",
                      result);
    return VOS_ERR_TICKCONV;
  }
  return VOS_OK;
}

uint32_t VOS_CpuTickPercentGet(const VosCpuTick* span) {
  if (span == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL, "[ZARVO-%s]:The Param pstCputick is null.");
    return VOS_CPUTICK_SHARE_FAIL;
  }
  VosCpuTick sinceStart{};
  // The whole is read at the moment of the call, so the same span yields a smaller share as
  // running time grows.
  elapsedSinceStart(&sinceStart);
  return vosCtkCalPercent(span, &sinceStart);
}

uint32_t vosCtkCalPercent(const VosCpuTick* part, const VosCpuTick* whole) {
  if (part == nullptr || whole == nullptr || (whole->uiHigh == 0 && whole->uiLow == 0)) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL, "[ZARVO-%s]:Inval Param pstCputick(0x%p), pstBase(0x%p).",
                      static_cast<const void*>(part), static_cast<const void*>(whole));
    return VOS_CPUTICK_SHARE_FAIL;
  }
  // Finds one percent of the whole, then counts how often it fits into the part: 250 of 1000 is
  // 250 / 10 = 25. Dividing the whole avoids multiplying the part by 100, which could exceed 64
  // bits.
  uint32_t unitHigh = 0, unitLow = 0;
  (void)VOS_64Div32(whole->uiHigh, whole->uiLow, 100, &unitHigh, &unitLow, nullptr);
  // A whole below 100 has no whole-numbered percent, and the unit of 0 must not reach the
  // division.
  if (unitHigh == 0 && unitLow == 0) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL,
                      "[ZARVO-%s]:Fail to call VOS_64Div32, output para are zero.");
    return VOS_CPUTICK_SHARE_FAIL;
  }
  uint32_t quotientHigh = 0, quotientLow = 0;
  (void)VOS_64Div64(part->uiHigh, part->uiLow, unitHigh, unitLow, &quotientHigh, &quotientLow, nullptr, nullptr);
  // A quotient above 100 is refused, not capped.
  if (quotientHigh != 0 || quotientLow > 100) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL,
                      "[ZARVO-%s]:Fail to call VOS_64Div64(%ld,%ld,%ld,%ld,0x%p,0x%p,0,0).",
                      static_cast<long>(part->uiHigh), static_cast<long>(part->uiLow), static_cast<long>(unitHigh),
                      static_cast<long>(unitLow), static_cast<void*>(&quotientHigh),
                      static_cast<void*>(&quotientLow));
    return VOS_CPUTICK_SHARE_FAIL;
  }
  return quotientLow;
}

uint32_t vosCtkCalTenThousandth(const VosCpuTick* part, const VosCpuTick* whole) {
  if (part == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL, "[ZARVO-%s]:The Param pCpuTick is null.");
    return VOS_CPUTICK_SHARE_FAIL;
  }
  if (whole == nullptr || (whole->uiHigh == 0 && whole->uiLow == 0)) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL, "[ZARVO-%s]:pBase input is invalid.");
    return VOS_CPUTICK_SHARE_FAIL;
  }
  uint32_t quotientHigh = 0, quotientLow = 0;
  VosResult result;
  // Small parts are multiplied first, which keeps the precision: 1 of 3 gives 10000 / 3 = 3333.
  // For large ones the product could exceed 64 bits, so the whole is divided by 10000 instead.
  if (part->uiHigh < VOS_CPUTICK_TEN_THOUSAND_HIGH_MAX) {
    uint32_t productHigh = 0, productLow = 0;
    (void)VOS_64Multi32(part->uiHigh, part->uiLow, 10000, &productHigh, &productLow);
    result = VOS_64Div64(productHigh, productLow, whole->uiHigh, whole->uiLow, &quotientHigh, &quotientLow, nullptr,
                         nullptr);
  } else {
    uint32_t unitHigh = 0, unitLow = 0;
    (void)VOS_64Div32(whole->uiHigh, whole->uiLow, 10000, &unitHigh, &unitLow, nullptr);
    result = VOS_64Div64(part->uiHigh, part->uiLow, unitHigh, unitLow, &quotientHigh, &quotientLow, nullptr, nullptr);
  }
  if (result != VOS_OK || quotientHigh != 0 || quotientLow > 10000) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL, "[ZARVO-%s]:VOS_64Div64 result is more than 10000.");
    return VOS_CPUTICK_SHARE_FAIL;
  }
  return quotientLow;
}

VosResult vosCtkStrToI(const char* text, uint32_t* number) {
  if (text == nullptr || number == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pStr(0x%p), puiNum(0x%p).",
                      static_cast<const void*>(text), static_cast<void*>(number));
    return VOS_ERR_INVAL;
  }
  uint32_t value = 0;
  // Stops at the first character that is not a digit, so "12ab" gives 12, while "-5" and text
  // without leading digits give 0 with VOS_OK. Values past 32 bits wrap modulo 2^32.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  *number = value;
  return VOS_OK;
}

void vosCheckCpuTickMagic() {
  auto hook = vosHookGet<VosCpuTickAnomalyHook>(VOS_HOOK_CPUTICK_CHECK);
  // Without a hook the marker words are not even compared, and nothing is reported.
  if (hook == nullptr) return;
  const uint32_t baseMagic = g_vosCpuTick.baseMagic.load(std::memory_order_acquire);
  const uint32_t prevMagic = g_vosCpuTick.prevMagic.load(std::memory_order_acquire);
  // Both markers must still hold their fixed values. If either has changed, the stored state is
  // reported first and the hook is called after that.
  if (baseMagic == VOS_CPUTICK_BASE_MAGIC && prevMagic == VOS_CPUTICK_PREV_MAGIC) return;
  VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_CPUTICK_SHARE_FAIL,
                    "[ZARVO-%s]:CpuTickBase %u, CpuTickBaseMagic %u, CpuTickPrev (%u:%u), CpuTickPrevMagic (%u)",
                    baseNow(), baseMagic, g_vosCpuTick.prevLow.load(std::memory_order_acquire),
                    g_vosCpuTick.prevHigh.load(std::memory_order_acquire), prevMagic);
  hook();
}

// Measures the gap since the previous call. Readings of 100, 150, 400 and 500 give gaps of 50, 250
// and 100, so 250 is kept with the system time taken at the third call.
void vosCpuTickIntervalRecord() {
  VosCpuTick now{};
  vosCpuTickRead(&now.uiLow, &now.uiHigh);
  IntervalRecord& record = intervalRecord();
  (void)OSAL_LockP(&record.lock);
  if (record.havePrevious) {
    VosCpuTick interval = now;
    VOS_U64SubFrom(&interval.uiLow, &interval.uiHigh, record.previous.uiLow, record.previous.uiHigh);
    const uint64_t value = uint64_t{interval.uiHigh} << 32 | interval.uiLow;
    const uint64_t largest = uint64_t{record.largest.uiHigh} << 32 | record.largest.uiLow;
    // The flag lets the first gap in even if it is 0 or a stale larger value is left from before a
    // reset. The strict comparison keeps the earlier of two equal gaps.
    if (!record.haveInterval || value > largest) {
      record.largest = interval;
      (void)vosSystimeGet(&record.when);
      record.haveInterval = true;
    }
  }
  record.previous = now;
  record.havePrevious = true;
  (void)OSAL_LockV(&record.lock);
}

bool vosCpuTickIntervalMaxGet(VosCpuTick* interval, VosSysTime* when) {
  IntervalRecord& record = intervalRecord();
  (void)OSAL_LockP(&record.lock);
  const bool have = record.haveInterval;
  // Either pointer may be null. Both values are copied under one lock, so they belong to the same
  // interval; when none has been measured, the caller's variables stay untouched.
  if (have && interval != nullptr) *interval = record.largest;
  if (have && when != nullptr) *when = record.when;
  (void)OSAL_LockV(&record.lock);
  return have;
}

// Puts the base back to unset, so the converters refuse until a base is set again. The start-up
// lock and its flag are left alone, and the next VOS_CpuTickInit reuses that lock.
void vosCpuTickTestingReset() {
  g_vosCpuTick.baseMagic.store(VOS_CPUTICK_BASE_MAGIC);
  g_vosCpuTick.base.store(VOS_CPUTICK_BASE_UNSET);
  g_vosCpuTick.prevMagic.store(VOS_CPUTICK_PREV_MAGIC);
  g_vosCpuTick.prevLow.store(0);
  g_vosCpuTick.prevHigh.store(0);
  g_vosCpuTickBaseChanged.store(0);
  g_startLow.store(0);
  g_startHigh.store(0);
  IntervalRecord& record = intervalRecord();
  (void)OSAL_LockP(&record.lock);
  record.havePrevious = false;
  record.haveInterval = false;
  (void)OSAL_LockV(&record.lock);
}
