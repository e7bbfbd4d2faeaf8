// CPU tick: calibration on a fake counter and millisecond count (also across the 32-bit
// wrap of the count), start-up through a base provider, the conversions, the shares, the
// guard check and the refusals.
#include <gtest/gtest.h>

#include "osal_cputick_testing.h"
#include "vos_cputick.h"
#include "vos_errno.h"
#include "vos_hook.h"

namespace {

// A fake clock: each read of the millisecond count moves time on by 1 ms; the counter
// shows the time of the last read, at `g_rate` increments per millisecond.
uint64_t g_msTime = 0;
// The counter is derived from this value and not from g_msTime, so reading the counter does not
// move time and it agrees with the millisecond count last handed out.
uint64_t g_lastMs = 0;
uint64_t g_rate = 0;
uint64_t g_counterValue = 0;

// The fake keeps 64-bit time and cuts it to 32 bits on return: after 0xFFFFFFFF the caller sees 0,
// while clockedCounter goes on rising without a jump.
uint32_t fakeMsClock() {
  g_lastMs = g_msTime++;
  return static_cast<uint32_t>(g_lastMs);
}
uint64_t clockedCounter() { return g_lastMs * g_rate; }
uint64_t fixedCounter() { return g_counterValue; }

uint32_t g_providerAnswer = 0;
uint32_t g_providerCalls = 0;
uint32_t provider() {
  ++g_providerCalls;
  return g_providerAnswer;
}
uint32_t g_unusedProviderCalls = 0;
// 777 would pass as a base, so a start-up that took its value from the wrong slot would not fail
// by itself. The call count reveals it.
uint32_t unusedProvider() {
  ++g_unusedProviderCalls;
  return 777;
}
uint32_t g_anomalies = 0;
void anomalyHook() { ++g_anomalies; }

// The low word comes first in VosCpuTick, which is also why the tests write value({low, high})
// although the conversions take the high pointer first.
VosCpuTick tick(uint64_t value) { return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)}; }
uint64_t value(const VosCpuTick& t) { return uint64_t{t.uiHigh} << 32 | t.uiLow; }

class CpuTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick state is shared by the whole process, so it is reset before each test as well as
    // after it. Tests that never call startWithBase rely on starting with the base unset.
    vosCpuTickTestingReset();
    g_providerCalls = g_unusedProviderCalls = g_anomalies = 0;
  }
  void TearDown() override {
    vosCpuTickTestingCounterSet(nullptr);
    vosCpuTickTestingMsClockSet(nullptr);
    vosHookTableReset();
    vosCpuTickTestingReset();
  }
  // Start-up on a fixed counter value with a base from the provider slot.
  void startWithBase(uint32_t base, uint64_t startCounter = 0) {
    // The counter value and the provider must be in place before VOS_CpuTickInit, which takes the
    // start of elapsed time from the one and the base from the other.
    g_counterValue = startCounter;
    vosCpuTickTestingCounterSet(&fixedCounter);
    g_providerAnswer = base;
    vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, &provider);
    ASSERT_EQ(VOS_CpuTickInit(), 0u);
  }
};

}  // namespace

TEST_F(CpuTickTest, CalibrationDividesOneSecondOfCounterIntoHundredTicks) {
  // The base is the number of increments in a tick of 10 ms, so it is ten times the rate per
  // millisecond: 3000000 * 10 = 30000000. The second case starts 512 ms before the 32-bit count
  // wraps.
  struct Case {
    uint64_t startMs;
    uint64_t ratePerMs;
    uint32_t base;
  } cases[] = {
      {5000, 3000000, 30000000},              // a 3 GHz counter
      {0xFFFFFE00u, 3000000, 30000000},       // the 32-bit count wraps during the wait
      {0xFFFFFFFFu, 1000000, 10000000},       // nanoseconds, as on the Linux host
  };
  vosCpuTickTestingMsClockSet(&fakeMsClock);
  vosCpuTickTestingCounterSet(&clockedCounter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startMs);
    // Both clocks start at the same instant because the counter may be read before the first
    // millisecond read, and would otherwise show the time left by the previous case.
    g_msTime = g_lastMs = c.startMs;
    g_rate = c.ratePerMs;
    uint32_t base = 0;
    EXPECT_EQ(OSAL_CpuTickCalibrate(&base), 0u);
    EXPECT_EQ(base, c.base);
    // The first read returns the start and 1000 more reach start + 1000. As each read leaves
    // g_msTime one ahead, the difference is 1001.
    EXPECT_EQ(g_msTime - c.startMs, 1001u) << "the wait lasts one second of the count";
  }
  EXPECT_EQ(OSAL_CpuTickCalibrate(nullptr), 22u);
}

