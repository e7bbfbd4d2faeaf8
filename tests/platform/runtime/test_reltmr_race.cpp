// Time passing in one thread while others arm, pause, resume, restart, resize and stop
// their timers and a third reads the views: every operation serialises on the kernel lock,
// every stop succeeds whatever the timer was doing, and no timer outlives its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "reltmr_fixture.h"
#include "vos_reltmr.h"

namespace {

using namespace reltmr_test;

class RelTmRace : public RelTmFixture {};

std::atomic<uint32_t> g_calls{0};
void countCall(VosRelTimer*) { g_calls.fetch_add(1, std::memory_order_relaxed); }

TEST_F(RelTmRace, OperationsAgainstTimePassAndViews) {
  std::atomic<bool> done{false};
  std::thread time([&] {
    while (!done.load()) VOS_ReltmrTimePass(10);
  });
  std::thread views([&] {
    VosReltmrBaseInfo info[8];
    while (!done.load()) {
      for (uint32_t command = 1; command <= 6; ++command) (void)VOS_ReltmrInfoShow(command, 0xFFFFFFFFu, 0, 0, 0);
      uint32_t count = 8;
      EXPECT_EQ(VOS_ReltmrBaseInfoGet(&count, info), VOS_OK);
      EXPECT_LE(count, 8u);
      (void)VOS_ReltmrCountGet();
    }
  });
  std::vector<std::thread> owners;
  std::atomic<uint32_t> failedStops{0};
  for (int t = 0; t < 3; ++t) {
    owners.emplace_back([&, t] {
      // Rounds go on until some timer has fired, however the threads were scheduled.
      for (uint32_t round = 0; round < 300 || (g_calls.load() == 0 && round < 1000000); ++round) {
        VosRelTimer* variable = nullptr;
        const uint8_t mode = VOS_RELTIMER_CBK | (round % 2 == 0 ? VOS_RELTIMER_LOOP : 0);
        arm(round, 1 + round % 3, mode, 1 + (round + t) % 2, &countCall, &variable);
        (void)VOS_ReltmrPause(&variable);
        (void)VOS_ReltmrResume(&variable);
        (void)VOS_ReltmrRestart(&variable);
        (void)VOS_ReltmrResize(&variable, 20);
        uint32_t ticks = 0;
        (void)VOS_ReltmrRemainTimeGet(&variable, &ticks);
        std::this_thread::yield();
        if (VOS_ReltmrStop(&variable) != VOS_OK) {
          // Only a one-shot timer may have fired and gone first, clearing the variable.
          vosRelTmLock();
          const bool gone = variable == nullptr && (mode & VOS_RELTIMER_LOOP) == 0;
          vosRelTmUnlock();
          if (!gone) failedStops.fetch_add(1);
        }
        vosRelTmLock();
        EXPECT_EQ(variable, nullptr);
        vosRelTmUnlock();
      }
    });
  }
  for (auto& o : owners) o.join();
  done.store(true);
  time.join();
  views.join();
  VOS_ReltmrTimePass(100);  // firings under way at the last stops end
  EXPECT_EQ(failedStops.load(), 0u);
  EXPECT_EQ(VOS_ReltmrCountGet(), 0u);
  EXPECT_GT(g_calls.load(), 0u);
}

}  // namespace
