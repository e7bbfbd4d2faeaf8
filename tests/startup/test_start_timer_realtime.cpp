// ctest-labels: realtime
// After a real start-up the timer kernel advances with the tick tasks: a 100 ms one-shot
// fires in the TICK task within wide bounds, and a 50 ms loop fires 15 to 21 times a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_timing.h"
#include "tick_pass.h"
#include "vos_handle.h"
#include "vos_reltmrknl.h"
#include "vos_start.h"

namespace {

using startup_test::waitForTickPass;
using trelvio::test::kSlowdown;
using trelvio::test::stretched;
using Clock = std::chrono::steady_clock;
std::atomic<int64_t> g_firedAt{0};
std::atomic<int> g_loopCalls{0};
std::atomic<bool> g_inTestThread{false};
std::thread::id g_testThread;

void oneShot(VosRelTimer*) {
  g_inTestThread = std::this_thread::get_id() == g_testThread;
  g_firedAt = Clock::now().time_since_epoch().count();
}

void loop(VosRelTimer*) { ++g_loopCalls; }

VosRelTimer* arm(VosHandle owner, uint32_t ms, uint8_t mode, VosRelTmrCallback callback) {
  vosRelTmLock();
  void* user = nullptr;
  EXPECT_EQ(VOS_RelTmrPoolAlloc(&user), VOS_OK);
  VosRelTimer* node = vosRelTmNodeOfUser(user);
  node->kind = VOS_RELTMR_KIND_LOCKED;
  node->callback = callback;
  node->lengthMs = ms;
  node->lengthTicks = ms / 10;
  node->ucMode = mode;
  node->ownerWord = nullptr;
  EXPECT_EQ(vosReltmrDbgHandleStatAdd(owner, node), VOS_OK);
  vosRelTmInsert(node);
  vosRelTmUnlock();
  return node;
}

TEST(StartTimerRealtime, TimersFollowTheSystemTick) {
  ASSERT_EQ(VOS_Start(), 0u);
  VosHandle owner = 0;
  ASSERT_EQ(VOS_HandleInitialize("reltm.realtime", &owner), VOS_OK);
  g_testThread = std::this_thread::get_id();
  waitForTickPass();
  const auto start = Clock::now();
  arm(owner, 100, VOS_RELTIMER_CBK, &oneShot);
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

  VosRelTimer* looping = arm(owner, 50, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, &loop);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  vosRelTmLock();
  EXPECT_EQ(vosRelImpTimerStop(looping), VOS_OK);
  vosRelTmUnlock();
  // A slowed process may lose passes of the loop, never gain them.
  EXPECT_GE(g_loopCalls.load(), 15 / kSlowdown);
  EXPECT_LE(g_loopCalls.load(), 21);
}

}  // namespace
