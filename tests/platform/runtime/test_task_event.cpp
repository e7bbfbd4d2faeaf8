// Task events: all and any reads, time-outs that keep what was captured, mask 0, no-wait
// partial reads, bits posted before the wait, and posts to tasks that do not exist.
#include <atomic>
#include <chrono>

#include "task_fixture.h"
#include "vos_errno.h"
#include "vos_hook.h"

using namespace task_test;

namespace {

class TaskEvent : public ::testing::Test {
 protected:
  void SetUp() override { initTasks(); }
  void TearDown() override { EXPECT_TRUE(allTasksEnded()); }
};

// Event bit that tells a reading task to go on to its next step.
constexpr uint32_t kStep = 0x40000000u;

void awaitStep() {
  uint32_t events = 0;
  ASSERT_EQ(VOS_EvRead(kStep, &events, VOS_EV_WAIT, 0), VOS_OK);
}

// The event state of a task, read under its event lock.
struct EventState {
  uint32_t pending, awaited, captured, waitMode;
};
EventState stateOf(VosTaskId id) {
  VosTaskCb* cb = TSK_TaskCbGet(id);
  EventState s{};
  (void)OSAL_LockP(&cb->eventLock);
  s = {cb->pendingEvents, cb->awaitedEvents, cb->capturedEvents, cb->waitMode};
  (void)OSAL_LockV(&cb->eventLock);
  return s;
}

}  // namespace

TEST_F(TaskEvent, AllModeCapturesPartOfTheMaskAndWakesOnTheRest) {
  std::atomic<int> done{0};
  uint32_t got = 0;
  VosResult result = 1;
  VosTaskId id = 0;
  ASSERT_EQ(startTask("allmode",
                      [&] {
                        result = VOS_EvRead(0x7, &got, VOS_EV_WAIT, 0);
                        done.store(1);
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return stateOf(id).waitMode != 1; }));
  ASSERT_EQ(VOS_EvWrite(id, 0x3), VOS_OK);
  const EventState partial = stateOf(id);
  EXPECT_EQ(partial.captured, 0x3u);
  EXPECT_EQ(partial.awaited, 0x4u);
  EXPECT_EQ(partial.pending, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(done.load(), 0);
  ASSERT_EQ(VOS_EvWrite(id, 0x4), VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 1; }));
  EXPECT_EQ(result, VOS_OK);
  EXPECT_EQ(got, 0x7u);
}

TEST_F(TaskEvent, TimeOutGivesTheCapturedBitsBackToPending) {
  std::atomic<int> done{0};
  uint32_t got = 0, later = 0;
  VosResult timedOut = 1, laterResult = 1;
  VosTaskId id = 0;
  ASSERT_EQ(startTask("timeout",
                      [&] {
                        timedOut = VOS_EvRead(0x3, &got, VOS_EV_WAIT, 50);
                        laterResult = VOS_EvRead(0x1, &later, 0, 0);
                        done.store(1);
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return stateOf(id).waitMode != 1; }));
  ASSERT_EQ(VOS_EvWrite(id, 0x1), VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 1; }));
  EXPECT_EQ(timedOut, VOS_ERR_TIMEOUT);
  EXPECT_EQ(got, 0x1u);
  EXPECT_EQ(laterResult, VOS_OK);
  EXPECT_EQ(later, 0x1u);
}

