/*
 * Keeps three time records (system, LMT and local) under one lock, and offers reads, sets, text
 * parsing and hook registration on them. A set goes through vosSystimeSetCore, which derives the
 * LMT and local records through conversion hooks, lets vosSystimeSysStore check and commit the
 * system record, commits the derived ones, and then tells the change hooks. Plain reads copy a
 * stored record as it was last set; only vosSystimeAllGet adds the time elapsed since. Hook words
 * are atomics, so registering one does not take the time lock.
 */
#include "vos_systime.h"

#include <atomic>
#include <initializer_list>

#include "osal_lock.h"
#include "vos_calendar.h"
#include "vos_cputick.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_math64.h"
#include "vos_systime_testing.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_SYSTIME;

// The three records and what a set writes beside them, all under the time lock.
struct Clock {
  OsalLock lock = 0;
  // The system record is the one a set supplies; lmt and local change in a set only when their
  // conversion hook is registered.
  VosSysTime sys{};
  VosSysTime lmt{};
  VosSysTime local{};
  // Advance: while on, a set records the counter so reads add the time since the set.
  // Nothing in this system switches it on.
  bool advance = false;
  // counterAtSet means nothing until a set has run with advance on, so ticksSinceSet answers 0
  // while this is false.
  bool advanceValid = false;
  VosCpuTick counterAtSet{};
  // Counter units added to the difference before the division into ticks; each set that records
  // the counter zeroes it.
  uint32_t remainder = 0;
};

Clock& timeClock() {
  // Made on first use: the module has no start-up step of its own.
  static Clock instance = [] {
    // The lock is created inside the static's initialiser, which C++ runs once even with several
    // threads arriving together, so no caller sees the records before their lock has been set up.
    Clock c;
    (void)OSAL_LockCreate(&c.lock);
    return c;
  }();
  return instance;
}

// Holds the time lock for a scope, so early returns release it too. Copying is deleted because a
// second destructor would release the lock twice.
class TimeLock {
 public:
  explicit TimeLock(Clock& c) : clock_(c) { (void)OSAL_LockP(&clock_.lock); }
  ~TimeLock() { (void)OSAL_LockV(&clock_.lock); }
  TimeLock(const TimeLock&) = delete;
  TimeLock& operator=(const TimeLock&) = delete;

 private:
  Clock& clock_;
};

// The module's own hook words (the shared table holds the check and change hooks).
std::atomic<VosSystimeConvHook> g_lmtConvHook{nullptr};
std::atomic<VosSystimeConvHook> g_localConvHook{nullptr};
std::atomic<VosSystimeConvHook> g_lmtSetHook{nullptr};
std::atomic<VosSystimeConvHook> g_localSetHook{nullptr};
std::atomic<VosSystimeNotifyHook> g_notifyHook{nullptr};
std::atomic<VosSystimeDaylightHook> g_daylightHook{nullptr};
std::atomic<VosSystimeNewTimeHook> g_newTimeHook{nullptr};
std::atomic<VosSystimeRecordHook> g_recordHook{nullptr};
std::atomic<VosSystimeSpareHook> g_spareHook{nullptr};
std::atomic<VosOsExtTimeHook> g_osExtTimeHook{nullptr};
std::atomic<VosOsExtTimeHook> g_osExtTime2Hook{nullptr};
using HundredNsSource = uint64_t (*)();
using ElapsedTickSource = uint32_t (*)();
std::atomic<HundredNsSource> g_hundredNsSource{nullptr};
std::atomic<ElapsedTickSource> g_elapsedTickSource{nullptr};

VosResult copyOut(const VosSysTime& from, VosSysTime* out) {
  if (out == nullptr) return VOS_ERR_INVAL;
  *out = from;
  return VOS_OK;
}

