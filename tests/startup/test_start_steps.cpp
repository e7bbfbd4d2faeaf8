// The start-up chain with every step replaced: the order, the once-only rule, the
// started word only after a clean run, the wrapped sum; and the interrupt-lock section
// and the show sink.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vos_show.h"
#include "vos_spl.h"
#include "vos_start.h"
#include "vos_start_testing.h"
#include "vos_task.h"

namespace {

std::vector<uint32_t> g_order;
VosResult g_results[VOS_START_STEP_COUNT] = {};

template <uint32_t N>
VosResult fakeStep() {
  g_order.push_back(N);
  return g_results[N - 1];
}

template <uint32_t... N>
void installFakes(std::integer_sequence<uint32_t, N...>) {
  (void)std::initializer_list<int>{(vosStartTestingStepSet(N + 1, &fakeStep<N + 1>), 0)...};
}

class StartSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    installFakes(std::make_integer_sequence<uint32_t, VOS_START_STEP_COUNT>{});
    vosStartTestingReset();
    vosStartedClear();
    g_order.clear();
    for (VosResult& r : g_results) r = 0;
  }
};

TEST_F(StartSteps, RunsEveryStepInOrderOnceAndMarksStarted) {
  EXPECT_EQ(VOS_Start(), 0u);
  std::vector<uint32_t> expected;
  for (uint32_t i = 1; i <= VOS_START_STEP_COUNT; ++i) expected.push_back(i);
  EXPECT_EQ(g_order, expected);
  EXPECT_EQ(vosStartedGet(), 1u);
  EXPECT_EQ(VOS_Start(), 0u);
  EXPECT_EQ(g_order.size(), VOS_START_STEP_COUNT) << "a second call runs nothing";
}

TEST_F(StartSteps, FailuresSumAndLeaveTheWordClear) {
  struct Case {
    uint32_t step1, step2;
    VosResult result1, result2, expected;
  };
  const Case cases[] = {
      {20, 20, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},  // only the socket library fails
      {3, 16, 12, 22, 34},                                // sum of two failures
      {4, 9, 1, 0xFFFFFFFFu, 1},                          // the sum wraps to 0: the first failure
  };
  for (const Case& c : cases) {
    SetUp();
    g_results[c.step1 - 1] = c.result1;
    g_results[c.step2 - 1] = c.result2;
    EXPECT_EQ(VOS_Start(), c.expected) << c.step1 << "/" << c.step2;
    EXPECT_EQ(g_order.size(), VOS_START_STEP_COUNT) << "a failing step stops nothing";
    EXPECT_EQ(vosStartedGet(), 0u);
    g_results[c.step1 - 1] = 0;
    g_results[c.step2 - 1] = 0;
    EXPECT_EQ(VOS_Start(), c.expected) << "the first result stays";
    EXPECT_EQ(vosStartedGet(), 0u);
  }
}

TEST(Spl, NestsInOneThreadAndSerialisesOthers) {
  ASSERT_EQ(VOS_SplInit(), 0u);
  EXPECT_EQ(VOS_SplEnter(), 0u);
  EXPECT_EQ(VOS_SplEnter(), 0u);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    (void)VOS_SplEnter();
    entered = true;
    VOS_SplLeave();
  });
  VOS_SplLeave();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load()) << "still held once";
  VOS_SplLeave();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(ShowSink, DiscardsAndAnswersZero) {
  EXPECT_EQ(VOS_ShowPrintf(0, "%s %d %p", "any", 5, nullptr), 0u);
  EXPECT_EQ(VOS_ShowPrintf(7, nullptr), 0u);
}

}  // namespace
