// Task timers under contention: one thread plays the TICK task while others create,
// pause, resume, resize, query and delete timers, and callbacks create and delete timers
// of their own. At the end every record is back and the counts agree.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vos_handle.h"
#include "vos_reltmrknl.h"
#include "vos_timer.h"

namespace {

std::atomic<uint32_t> g_fired{0};

void count(uint32_t) { ++g_fired; }

// Creates a short one-shot timer and deletes it again at once (it may have fired).
void createAndDelete(uint32_t) {
  ++g_fired;
  uint32_t id = 0;
  if (VOS_Timer_Create(1, 0, 10, &count, 0, &id, 0) == VOS_OK) (void)VOS_Timer_Delete(id);
}

TEST(TaskTimerConcurrency, OperationsRaceTheExpiriesAndEveryRecordComesBack) {
  ASSERT_EQ(vosHandleInit(), VOS_OK);
  ASSERT_EQ(vosRelTmKnlInit(), VOS_OK);
  ASSERT_EQ(XKR_TimerInit(), VOS_OK);

  std::atomic<bool> stop{false};
  std::thread ticker([&stop] {
    while (!stop.load()) {
      vosRelTmTickProc(1);
      std::this_thread::yield();
    }
  });

  constexpr int kWorkers = 3;
  constexpr int kRounds = 200;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([w] {
      // Rounds go on until some timer has fired, however the threads were scheduled.
      for (int round = 0; round < kRounds || (g_fired.load() == 0 && round < 1000000); ++round) {
        uint32_t loop = 0;
        uint32_t oneShot = 0;
        const VosTimerFunc function = round % 3 == 0 ? &createAndDelete : &count;
        ASSERT_EQ(VOS_Timer_Create(1, 0, 10 + 10 * static_cast<uint32_t>(w), function, 0, &loop, VOS_TIMER_LOOP),
                  VOS_OK);
        ASSERT_EQ(VOS_Timer_Create(1, 0, 20, &count, 0, &oneShot, 0), VOS_OK);
        std::this_thread::yield();
        (void)VOS_Timer_Pause(loop);
        uint32_t remaining = 0;
        (void)VOS_Timer_GetRemaintime(loop, &remaining);
        (void)VOS_Timer_Resume(loop);
        (void)VOS_Timer_Resize(oneShot, 30);
        (void)VOS_Timer_IsStoped(loop);
        VosTimerStructInfo info{};
        (void)VOS_Timer_GetStructFromID(oneShot, &info);
        std::this_thread::yield();
        EXPECT_EQ(VOS_Timer_Delete(loop), VOS_OK);
        const VosResult oneShotDeleted = VOS_Timer_Delete(oneShot);
        EXPECT_TRUE(oneShotDeleted == VOS_OK || oneShotDeleted == VOS_ERRNO_TIMER_DELETED || oneShotDeleted == 22u)
            << oneShotDeleted;
      }
    });
  }
  for (std::thread& t : workers) t.join();
  stop = true;
  ticker.join();
  // Timers made by callbacks and deleted there leave nothing; any one-shot left fires now.
  for (int i = 0; i < 10; ++i) vosRelTmTickProc(1);

  VosTimerStatInfo stats{};
  ASSERT_EQ(VOS_Timer_GetTimerStatInfo(&stats), VOS_OK);
  EXPECT_EQ(stats.inUse, 0u);
  EXPECT_EQ(stats.loopInUse, 0u);
  EXPECT_EQ(stats.oneShotInUse, 0u);
  EXPECT_GE(stats.created, 2u * kWorkers * kRounds);
  EXPECT_GT(g_fired.load(), 0u);
}

}  // namespace