// Adds whole milliseconds to a record, carrying through the calendar.
void advanceRecord(VosSysTime& t, uint64_t milliseconds) {
  if (milliseconds == 0) return;
  // The sum is 64-bit, and each unit keeps its remainder and passes the quotient up. For example
  // 31 December 2023 23:59:59.900 plus 200 ms gives 1100: 100 ms stay, the second, minute and hour
  // each wrap to 0, and one day is left for the loop, which ends at 1 January 2024.
  uint64_t total = t.uiMillSec + milliseconds;
  t.uiMillSec = static_cast<uint32_t>(total % 1000);
  total = t.ucSecond + total / 1000;
  t.ucSecond = static_cast<uint8_t>(total % 60);
  total = t.ucMinute + total / 60;
  t.ucMinute = static_cast<uint8_t>(total % 60);
  total = t.ucHour + total / 60;
  t.ucHour = static_cast<uint8_t>(total % 24);
  // Days are stepped one at a time because the month length depends on the year and month reached
  // so far; the cost grows with the number of days added.
  for (uint64_t days = total / 24; days > 0; --days) {
    const uint32_t length = OS_TimeMonthDaysGet(t.usYear, t.ucMonth);
    if (t.ucDate + 1u <= length) {
      ++t.ucDate;
      continue;
    }
    t.ucDate = 1;
    if (t.ucMonth >= 12) {
      t.ucMonth = 1;
      // The year stays at 65535 instead of wrapping to 0 in its 16-bit field.
      if (t.usYear < 0xFFFF) ++t.usYear;
    } else {
      ++t.ucMonth;
    }
  }
}

// System ticks since the set, by the counter and the VCLK base (0 while the counter is
// not past the value at the set).
uint64_t ticksSinceSet(const Clock& c) {
  HundredNsSource hundredNs = g_hundredNsSource.load(std::memory_order_acquire);
  // A registered source replaces the counter altogether, even with advance off. 10000 units of 100
  // ns make one millisecond, and a partial tick is dropped.
  if (hundredNs != nullptr) return hundredNs() / 10000 / VOS_CPUTICK_MS_PER_TICK;
  if (!c.advance || !c.advanceValid) return 0;
  ElapsedTickSource elapsed = g_elapsedTickSource.load(std::memory_order_acquire);
  if (elapsed != nullptr) return elapsed();
  uint32_t low = 0, high = 0;
  vosCpuTickRead(&low, &high);
  uint32_t diffHigh = 0, diffLow = 0;
  // VOS_U64Sub takes each high word before the low one, while VOS_U64AddTo below takes the low
  // word first; keep the orders apart when editing.
  if (VOS_U64Sub(high, low, c.counterAtSet.uiHigh, c.counterAtSet.uiLow, &diffHigh, &diffLow) != VOS_OK) return 0;
  const uint32_t base = g_vosCpuTick.base.load(std::memory_order_acquire);
  // Without a calibrated base there is nothing to divide by, so no elapsed time is reported.
  if (base == 0 || base == VOS_CPUTICK_BASE_UNSET) return 0;
  // The base is the number of counter units in one tick: with a base of 1000, a difference of 2400
  // and a remainder of 700, the sum 3100 gives 3 ticks and the rest is discarded.
  VOS_U64AddTo(&diffLow, &diffHigh, c.remainder, 0);
  uint32_t ticksHigh = 0, ticksLow = 0;
  (void)VOS_64Div32(diffHigh, diffLow, base, &ticksHigh, &ticksLow, nullptr);
  return uint64_t{ticksHigh} << 32 | ticksLow;
}

// Runs after the set has committed and without the time lock. Table entries with a null hook are
// skipped.
void callChangeTable(const VosSysTime& oldSys, const VosSysTime& newSys) {
  const auto* table = vosHookGet<const VosSystimeChangeTable*>(VOS_HOOK_TIME_CHANGE_LIST);
  if (table == nullptr) return;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->entries[i].hook != nullptr) table->entries[i].hook(&oldSys, &newSys, 0);
  }
}

}  // namespace

// Answers the LMT record, not the system one; vosSystimeSysGet is the call for that.
VosResult vosSystimeGet(VosSysTime* out) {
  Clock& c = timeClock();
  TimeLock lock(c);
  return copyOut(c.lmt, out);
}

// Takes no lock, so the caller has to keep sets out while the record is copied.
VosResult vosSystimeGetNoLock(VosSysTime* out) { return copyOut(timeClock().lmt, out); }

VosResult vosSystimeSysGet(VosSysTime* out) {
  Clock& c = timeClock();
  TimeLock lock(c);
  return copyOut(c.sys, out);
}

VosResult vosSystimeSysGetNoLock(VosSysTime* out) { return copyOut(timeClock().sys, out); }

VosResult vosSystimeLocalGet(VosSysTime* out) {
  Clock& c = timeClock();
  TimeLock lock(c);
  return copyOut(c.local, out);
}

VosResult vosSystimeLocalGetNoLock(VosSysTime* out) { return copyOut(timeClock().local, out); }

