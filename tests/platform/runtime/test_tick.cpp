// System tick driven by hand: ticks from counter differences with the remainder carried,
// the first pass, a counter that runs backwards, the seqlock copies, the hook table, the
// routine list and the tick-hook lists, and the conversions with their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osal_cputick_testing.h"
#include "vos_cputick.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_tick.h"
#include "vos_tick_testing.h"

namespace {

uint64_t g_counter = 0;
uint64_t fakeCounter() { return g_counter; }

class Tick : public ::testing::Test {
 protected:
  void SetUp() override { reset(1000); }
  void TearDown() override { vosCpuTickTestingCounterSet(nullptr); }
  static void reset(uint32_t base) {
    vosCpuTickTestingReset();
    vosCpuTickTestingCounterSet(&fakeCounter);
    ASSERT_EQ(VOS_CpuTickBaseSet(base), VOS_OK);
    vosTickTestingReset(base);
    g_counter = 0;
  }
  // One VCLK pass after the counter moved on by `difference`.
  static uint32_t pass(uint64_t difference) {
    g_counter += difference;
    return vosTickTestingVclkPass();
  }
  static uint64_t tickNow() {
    uint32_t high = 0, low = 0;
    EXPECT_EQ(VOS_TickGet(&high, &low), VOS_OK);
    return (uint64_t{high} << 32) | low;
  }
};

TEST_F(Tick, RemainderCarriesOverAndTheFirstPassCountsNothing) {
  g_counter = 123456789;
  EXPECT_EQ(vosTickTestingVclkPass(), 0u);  // first pass: only the previous value is taken
  EXPECT_EQ(pass(2500), 2u);
  EXPECT_EQ(vosTickTestingRemainderGet(), 500u);
  EXPECT_EQ(pass(2500), 3u);
  EXPECT_EQ(pass(5000), 5u);
  EXPECT_EQ(pass(999), 0u);
  EXPECT_EQ(pass(1), 1u);
  EXPECT_EQ(tickNow(), 11u);
}

TEST_F(Tick, DifferenceAcrossTheLowWordWrapGivesTheSameTicks) {
  const uint64_t starts[] = {0x100000000ull - 1200, 0x2FFFFFFF0ull, 5000};
  for (uint64_t start : starts) {
    reset(1000);
    g_counter = start;
    (void)vosTickTestingVclkPass();
    EXPECT_EQ(pass(2500), 2u) << std::hex << start;
    EXPECT_EQ(pass(0x100000000ull * 3 + 700), (0x100000000ull * 3 + 1200) / 1000) << std::hex << start;
  }
}

TEST_F(Tick, CounterRunningBackwardsCountsNothingAndResumesAtOnce) {
  g_counter = 1000000;
  (void)vosTickTestingVclkPass();
  EXPECT_EQ(pass(3000), 3u);
  g_counter -= 500000;  // the counter steps back
  EXPECT_EQ(vosTickTestingVclkPass(), 0u);
  EXPECT_EQ(pass(2000), 2u);  // measured from the new value, not the old one
  EXPECT_EQ(tickNow(), 5u);
}

TEST_F(Tick, BaseChangeIsTakenAtTheNextPass) {
  g_counter = 10;
  (void)vosTickTestingVclkPass();
  ASSERT_EQ(VOS_CpuTickBaseSet(100), VOS_OK);
  EXPECT_EQ(pass(1000), 10u);
}

TEST_F(Tick, HighPrecisionMillisecondsAddTheCarriedRemainder) {
  g_counter = 1000000;
  (void)vosTickTestingVclkPass();
  // 10 ms per tick at a base of 1000: one increment is 10 us.
  EXPECT_EQ(pass(2900), 2u);  // 900 increments (9 ms) carried
  uint32_t high = 0, low = 0;
  ASSERT_EQ(VOS_HiPrecisionMsNow(&high, &low), VOS_OK);
  EXPECT_EQ(low, 29u);
  g_counter += 50;
  ASSERT_EQ(VOS_HiPrecisionMsNow(&high, &low), VOS_OK);
  EXPECT_EQ(low, 29u);  // 950 increments
  g_counter += 60;      // 1010 increments: a tick the count has not taken yet
  ASSERT_EQ(VOS_HiPrecisionMsNow(&high, &low), VOS_OK);
  EXPECT_EQ(low, 30u);
  EXPECT_EQ(pass(0), 1u);
  ASSERT_EQ(VOS_HiPrecisionMsNow(&high, &low), VOS_OK);
  EXPECT_EQ(low, 30u);  // never steps back at the advance
  EXPECT_EQ(VOS_HiPrecisionMsNow(nullptr, &low), VOS_ERR_INVAL);
}

std::vector<uint32_t> g_hookTicks;
void recordTicks(uint32_t ticks) { g_hookTicks.push_back(ticks); }
std::vector<uint32_t> g_periodTicks;
void recordPeriod(uint32_t ticks) { g_periodTicks.push_back(ticks); }
std::vector<uint32_t> g_routineMs;
void recordRoutine(uint32_t ms) { g_routineMs.push_back(ms); }
void noHook(uint32_t) {}

TEST_F(Tick, TickPassRunsTheHooksWithThePendingTicks) {
  g_hookTicks.clear();
  g_routineMs.clear();
  ASSERT_EQ(VOS_TickHookReg(&recordTicks), VOS_OK);
  ASSERT_EQ(vosTickRoutineAdd(&recordRoutine), VOS_OK);
  g_counter = 1;
  (void)vosTickTestingVclkPass();
  vosTickTestingTickPass();
  EXPECT_TRUE(g_hookTicks.empty());  // nothing pending
  (void)pass(3000);
  (void)pass(2000);  // TICK fell behind: both passes arrive in one call
  vosTickTestingTickPass();
  EXPECT_EQ(g_hookTicks, (std::vector<uint32_t>{5}));
  EXPECT_EQ(g_routineMs, (std::vector<uint32_t>{50}));
  vosTickTestingTickPass();
  EXPECT_EQ(g_hookTicks.size(), 1u);
}

TEST_F(Tick, HookTableHasNineSlotsAfterStartUpAndRefusesTheEleventh) {
  EXPECT_EQ(VOS_TickHookReg(nullptr), VOS_ERR_INVAL);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(VOS_TickHookReg(&noHook), VOS_OK) << i;
  EXPECT_EQ(VOS_TickHookReg(&noHook), VOS_ERR_NOMEM);
}

TEST_F(Tick, EveryTickAndPeriodListsGetTheirTicks) {
  g_hookTicks.clear();
  g_periodTicks.clear();
  EXPECT_EQ(vosTickHookAdd(nullptr, 1), VOS_ERR_INVAL);
  EXPECT_EQ(vosTickHookAdd(&recordTicks, 0), VOS_ERR_INVAL);
  ASSERT_EQ(vosTickHookAdd(&recordTicks, 1), VOS_OK);
  ASSERT_EQ(vosTickHookAdd(&recordPeriod, 10), VOS_OK);
  for (int i = 0; i < 8; ++i) vosTickHookListRun(3);
  EXPECT_EQ(g_hookTicks, std::vector<uint32_t>(8, 3));
  EXPECT_EQ(g_periodTicks, (std::vector<uint32_t>{12, 12}));  // 4th and 8th pass, restarting from 0
}

uint32_t g_passTicks = 0;
void timerTickPass(uint32_t ticks) { g_passTicks += ticks; }

TEST_F(Tick, ElapsedTicksHookSeesEveryPass) {
  // The relative-timer kernel installs its tick-pass update in this slot.
  g_passTicks = 0;
  ASSERT_EQ(VOS_VclkTickHookReg(reinterpret_cast<VosHookFunc>(&timerTickPass)), VOS_OK);
  g_counter = 7;
  (void)vosTickTestingVclkPass();
  (void)pass(4500);
  (void)pass(600);
  EXPECT_EQ(g_passTicks, 5u);
  EXPECT_EQ(g_passTicks, tickNow());
  ASSERT_EQ(VOS_VclkTickHookReg(nullptr), VOS_OK);
}

std::vector<char> g_order;
void before() { g_order.push_back('b'); }
void after() { g_order.push_back('a'); }
void roundEnd() { g_order.push_back('e'); }
void idle() { g_order.push_back('i'); }
void routineMark(uint32_t) { g_order.push_back('r'); }
void vclkAfterPass() { g_order.push_back('v'); }
uint32_t g_periodCalls = 0;
uint32_t periodHook() { return ++g_periodCalls == 3 ? 1 : 0; }

TEST_F(Tick, ExtensionSlotsRunInTheirOrder) {
  g_order.clear();
  ASSERT_EQ(vosTickRoutineAdd(&routineMark), VOS_OK);
  ASSERT_EQ(VOS_TickPreHookReg(&before), VOS_OK);
  ASSERT_EQ(VOS_TickPostHookReg(&after), VOS_OK);
  ASSERT_EQ(VOS_TickRoundHookReg(reinterpret_cast<VosHookFunc>(&roundEnd)), VOS_OK);
  ASSERT_EQ(VOS_TickIdleHookReg(&idle), VOS_OK);
  ASSERT_EQ(VOS_VclkHookReg(&vclkAfterPass), VOS_OK);
  g_counter = 5;
  (void)vosTickTestingVclkPass();
  vosTickTestingTickPass();  // nothing pending: only the pass end and the idle hook
  (void)pass(1000);
  vosTickTestingTickPass();
  EXPECT_EQ(std::string(g_order.begin(), g_order.end()), "veivbraei");
  vosHookTableReset();

  // The period hook: called on the first run and each time the period is reached.
  g_periodCalls = 0;
  vosHookStore(VOS_HOOK_TICK_PERIODIC, &periodHook);
  EXPECT_EQ(vosTickPeriodHookRun(1), VOS_OK);  // first call
  EXPECT_EQ(g_periodCalls, 1u);
  vosHookTableReset();
  EXPECT_EQ(vosTickPeriodHookRun(1), VOS_OK);  // no hook: nothing runs
  EXPECT_EQ(g_periodCalls, 1u);
  EXPECT_EQ(vosSmHookCall(nullptr, 0, 0, 0), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_TickAnomalyHookReg(5, nullptr), VOS_OK);
  EXPECT_EQ(g_vosRelTmMultiTickThreshold.load(), 5u);
}

TEST_F(Tick, ConversionsAndTheirLimits) {
  uint32_t high = 0, low = 0;
  EXPECT_EQ(VOS_Tick2Ms(0x19999999u, 0x99999999u, &high, &low), VOS_OK);
  EXPECT_EQ(high, 0xFFFFFFFFu);
  EXPECT_EQ(low, 0xFFFFFFFAu);
  EXPECT_EQ(VOS_Tick2Ms(0x19999999u, 0x9999999Au, &high, &low), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_Tick2Ms(0, 1, nullptr, &low), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_Tick2Ms(1, 0, &high, &low), VOS_OK);
  EXPECT_EQ(high, 10u);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(VOS_TickSec2Tick(42949672u), 4294967200u);
  EXPECT_EQ(VOS_TickSec2Tick(42949673u), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_Tick2Sec(250), 2u);
  EXPECT_EQ(VOS_Ms2Tick(29), 2u);
  EXPECT_EQ(VOS_TickRateGet(), 100u);
  EXPECT_EQ(VOS_TickGet(nullptr, &low), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_MillSecNow(&high, nullptr), VOS_ERR_INVAL);

  g_counter = 1;
  (void)vosTickTestingVclkPass();
  (void)pass(123456 * 1000ull);
  ASSERT_EQ(VOS_MillSecNow(&high, &low), VOS_OK);
  EXPECT_EQ(low, 1234560u);
  uint32_t seconds = 0, ms = 0;
  ASSERT_EQ(VOS_SecondNow(&seconds, &ms), VOS_OK);
  EXPECT_EQ(seconds, 1234u);
  EXPECT_EQ(ms, 560u);
  EXPECT_EQ(VOS_SecondNow(nullptr, &ms), VOS_ERR_INVAL);
  ASSERT_EQ(vosTickLowGet(&low), VOS_OK);
  EXPECT_EQ(low, 123456u);
}

}  // namespace