TEST_F(TaskEvent, ImmediateReadsMaskZeroAndEarlyBits) {
  std::atomic<int> done{0};
  struct Read {
    VosResult result;
    uint32_t events;
  } reads[6] = {};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("immediate",
                      [&] {
                        awaitStep();  // 0x1 was posted before this task read anything
                        reads[0].result = VOS_EvRead(0x3, &reads[0].events, 0, 0);           // partial, no wait
                        reads[1].result = VOS_EvRead(0x3, &reads[1].events, VOS_EV_ANY, 0);  // any, no wait
                        awaitStep();
                        reads[2].result = VOS_EvRead(0x8, &reads[2].events, VOS_EV_WAIT, 0);  // already there
                        reads[3].result = VOS_EvRead(0, &reads[3].events, 0, 0);  // takes everything
                        reads[4].result = VOS_EvRead(0x30, &reads[4].events, 0, 0);
                        reads[5].result = VOS_EvRead(0x1, nullptr, 0, 0);
                        done.store(1);
                      },
                      &id),
            VOS_OK);
  ASSERT_EQ(VOS_EvWrite(id, 0x1), VOS_OK);
  ASSERT_EQ(VOS_EvWrite(id, kStep), VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return stateOf(id).waitMode != 1; }));
  ASSERT_EQ(VOS_EvWrite(id, 0x8 | 0x10 | 0x20), VOS_OK);
  ASSERT_EQ(VOS_EvWrite(id, kStep), VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 1; }));
  EXPECT_EQ(reads[0].result, VOS_ERR_EVENT_NOWAIT);
  EXPECT_EQ(reads[0].events, 0x1u);  // the partial bits, left pending
  EXPECT_EQ(reads[1].result, VOS_OK);
  EXPECT_EQ(reads[1].events, 0x1u);
  EXPECT_EQ(reads[2].result, VOS_OK);
  EXPECT_EQ(reads[2].events, 0x8u);
  EXPECT_EQ(reads[3].result, VOS_OK);
  EXPECT_EQ(reads[3].events, 0x30u);
  EXPECT_EQ(reads[4].result, VOS_ERR_EVENT_NOWAIT);
  EXPECT_EQ(reads[4].events, 0u);
  EXPECT_EQ(reads[5].result, VOS_ERR_INVAL);
}

TEST_F(TaskEvent, AnyModeIgnoresBitsOutsideTheMask) {
  std::atomic<int> done{0};
  uint32_t got = 0, outside = 0;
  VosResult result = 1, outsideResult = 1;
  VosTaskId id = 0;
  ASSERT_EQ(startTask("anymode",
                      [&] {
                        result = VOS_EvRead(0x1, &got, VOS_EV_WAIT | VOS_EV_ANY, 40);
                        outsideResult = VOS_EvRead(0x2, &outside, 0, 0);
                        done.store(1);
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return stateOf(id).waitMode != 1; }));
  ASSERT_EQ(VOS_EvWrite(id, 0x2), VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 1; }));
  EXPECT_EQ(result, VOS_ERR_TIMEOUT);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(outsideResult, VOS_OK);
  EXPECT_EQ(outside, 0x2u);
}

TEST_F(TaskEvent, PostsAndReadsOutsideTasksAreRefused) {
  uint32_t events = 0;
  EXPECT_EQ(VOS_EvRead(0x1, &events, 0, 0), VOS_ERR_INVAL);  // the test thread is no task
  EXPECT_EQ(VOS_EvWrite(0, 0x1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_EvWrite(12345, 0x1), VOS_ERR_INVAL);
  VosTaskId id = 0;
  ASSERT_EQ(startTask("gone", [] {}, &id), VOS_OK);
  ASSERT_TRUE(allTasksEnded());
  EXPECT_EQ(VOS_EvWrite(id, 0x1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
}

namespace {
std::atomic<int> g_hookCalls{0};
std::atomic<VosResult> g_hookResult{0};
void readHook(uint32_t mask, uint32_t*, VosEventFlags flags, uint32_t, VosResult result) {
  if (mask == 0x5 && flags == 0) {
    g_hookCalls.fetch_add(1);
    g_hookResult.store(result);
  }
}
}  // namespace

TEST_F(TaskEvent, ReadNoticeSeesEveryReadAndItsResult) {
  ASSERT_EQ(VOS_EvReadHookSet(&readHook), VOS_OK);
  VosEvReadHook stored = nullptr;
  ASSERT_EQ(VOS_EvReadHookGet(&stored), VOS_OK);
  EXPECT_EQ(stored, &readHook);
  EXPECT_EQ(VOS_EvReadHookGet(nullptr), VOS_OK);
  uint32_t events = 0;
  EXPECT_EQ(VOS_EvRead(0x5, &events, 0, 0), VOS_ERR_INVAL);
  EXPECT_EQ(g_hookCalls.load(), 1);
  EXPECT_EQ(g_hookResult.load(), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_EvReadHookSet(nullptr), VOS_OK);
}