// The elapsed ticks are read under the same lock as the records, so both belong to the same set.
// The carry is then done on the caller's copies, leaving the stored records untouched. Time
// advances in whole ticks here, and a null argument has its own failure code.
uint32_t vosSystimeAllGet(VosSysTimeAll* out) {
  if (out == nullptr) return VOS_SYSTIME_ALL_GET_FAIL;
  Clock& c = timeClock();
  uint64_t ticks = 0;
  {
    TimeLock lock(c);
    out->sys = c.sys;
    out->lmt = c.lmt;
    out->local = c.local;
    ticks = ticksSinceSet(c);
  }
  const uint64_t ms = ticks * VOS_CPUTICK_MS_PER_TICK;
  advanceRecord(out->sys, ms);
  advanceRecord(out->lmt, ms);
  advanceRecord(out->local, ms);
  return VOS_OK;
}

VosResult VOS_SystimeSet(const VosSysTime* time) {
  if (time == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pstSystime is null.");
    return VOS_ERR_INVAL;
  }
  return vosSystimeSetSys(time);
}

VosResult vosSystimeSetSys(const VosSysTime* time) { return vosSystimeSetCore(VOS_SYSTIME_DEFAULT_SET_TYPE, time, 1); }

// The first argument is ignored. notify reaches only the per-kind hook; the other change hooks are
// passed 0.
VosResult vosSystimeSetCore(uint32_t, const VosSysTime* time, uint32_t notify) {
  if (!vosSystimeCheck(time)) return VOS_ERR_INVAL;
  // A private copy, because vosSystimeSysStore takes a writable record while the caller's is
  // const.
  VosSysTime newSys = *time;
  Clock& c = timeClock();
  VosSysTimeAll old{};
  VosSysTime newLmt{};
  VosSysTime newLocal{};
  {
    TimeLock lock(c);
    old = {c.sys, c.lmt, c.local};
    // Starting from the current records means that without a conversion hook the old and new
    // values passed to the change hooks are equal.
    newLmt = c.lmt;
    newLocal = c.local;
    if (VosSystimeConvHook conv = g_lmtConvHook.load(std::memory_order_acquire); conv != nullptr) {
      // Both conversions finish before anything is stored, so a failing one leaves all three
      // records as they were. They run with the time lock held.
      const VosResult result = conv(&newSys, &newLmt);
      if (result != VOS_OK) return result;
    }
    if (VosSystimeConvHook conv = g_localConvHook.load(std::memory_order_acquire); conv != nullptr) {
      const VosResult result = conv(&newSys, &newLocal);
      if (result != VOS_OK) return result;
    }
  }
  // Called outside the scope above because it takes the time lock itself. A refusal returns before
  // the derived records change or a change hook is called.
  const VosResult stored = vosSystimeSysStore(&newSys);
  if (stored != VOS_OK) return stored;
  {
    // The derived records follow the new system time.
    TimeLock lock(c);
    if (g_lmtConvHook.load(std::memory_order_acquire) != nullptr) c.lmt = newLmt;
    if (g_localConvHook.load(std::memory_order_acquire) != nullptr) c.local = newLocal;
  }
  if (VosSystimeNewTimeHook hook = g_newTimeHook.load(std::memory_order_acquire); hook != nullptr) hook(&newSys);
  if (auto kindHook = vosHookGet<VosSystimeKindChangeHook>(VOS_HOOK_TIME_CHANGE3); kindHook != nullptr) {
    kindHook(&old.sys, &newSys, notify, VOS_SYSTIME_KIND_SYS);
    kindHook(&old.lmt, &newLmt, notify, VOS_SYSTIME_KIND_LMT);
    kindHook(&old.local, &newLocal, notify, VOS_SYSTIME_KIND_LOCAL);
  }
  if (auto changeHook = vosHookGet<VosSystimeChangeHook>(VOS_HOOK_TIME_CHANGE); changeHook != nullptr) {
    changeHook(&old.sys, &newSys, 0);
  }
  callChangeTable(old.sys, newSys);
  return VOS_OK;
}