TEST_F(CpuTickTest, StartUpTakesTheProvidersBaseAndEmptiesTheUnusedSlot) {
  // The unused slot has to be filled before start-up, since the test is about start-up emptying it
  // without calling what it finds there.
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE_UNUSED, &unusedProvider);
  startWithBase(30000000, 123);
  EXPECT_EQ(g_providerCalls, 1u);
  EXPECT_EQ(g_unusedProviderCalls, 0u);
  EXPECT_EQ(vosHookGet<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE_UNUSED), nullptr);
  uint32_t base = 0;
  EXPECT_EQ(VOS_CpuTickBaseGet(&base), 0u);
  EXPECT_EQ(base, 30000000u);
  // One tick is 10 ms, so 30000000 increments per tick make 3000000 per millisecond.
  EXPECT_EQ(vosCpuTickPerMsGet(), 3000000u);

  // A base of 0 leaves the base unset.
  g_providerAnswer = 0;
  // The provider is still installed, so the second start-up asks it again. The failure also drops
  // the earlier base of 30000000, as the next line shows.
  EXPECT_EQ(VOS_CpuTickInit(), 22u);
  EXPECT_EQ(VOS_CpuTickBaseGet(&base), 22u);
  EXPECT_EQ(VOS_CpuTickBaseGet(nullptr), 22u);
}

