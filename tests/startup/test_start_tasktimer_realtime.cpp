// ctest-labels: realtime
// After a real start-up task timers follow the system tick: a 100 ms one-shot fires in
// the TICK task within wide bounds, and a 50 ms loop fires 15 to 21 times a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_timing.h"
#include "tick_pass.h"
#include "vos_start.h"
#include "vos_timer.h"

namespace {

using startup_test::waitForTickPass;
using trelvio::test::kSlowdown;
using trelvio::test::stretched;
using Clock = std::chrono::steady_clock;
std::atomic<int64_t> g_firedAt{0};
std::atomic<bool> g_inTestThread{false};
std::atomic<int> g_loopCalls{0};
std::thread::id g_testThread;

void oneShot(uint32_t) {
  g_inTestThread = std::this_thread::get_id() == g_testThread;
  g_firedAt = Clock::now().time_since_epoch().count();
}

void loop(uint32_t) { ++g_loopCalls; }

TEST(StartTaskTimerRealtime, TimersFollowTheSystemTick) {
  ASSERT_EQ(VOS_Start(), 0u);
  g_testThread = std::this_thread::get_id();
  uint32_t id = 0;
  waitForTickPass();
  const auto start = Clock::now();
  // This thread is no task: the timers are plain callback timers without an owner.
  ASSERT_EQ(VOS_Timer_Create_Ex(VOS_TIMER_NO_TARGET, 100, &oneShot, 0, &id, 0), VOS_OK);
  while (g_firedAt.load() == 0 && Clock::now() - start < stretched(std::chrono::seconds(2))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(g_firedAt.load(), 0);
  const auto elapsed = Clock::time_point(Clock::duration(g_firedAt.load())) - start;
  // A tick task that runs late catches up, so a timer armed meanwhile fires early by that lag:
  // a tick on the plain build, more under a sanitizer.
  EXPECT_GE(elapsed, std::chrono::milliseconds(100) - stretched(std::chrono::milliseconds(10)));
  EXPECT_LE(elapsed, stretched(std::chrono::milliseconds(250)));
  EXPECT_FALSE(g_inTestThread.load()) << "expiries run in the TICK task";

  ASSERT_EQ(VOS_Timer_Create_Ex(VOS_TIMER_NO_TARGET, 50, &loop, 0, &id, VOS_TIMER_LOOP), VOS_OK);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(VOS_Timer_Delete(id), VOS_OK);
  // A slowed process may lose passes of the loop, never gain them.
  EXPECT_GE(g_loopCalls.load(), 15 / kSlowdown);
  EXPECT_LE(g_loopCalls.load(), 21);
}

}  // namespace