// Commits the system record alone. The lock is taken and released by hand, not through TimeLock,
// because it must be dropped around the notify hook; every return after this point has to release
// it.
VosResult vosSystimeSysStore(VosSysTime* time) {
  const VosResult valid = VOS_SystimeWeekDayGet(time);
  if (valid != VOS_OK) return valid;
  Clock& c = timeClock();
  (void)OSAL_LockP(&c.lock);
  VosSystimeNotifyHook notify = g_notifyHook.load(std::memory_order_acquire);
  VosSystimeDaylightHook daylight = g_daylightHook.load(std::memory_order_acquire);
  VosSysTimeAll before{c.sys, c.lmt, c.local};
  // The daylight state matters only for the notify flags, so it is not asked for unless both hooks
  // are present.
  const uint32_t stateBefore = notify != nullptr && daylight != nullptr ? daylight(&c.lmt) : 0;

  // The new time is stored before the check runs, so a check hook that reads the system record
  // without the lock already sees it.
  c.sys = *time;
  if (auto check = vosHookGet<VosSystimeCheckHook>(VOS_HOOK_TIME_SET_CHECK); check != nullptr) {
    const VosResult verdict = check(time);
    if (verdict != VOS_OK) {
      // A refused change keeps the old time.
      c.sys = before.sys;
      (void)OSAL_LockV(&c.lock);
      return verdict;
    }
  }
  if (notify != nullptr) {
    // Copied while the lock is held, so the notify hook gets stable values after the release.
    const VosSysTimeAll after{c.sys, c.lmt, c.local};
    const uint32_t stateAfter = daylight != nullptr ? daylight(&c.lmt) : 0;
    uint32_t flags = 0;
    // 0 means the daylight state did not change; a change to state 1 gives 6, and a change to
    // another state gives 2.
    if (stateBefore != stateAfter) flags = stateAfter == 1 ? 6 : 2;
    (void)OSAL_LockV(&c.lock);
    notify(&before.lmt, &after.lmt, &before.sys, &after.sys, &before.local, &after.local, flags);
    (void)OSAL_LockP(&c.lock);
  }
  // Runs with the lock held and is given the stored record itself, not a copy.
  if (VosSystimeRecordHook hook = g_recordHook.load(std::memory_order_acquire); hook != nullptr) {
    hook(&c.sys, sizeof c.sys);
  }
  if (c.advance) {
    // Restarts the elapsed count from this set, so later reads do not add time from before it.
    vosCpuTickRead(&c.counterAtSet.uiLow, &c.counterAtSet.uiHigh);
    c.remainder = 0;
    c.advanceValid = true;
  }
  (void)OSAL_LockV(&c.lock);
  return VOS_OK;
}

// Uses the stored system record, without the elapsed time that vosSystimeAllGet adds.
VosResult vosGetSecsSince1970(uint32_t* high, uint32_t* low) {
  VosSysTime sys{};
  (void)vosSystimeSysGet(&sys);
  return VOS_SystimeSecSince1970(&sys, high, low);
}

VosResult VOS_SystimeSecSince1970Get(uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param puiTimeInSecHigh(0x%p), puiTimeInSecLow(0x%p).",
                      static_cast<void*>(high), static_cast<void*>(low));
    return VOS_ERR_INVAL;
  }
  const VosResult result = vosGetSecsSince1970(high, low);
  if (result != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, result, "[ZARVO-%s]:Fail to call vosGetSecsSince1970.");
  }
  return result;
}

// Accepts exactly the 19-character form, and writes out only when everything has passed.
// "2024-02-29/12:30:00" fills the groups with 2024, 2, 29, 12, 30 and 0.
VosResult vosSystimeStrParse(const char* text, VosSysTime* out) {
  if (text == nullptr || out == nullptr) return VOS_ERR_INVAL;
  // yyyy-mm-dd/hh:mm:ss: a separator where the form has one, a digit everywhere else.
  static constexpr char kForm[] = "dddd-dd-dd/dd:dd:dd";
  static_assert(sizeof kForm - 1 == VOS_SYSTIME_PARSE_LENGTH, "the form has 19 characters");
  uint32_t groups[6] = {};
  uint32_t group = 0;
  for (uint32_t i = 0; i < VOS_SYSTIME_PARSE_LENGTH; ++i) {
    const char ch = text[i];
    // Stops at the terminator, so a short text is never read past its end.
    if (ch == '\0') return VOS_ERR_INVAL;
    if (kForm[i] == 'd') {
      if (ch < '0' || ch > '9') return VOS_ERR_INVAL;
      groups[group] = groups[group] * 10 + static_cast<uint32_t>(ch - '0');
    } else {
      if (ch != kForm[i]) return VOS_ERR_INVAL;
      // A separator closes the current number; the form's five separators keep the index within
      // the six groups.
      ++group;
    }
  }
  if (text[VOS_SYSTIME_PARSE_LENGTH] != '\0') return VOS_ERR_INVAL;
  VosSysTime parsed{};
  parsed.usYear = static_cast<uint16_t>(groups[0]);
  parsed.ucMonth = static_cast<uint8_t>(groups[1]);
  parsed.ucDate = static_cast<uint8_t>(groups[2]);
  parsed.ucHour = static_cast<uint8_t>(groups[3]);
  parsed.ucMinute = static_cast<uint8_t>(groups[4]);
  parsed.ucSecond = static_cast<uint8_t>(groups[5]);
  parsed.uiMillSec = 0;
  // The loop checks only digits and layout, so a month of 13 is still possible up to this point.
  // The groups hold at most 9999 or 99, so the narrowing casts lose nothing.
  if (!vosSystimeCheck(&parsed)) return VOS_ERR_INVAL;
  (void)OS_TimeWeekDaySet(&parsed);
  *out = parsed;
  return VOS_OK;
}

