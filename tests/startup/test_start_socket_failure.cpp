// A real start-up in which only the socket library step fails: a non-zero result, the
// started word clear, the tick tasks running, and no body of a public task ever runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "v_task.h"
#include "vos_start.h"
#include "vos_start_testing.h"
#include "vos_task.h"
#include "vos_tick.h"

namespace {

std::atomic<bool> g_bodyRan{false};
void body(uint32_t, uint32_t, uint32_t, uint32_t) { g_bodyRan = true; }

TEST(StartSocketFailure, LeavesTheLibraryUnstarted) {
  ASSERT_EQ(vosStartTestingStepSet(20, [] { return VosResult{0xFFFFFFFFu}; }), VOS_OK);
  EXPECT_NE(VOS_Start(), 0u);
  EXPECT_EQ(vosStartedGet(), 0u);
  VosTaskId id = 0;
  ASSERT_EQ(VOS_TaskCreate("late", 150, 0, 0, nullptr, &body, &id), VOS_OK);
  uint32_t high = 0, before = 0, after = 0;
  ASSERT_EQ(VOS_TickGet(&high, &before), VOS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(VOS_TickGet(&high, &after), VOS_OK);
  EXPECT_GT(after, before) << "VCLK keeps counting";
  EXPECT_FALSE(g_bodyRan.load());
}

}  // namespace