TEST_F(CpuTickTest, BaseSetRefusesZeroAndTheUnsetValue) {
  startWithBase(1000);
  // 0xFFFFFFFF marks a base that is not set, so it cannot be accepted as a value. A refusal keeps
  // the old base and does not raise the change flag.
  for (uint32_t bad : {0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(OSAL_CpuTickBaseSet(bad), 22u);
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  }
  uint32_t base = 0;
  EXPECT_EQ(VOS_CpuTickBaseGet(&base), 0u);
  EXPECT_EQ(base, 1000u);
  EXPECT_EQ(g_vosCpuTickBaseChanged.load(), 0u);
  EXPECT_EQ(VOS_CpuTickBaseSet(2000), 0u);
  EXPECT_EQ(VOS_CpuTickBaseGet(&base), 0u);
  EXPECT_EQ(base, 2000u);
  EXPECT_EQ(g_vosCpuTickBaseChanged.load(), 1u) << "VCLK takes the new base at its next pass";
}

TEST_F(CpuTickTest, ConversionsOnAThreeGigahertzCounter) {
  startWithBase(30000000);
  uint32_t high = 9, low = 9;
  VosCpuTick oneBase = tick(30000000);
  EXPECT_EQ(VOS_CpuTick2Ms(&oneBase, &high, &low), 0u);
  EXPECT_EQ(value({low, high}), 10u);
  EXPECT_EQ(VOS_CpuTick2Us(&oneBase, &high, &low), 0u);
  EXPECT_EQ(value({low, high}), 10000u);
  // A counter too large to multiply by the microseconds per tick divides first.
  VosCpuTick huge = tick(0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(VOS_CpuTick2Us(&huge, &high, &low), 0u);
  // At 3000 increments per microsecond the quotient is exact to the whole microsecond, although
  // the counter times 10000 would not fit 64 bits.
  EXPECT_EQ(value({low, high}), 0xFFFFFFFFFFFFFFFFull / 3000);

  // 30000000 per tick times 100 ticks is 3000000000 per second, so 4500000000 increments are 1
  // second and 500000000 nanoseconds.
  VosCpuTick oneAndHalfSeconds = tick(4500000000ull);
  uint32_t seconds = 9, ns = 9;
  EXPECT_EQ(VOS_CpuTick2NanoSecs(&oneAndHalfSeconds, &seconds, &ns), 0u);
  EXPECT_EQ(seconds, 1u);
  EXPECT_EQ(ns, 500000000u);
  // The seconds pointer may be null, and the nanoseconds are still the part below one second. A
  // null nanoseconds pointer is refused.
  EXPECT_EQ(VOS_CpuTick2NanoSecs(&oneAndHalfSeconds, nullptr, &ns), 0u);
  EXPECT_EQ(ns, 500000000u);

  VosCpuTick out{};
  EXPECT_EQ(VOS_CpuTickMs2CpuTick(&out, 0, 10), 0u);
  EXPECT_EQ(value(out), 30000000u);
  // The milliseconds come as a high and a low word, so this is 2^60 ms. Multiplied by 3000000 it
  // passes 2^64 and answers 33 where bad arguments answer 22.
  EXPECT_EQ(VOS_CpuTickMs2CpuTick(&out, 0x10000000, 0), 33u) << "the product needs more than 64 bits";
  EXPECT_EQ(VOS_ErrorNoGet(), 33u);
  // The argument is in nanoseconds: 500000 ns is half a millisecond, or 1500000 increments.
  EXPECT_EQ(VOS_CpuTickLess1Ms2CpuTick(&out, 500000), 0u);
  EXPECT_EQ(value(out), 1500000u);
}

TEST_F(CpuTickTest, TickConversionGivesWholeTicksAndTheRemainder) {
  startWithBase(1000);
  struct Case {
    // The last case needs the high word: 4294967296 + 500 = 4294967796, which over 1000 gives
    // 4294967 ticks and 796 left.
    uint64_t counter;
    uint32_t ticks, remainder;
  } cases[] = {{2500, 2, 500}, {5000, 5, 0}, {999, 0, 999}, {0x100000000ull + 500, 4294967, 796}};
  for (const Case& c : cases) {
    VosCpuTick t = tick(c.counter);
    uint32_t ticks = 0, remainder = 0;
    EXPECT_EQ(VOS_CpuTick2Tick(&t, &ticks, &remainder), 0u);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(remainder, c.remainder);
    EXPECT_EQ(VOS_CpuTick2Tick(&t, &ticks, nullptr), 0u);
  }
  VosCpuTick t = tick(1);
  uint32_t ticks = 0;
  EXPECT_EQ(VOS_CpuTick2Tick(nullptr, &ticks, nullptr), 22u);
  EXPECT_EQ(VOS_CpuTick2Tick(&t, nullptr, nullptr), 22u);
}

TEST_F(CpuTickTest, ConversionsRefuseAnUnsetBaseAndNullPointers) {
  // No base has been set at this point, so these valid arguments are refused for that reason
  // alone. startWithBase below then leaves the null pointers as the cause.
  VosCpuTick t = tick(1000);
  uint32_t a = 0, b = 0;
  EXPECT_EQ(VOS_CpuTick2Ms(&t, &a, &b), 22u);
  EXPECT_EQ(VOS_CpuTick2Us(&t, &a, &b), 22u);
  EXPECT_EQ(VOS_CpuTick2NanoSecs(&t, &a, &b), 22u);
  EXPECT_EQ(VOS_CpuTickMs2CpuTick(&t, 0, 1), 22u);
  EXPECT_EQ(VOS_CpuTickLess1Ms2CpuTick(&t, 1), 22u);
  EXPECT_EQ(VOS_CpuTick2Tick(&t, &a, &b), 22u);
  EXPECT_EQ(VOS_CpuTickBaseGet(&a), 22u);

  startWithBase(1000);
  EXPECT_EQ(VOS_CpuTick2Ms(nullptr, &a, &b), 22u);
  EXPECT_EQ(VOS_CpuTick2Ms(&t, nullptr, &b), 22u);
  EXPECT_EQ(VOS_CpuTick2Us(&t, &a, nullptr), 22u);
  EXPECT_EQ(VOS_CpuTick2NanoSecs(&t, &a, nullptr), 22u);
  EXPECT_EQ(VOS_CpuTickMs2CpuTick(nullptr, 0, 1), 22u);
  EXPECT_EQ(VOS_CpuTickLess1Ms2CpuTick(nullptr, 1), 22u);
  // Fewer than 10 increments per tick leave no whole increment per millisecond.
  ASSERT_EQ(VOS_CpuTickBaseSet(5), 0u);
  // 5 / 10 is 0 in whole numbers, and a division by that must not happen. The base itself was
  // accepted, so the conversion has to catch it.
  EXPECT_EQ(VOS_CpuTick2Ms(&t, &a, &b), 33u);
  // A base whose count per second does not fit 32 bits.
  ASSERT_EQ(VOS_CpuTickBaseSet(50000000), 0u);
  // 50000000 * 100 is 5000000000, above the 32-bit limit of 4294967295.
  EXPECT_EQ(VOS_CpuTick2NanoSecs(&t, &a, &b), 74u);
  // The function returns nothing, so the error number is the caller's one sign of the refusal.
  VOS_CpuTickElapseGet(nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(VOS_CpuTickPercentGet(nullptr), 0xFFFFFFFFu);
}

TEST_F(CpuTickTest, ElapsedTimeAndItsShareCountFromTheStart) {
  startWithBase(1000, 1000);
  g_counterValue = 3000;
  VosCpuTick elapsed{};
  VOS_CpuTickElapseGet(&elapsed);
  EXPECT_EQ(value(elapsed), 2000u);
  VosCpuTick span = tick(500);
  // 500 increments out of the 2000 elapsed since start-up are 25 percent. VOS_GetCpuTick below
  // gives the raw counter of 3000 instead, without taking off the start.
  EXPECT_EQ(VOS_CpuTickPercentGet(&span), 25u);
  uint32_t low = 0, high = 0;
  VOS_GetCpuTick(&low, &high);
  EXPECT_EQ(low, 3000u);
  low = 7;
  VOS_GetCpuTick(&low, nullptr);
  EXPECT_EQ(low, 7u) << "both words or none";
}

TEST_F(CpuTickTest, SharesOfASpan) {
  // Percent works from a hundredth of the whole: 99 / 100 is 0, so that case is refused, while the
  // finer share still gives 1 * 10000 / 99 = 101. A part larger than the whole is refused by both.
  struct Case {
    uint64_t part, whole;
    uint32_t percent, tenThousandths;
  } cases[] = {
      {1000, 1000, 100, 10000},
      {2000, 1000, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {500, 1000, 50, 5000},
      {0, 1000, 0, 0},
      {1, 99, 0xFFFFFFFFu, 101},                                      // a whole below 100 has no unit
      {0x68DB800000000ull, 0x68DB800000000ull, 100, 10000},           // the part too large to multiply
      {0x68DB800000000ull / 4, 0x68DB800000000ull, 25, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    VosCpuTick part = tick(c.part), whole = tick(c.whole);
    EXPECT_EQ(vosCtkCalPercent(&part, &whole), c.percent);
    EXPECT_EQ(vosCtkCalTenThousandth(&part, &whole), c.tenThousandths);
  }
  VosCpuTick one = tick(1), zero = tick(0);
  EXPECT_EQ(vosCtkCalPercent(&one, &zero), 0xFFFFFFFFu);
  // Here the error number is 0xFFFFFFFF too, not the 22 that other refusals in this module set.
  EXPECT_EQ(VOS_ErrorNoGet(), 0xFFFFFFFFu);
  EXPECT_EQ(vosCtkCalPercent(nullptr, &one), 0xFFFFFFFFu);
  EXPECT_EQ(vosCtkCalTenThousandth(&one, &zero), 0xFFFFFFFFu);
  EXPECT_EQ(vosCtkCalTenThousandth(nullptr, &one), 0xFFFFFFFFu);
  EXPECT_EQ(vosCtkCalTenThousandth(&one, nullptr), 0xFFFFFFFFu);
}

TEST_F(CpuTickTest, DecimalTextToNumber) {
  // Reading stops at the first character that is not a digit, so a sign or a leading space gives
  // 0, and so does a number above 32 bits. The call still reports success, so callers cannot tell
  // these from a real "0".
  struct Case {
    const char* text;
    uint32_t number;
  } cases[] = {{"123abc", 123}, {"", 0}, {"-5", 0}, {" 7", 0}, {"4294967295", 4294967295u}, {"4294967296", 0}};
  for (const Case& c : cases) {
    uint32_t n = 99;
    EXPECT_EQ(vosCtkStrToI(c.text, &n), 0u);
    EXPECT_EQ(n, c.number) << c.text;
  }
  uint32_t n = 0;
  EXPECT_EQ(vosCtkStrToI(nullptr, &n), 22u);
  EXPECT_EQ(vosCtkStrToI("1", nullptr), 22u);
}

TEST_F(CpuTickTest, GuardCheckCallsTheAnomalyHookOnlyWhenAGuardWasOverwritten) {
  startWithBase(1000);
  g_vosCpuTick.baseMagic.store(0);
  vosCheckCpuTickMagic();
  EXPECT_EQ(g_anomalies, 0u) << "no hook installed, no check";
  vosHookStore<VosCpuTickAnomalyHook>(VOS_HOOK_CPUTICK_CHECK, &anomalyHook);
  vosCheckCpuTickMagic();
  EXPECT_EQ(g_anomalies, 1u);
  EXPECT_EQ(VOS_ErrorNoGet(), 0xFFFFFFFFu);
  // Repairing the first guard before damaging the second shows that each is checked on its own.
  // The unchanged count in between proves that intact guards stay silent.
  g_vosCpuTick.baseMagic.store(VOS_CPUTICK_BASE_MAGIC);
  vosCheckCpuTickMagic();
  EXPECT_EQ(g_anomalies, 1u);
  g_vosCpuTick.prevMagic.store(1);
  vosCheckCpuTickMagic();
  EXPECT_EQ(g_anomalies, 2u);
}

TEST_F(CpuTickTest, IntervalRecorderKeepsTheLargestInterval) {
  vosCpuTickTestingCounterSet(&fixedCounter);
  VosCpuTick largest{};
  EXPECT_FALSE(vosCpuTickIntervalMaxGet(&largest, nullptr));
  // The first record has no predecessor and gives no interval. The following ones are 300, 100 and
  // 100, so the largest comes first and must survive the later, smaller ones.
  for (uint64_t at : {100u, 400u, 500u, 600u}) {
    g_counterValue = at;
    vosCpuTickIntervalRecord();
  }
  VosSysTime when{};
  when.usYear = 99;
  EXPECT_TRUE(vosCpuTickIntervalMaxGet(&largest, &when));
  EXPECT_EQ(value(largest), 300u);
  EXPECT_EQ(when.usYear, 0u) << "the library clock reads zero";
}

TEST_F(CpuTickTest, TheRealCounterNeverRunsBackwards) {
  uint32_t low = 0, high = 0;
  vosCpuTickRead(&low, &high);
  uint64_t previous = uint64_t{high} << 32 | low;
  for (int i = 0; i < 1000; ++i) {
    vosCpuTickRead(&low, &high);
    const uint64_t now = uint64_t{high} << 32 | low;
    // Equal readings are allowed, since two reads may fall within one increment of the counter.
    ASSERT_GE(now, previous);
    previous = now;
  }
}