// With no hook registered the answer is still VOS_OK, with a zeroed record, so success alone does
// not show that an external time exists.
VosResult OS_ExtTimeGet(VosSysTime* out) {
  if (out == nullptr) return VOS_ERR_INVAL;
  if (VosOsExtTimeHook hook = g_osExtTimeHook.load(std::memory_order_acquire); hook != nullptr) return hook(out);
  *out = VosSysTime{};
  return VOS_OK;
}

VosResult OS_ExtTime2Get(VosSysTime* out) {
  if (out == nullptr) return VOS_ERR_INVAL;
  if (VosOsExtTimeHook hook = g_osExtTime2Hook.load(std::memory_order_acquire); hook != nullptr) return hook(out);
  *out = VosSysTime{};
  return VOS_OK;
}

VosResult OS_ExtTimeHookSet(VosOsExtTimeHook hook) {
  g_osExtTimeHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult OS_ExtTime2HookSet(VosOsExtTimeHook hook) {
  g_osExtTime2Hook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult VOS_SystimeLmtConvHookReg(VosSystimeConvHook hook) {
  g_lmtConvHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult VOS_SystimeLocalConvHookReg(VosSystimeConvHook hook) {
  g_localConvHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult VOS_SystimeLmtSetHookReg(VosSystimeConvHook hook) {
  g_lmtSetHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult VOS_SystimeLocalSetHookReg(VosSystimeConvHook hook) {
  g_localSetHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

// Goes to the shared hook table, unlike the neighbouring registrations. Null is ignored yet
// answered with VOS_OK, so it does not remove a registered hook.
VosResult VOS_SystimeChangeHookReg(VosSystimeKindChangeHook hook) {
  if (hook != nullptr) vosHookStore(VOS_HOOK_TIME_CHANGE3, hook);
  return VOS_OK;
}

VosResult VOS_SystimeNotifyHookReg(VosSystimeNotifyHook hook) {
  g_notifyHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosResult VOS_SystimeSpareHookReg(VosSystimeSpareHook hook) {
  g_spareHook.store(hook, std::memory_order_release);
  return VOS_OK;
}

VosSystimeConvHook vosSystimeLmtSetHookGet() { return g_lmtSetHook.load(std::memory_order_acquire); }
VosSystimeConvHook vosSystimeLocalSetHookGet() { return g_localSetHook.load(std::memory_order_acquire); }

// Clears the records and this module's hook words. The lock, the advance switch, the two tick
// sources and the hooks in the shared table stay as they are.
void vosSystimeTestingReset() {
  Clock& c = timeClock();
  {
    TimeLock lock(c);
    c.sys = VosSysTime{};
    c.lmt = VosSysTime{};
    c.local = VosSysTime{};
    c.advanceValid = false;
  }
  for (auto* hook : {&g_lmtConvHook, &g_localConvHook, &g_lmtSetHook, &g_localSetHook}) hook->store(nullptr);
  g_notifyHook.store(nullptr);
  g_daylightHook.store(nullptr);
  g_newTimeHook.store(nullptr);
  g_recordHook.store(nullptr);
  g_spareHook.store(nullptr);
  g_osExtTimeHook.store(nullptr);
  g_osExtTime2Hook.store(nullptr);
}
