// Task timers driven by hand: the kernel's tick function runs in the test thread (no
// VCLK or TICK task), so every expiry happens here and is asserted exactly. Message
// timers post to a real queue of a real task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "queue_fixture.h"
#include "task_fixture.h"
#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_reltmrknl.h"
#include "vos_timer.h"

namespace {

constexpr uint32_t kTickMs = 10;

struct Call {
  uint32_t argument;
  uint32_t tick;
};
std::vector<Call> g_calls;

void record(uint32_t argument) { g_calls.push_back({argument, vosRelTmTickGet()}); }

std::vector<uint32_t> calledArguments() {
  std::vector<uint32_t> arguments;
  for (const Call& c : g_calls) arguments.push_back(c.argument);
  return arguments;
}

void ticks(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) vosRelTmTickProc(1);
}

uint32_t createTimer(uint32_t ms, uint32_t flag, uint32_t argument = 0, VosTimerFunc function = &record,
                     VosTaskId task = 1, VosQueueId queue = 0) {
  uint32_t id = 0;
  EXPECT_EQ(VOS_Timer_Create(task, queue, ms, function, argument, &id, flag), VOS_OK);
  return id;
}

VosTimerStructInfo structOf(uint32_t id) {
  VosTimerStructInfo info{};
  EXPECT_EQ(VOS_Timer_GetStructFromID(id, &info), VOS_OK);
  return info;
}

uint32_t remainingMs(uint32_t id) {
  uint32_t ms = 0xDEADu;
  EXPECT_EQ(VOS_Timer_GetRemaintime(id, &ms), VOS_OK);
  return ms;
}

VosTimerStatInfo stats() {
  VosTimerStatInfo info{};
  EXPECT_EQ(VOS_Timer_GetTimerStatInfo(&info), VOS_OK);
  return info;
}

class TaskTimers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(vosHandleInit(), VOS_OK);
    queue_test::initQueues();
    ASSERT_EQ(vosRelTmKnlInit(), VOS_OK);
    ASSERT_EQ(XKR_TimerInit(), VOS_OK);
  }
  void SetUp() override {
    g_calls.clear();
    before_ = stats();
  }
  void TearDown() override { EXPECT_EQ(stats().inUse, before_.inUse) << "a test left a timer in use"; }
  VosTimerStatInfo before_{};
};

TEST_F(TaskTimers, StartUpSetsTheKernelHookAndIsDoneOnce) {
  EXPECT_EQ(XKR_TimerInit(), VOS_OK);
  const uint32_t capacity = stats().capacity;
  const uint32_t id = createTimer(20, 0, 5);
  EXPECT_EQ(XKR_TimerInit(), VOS_OK);
  EXPECT_EQ(stats().capacity, capacity);
  EXPECT_EQ(VOS_Timer_IsValid(id), 0u) << "a second start-up keeps the live timers";
  ticks(2);
  EXPECT_EQ(calledArguments(), std::vector<uint32_t>{5});
}

TEST_F(TaskTimers, CallbackTimersFireAtTheirTicksAndReArm) {
  const uint32_t start = vosRelTmTickGet();
  const uint32_t loop = createTimer(30, VOS_TIMER_LOOP, 1);
  const uint32_t oneShot = createTimer(50, 0, 2);
  EXPECT_EQ(stats().loopInUse, before_.loopInUse + 1);
  EXPECT_EQ(stats().oneShotInUse, before_.oneShotInUse + 1);
  ticks(9);
  ASSERT_EQ(g_calls.size(), 4u);
  const std::vector<std::pair<uint32_t, uint32_t>> expected{{1, 3}, {2, 5}, {1, 6}, {1, 9}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_calls[i].argument, expected[i].first) << i;
    EXPECT_EQ(g_calls[i].tick - start, expected[i].second) << i;
  }
  EXPECT_EQ(VOS_Timer_IsValid(oneShot), VOS_TIMER_INVALID) << "a fired one-shot timer is freed";
  EXPECT_EQ(VOS_Timer_Delete(oneShot), VOS_ERRNO_TIMER_DELETED);
  EXPECT_EQ(stats().oneShotInUse, before_.oneShotInUse);
  EXPECT_EQ(remainingMs(loop), 30u);
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_OK);
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_ERRNO_TIMER_DELETED) << "deleting twice";
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_TIMER_DELETED);
  ticks(10);
  EXPECT_EQ(g_calls.size(), 4u);
}

// The callback checks from another thread that no task-timer or kernel lock is held.
std::thread g_prober;
std::atomic<bool> g_probeDone{false};
bool g_probeDoneInCallback = false;
uint32_t g_probeTarget = 0;

void probeLocks(uint32_t) {
  g_probeDone = false;
  g_prober = std::thread([] {
    VosTimerInfo info{};
    (void)VOS_Timer_GetInfo(g_probeTarget, &info);  // takes both locks
    g_probeDone = true;
  });
  g_probeDoneInCallback = task_test::waitUntil([] { return g_probeDone.load(); }, 3000);
}

TEST_F(TaskTimers, CallbacksRunWithNeitherLockHeld) {
  g_probeTarget = createTimer(10, 0, 0, &probeLocks);
  ticks(1);
  if (g_prober.joinable()) g_prober.join();
  EXPECT_TRUE(g_probeDoneInCallback);
}

// A callback that deletes its own timer and creates two others.
uint32_t g_selfId = 0;
std::vector<uint32_t> g_createdInCallback;
void deleteSelfAndCreate(uint32_t argument) {
  record(argument);
  EXPECT_EQ(VOS_Timer_Delete(g_selfId), VOS_OK);
  g_createdInCallback.push_back(createTimer(20, 0, 10));
  g_createdInCallback.push_back(createTimer(30, 0, 11));
}

TEST_F(TaskTimers, CallbackMayDeleteItsOwnTimerAndCreateOthers) {
  for (const uint32_t flag : {0u, VOS_TIMER_LOOP}) {
    g_calls.clear();
    g_createdInCallback.clear();
    g_selfId = createTimer(10, flag, 1, &deleteSelfAndCreate);
    ticks(1);
    EXPECT_EQ(VOS_Timer_IsValid(g_selfId), VOS_TIMER_INVALID) << flag;
    EXPECT_EQ(VOS_Timer_Delete(g_selfId), VOS_ERRNO_TIMER_DELETED) << flag;
    ASSERT_EQ(g_createdInCallback.size(), 2u);
    for (const uint32_t id : g_createdInCallback) EXPECT_EQ(VOS_Timer_IsValid(id), 0u);
    ticks(3);
    EXPECT_EQ(calledArguments(), (std::vector<uint32_t>{1, 10, 11})) << flag;
    EXPECT_EQ(stats().inUse, before_.inUse) << flag;
  }
}

// The owner of message timers: a task that counts event 0x8000 until it is told to end.
// The count outlives every fixture, since the task may still be ending when one goes.
std::atomic<int> g_wakeups{0};

class MessageTimers : public TaskTimers {
 protected:
  void SetUp() override {
    TaskTimers::SetUp();
    g_wakeups = 0;
    ASSERT_EQ(task_test::startTask(
                  "TMRO",
                  [] {
                    for (;;) {
                      uint32_t events = 0;
                      (void)VOS_EvRead(VOS_TIMER_EVENT | task_test::kEndEvent, &events, VOS_EV_WAIT | VOS_EV_ANY, 0);
                      if ((events & VOS_TIMER_EVENT) != 0) ++g_wakeups;
                      if ((events & task_test::kEndEvent) != 0) return;
                    }
                  },
                  &task_),
              VOS_OK);
    ASSERT_EQ(VOS_QueCreate(queueName(), 8, 0, &queue_), VOS_OK);
  }
  void TearDown() override {
    (void)VOS_EvWrite(task_, task_test::kEndEvent);
    EXPECT_TRUE(task_test::allTasksEnded());
    if (VOS_QueIsValid(queue_) == 1) (void)VOS_QueDelete(queue_);
    TaskTimers::TearDown();
  }
  static const char* queueName() {
    static unsigned counter = 0;
    static char name[8];
    std::snprintf(name, sizeof(name), "M%03u", ++counter % 1000);
    return name;
  }
  uint32_t createMessageTimer(uint32_t ms, uint32_t flag, uint32_t argument = 0) {
    return createTimer(ms, flag, argument, &record, task_, queue_);
  }
  // The next message, or one with timer ID 0 when the queue is empty.
  VosTimerMsg take() {
    VosQueueMsg queued{};
    VosTimerMsg message{};
    if (VOS_QueRead(queue_, &queued, 0, 0) == VOS_OK) std::memcpy(&message, &queued, sizeof(message));
    return message;
  }
  uint32_t queued() {
    uint32_t count = 0;
    EXPECT_EQ(VOS_QueMsgNumGet(queue_, &count), VOS_OK);
    return count;
  }
  VosTaskId task_ = 0;
  VosQueueId queue_ = 0;
};

TEST_F(MessageTimers, OneShotPostsOneMessageAndWakesTheOwner) {
  const uint32_t id = createMessageTimer(20, 0, 0xA5A5);
  ticks(1);
  EXPECT_EQ(queued(), 0u);
  ticks(1);
  const VosTimerMsg message = take();
  EXPECT_EQ(message.reserved, 0u);
  EXPECT_EQ(message.timerId, id);
  EXPECT_EQ(message.function, &record);
  EXPECT_EQ(message.argument, 0xA5A5u);
  EXPECT_TRUE(task_test::waitUntil([] { return g_wakeups.load() == 1; }));
  EXPECT_EQ(VOS_Timer_IsValid(id), VOS_TIMER_INVALID);
  EXPECT_EQ(VOS_Timer_IsStoped(id), 0u) << "without the in-queue mode the timer keeps nothing";
  EXPECT_TRUE(g_calls.empty()) << "a message timer's function is the owner's to call";
}

TEST_F(MessageTimers, LoopCountsUnreadMessagesUntilAcknowledged) {
  const uint32_t id = createMessageTimer(10, VOS_TIMER_LOOP | VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE, 3);
  ticks(3);
  EXPECT_EQ(queued(), 3u);
  EXPECT_EQ(structOf(id).inQueue, 3u);
  EXPECT_EQ(structOf(id).state, VOS_RELTMR_TICKING) << "armed again before delivery";
  for (uint32_t left = 3; left > 0; --left) {
    EXPECT_EQ(take().timerId, id);
    EXPECT_EQ(VOS_Timer_IsStoped(id), 0u);
    EXPECT_EQ(structOf(id).inQueue, left - 1);
  }
  // Deleted with two messages still queued: the record waits for them.
  ticks(2);
  ASSERT_EQ(VOS_Timer_Delete(id), VOS_OK);
  EXPECT_EQ(structOf(id).state, VOS_RELTMR_DELETED);
  EXPECT_EQ(VOS_Timer_Delete(id), VOS_ERRNO_TIMER_DELETED);
  ticks(5);
  EXPECT_EQ(queued(), 2u) << "a deleted timer sends nothing more";
  EXPECT_EQ(take().timerId, id);
  EXPECT_EQ(VOS_Timer_IsStoped(id), 1u);
  EXPECT_EQ(structOf(id).state, VOS_RELTMR_DELETED);
  EXPECT_EQ(take().timerId, id);
  EXPECT_EQ(VOS_Timer_IsStoped(id), 1u);
  EXPECT_EQ(structOf(id).state, VOS_RELTMR_IDLE) << "the last message frees it";
  EXPECT_EQ(VOS_Timer_IsStoped(id), 1u);
}

TEST_F(MessageTimers, OneShotInQueueModeLivesUntilItsMessageIsTaken) {
  // Acknowledged while running out: freed by the acknowledgement.
  const uint32_t kept = createMessageTimer(10, VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE);
  ticks(1);
  EXPECT_EQ(structOf(kept).state, VOS_RELTMR_OUT);
  EXPECT_EQ(VOS_Timer_IsValid(kept), 0u);
  EXPECT_EQ(take().timerId, kept);
  EXPECT_EQ(VOS_Timer_IsStoped(kept), 0u);
  EXPECT_EQ(VOS_Timer_IsValid(kept), VOS_TIMER_INVALID);

  // Deleted after its message went out: DELETED, then freed by the owner's call.
  const uint32_t deleted = createMessageTimer(10, VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE);
  ticks(1);
  ASSERT_EQ(VOS_Timer_Delete(deleted), VOS_OK);
  EXPECT_EQ(structOf(deleted).state, VOS_RELTMR_DELETED);
  EXPECT_EQ(take().timerId, deleted);
  EXPECT_EQ(VOS_Timer_IsStoped(deleted), 1u);
  EXPECT_EQ(VOS_Timer_IsValid(deleted), VOS_TIMER_INVALID);
}

// A callback that runs while the next timers of its tick still wait for their expiry.
uint32_t g_waitingId = 0;
uint32_t g_stoppedAnswer = 0;
uint32_t g_validAfterAcknowledge = 0;
void deleteAndAcknowledgeWaiting(uint32_t argument) {
  record(argument);
  EXPECT_EQ(VOS_Timer_Delete(g_waitingId), VOS_OK);
  g_stoppedAnswer = VOS_Timer_IsStoped(g_waitingId);
  g_validAfterAcknowledge = VOS_Timer_IsValid(g_waitingId);
}

TEST_F(MessageTimers, AcknowledgingATimerThatAwaitsItsExpiryLeavesTheFreeToIt) {
  // One tick fires the callback first, then the loop timer (one message of it queued),
  // then a third timer.
  createTimer(20, 0, 1, &deleteAndAcknowledgeWaiting);
  g_waitingId = createMessageTimer(10, VOS_TIMER_LOOP | VOS_TIMER_ONE_TIMEOUT_MSG_IN_QUEUE);
  ticks(1);
  ASSERT_EQ(structOf(g_waitingId).inQueue, 1u);
  createTimer(10, 0, 3);
  ticks(1);
  EXPECT_EQ(g_stoppedAnswer, 1u);
  EXPECT_EQ(g_validAfterAcknowledge, 0u) << "still held by the kernel's expiry: not freed yet";
  EXPECT_EQ(calledArguments(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(VOS_Timer_IsValid(g_waitingId), VOS_TIMER_INVALID) << "its expiry freed it";
  EXPECT_EQ(queued(), 1u) << "a deleted timer sends nothing more";
  EXPECT_EQ(stats().inUse, before_.inUse);
  ticks(3);
  EXPECT_EQ(calledArguments(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(MessageTimers, FullQueueRetriesEverySecondAndAGoneQueueFreesTheTimer) {
  for (uint32_t i = 0; i < 8; ++i) {
    const VosQueueMsg filler{};
    ASSERT_EQ(VOS_QueWrite(queue_, &filler, 0, 0), VOS_OK);
  }
  const uint32_t loop = createMessageTimer(10, VOS_TIMER_LOOP);
  const uint32_t oneShot = createMessageTimer(10, 0, 9);
  ticks(1);
  EXPECT_EQ(structOf(loop).inQueue, 0u) << "the loop timer's message for this period is lost";
  EXPECT_EQ(structOf(oneShot).state, VOS_RELTMR_TICKING);
  EXPECT_EQ(structOf(oneShot).lengthMs, 1000u);
  EXPECT_EQ(remainingMs(oneShot), 1000u);
  ASSERT_EQ(VOS_Timer_Delete(loop), VOS_OK);
  for (uint32_t i = 0; i < 8; ++i) (void)take();
  ticks(99);
  EXPECT_EQ(queued(), 0u);
  ticks(1);
  EXPECT_EQ(take().argument, 9u);
  EXPECT_EQ(VOS_Timer_IsValid(oneShot), VOS_TIMER_INVALID);

  // The queue is deleted before the expiry: no endless retries, the timer is freed.
  const uint32_t orphan = createMessageTimer(10, 0);
  ASSERT_EQ(VOS_QueDelete(queue_), VOS_OK);
  ticks(1);
  EXPECT_EQ(VOS_Timer_IsValid(orphan), VOS_TIMER_INVALID);
}

TEST_F(MessageTimers, CreationChecksTheTaskAndTheQueue) {
  uint32_t id = 0;
  EXPECT_EQ(VOS_Timer_Create(task_, 4000, 10, &record, 0, &id, 0), 22u);
  EXPECT_EQ(VOS_Timer_Create(4000, queue_, 10, &record, 0, &id, 0), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  // The thread of this test is no task: task ID 0 cannot name the caller.
  EXPECT_EQ(VOS_Timer_Create(0, queue_, 10, &record, 0, &id, 0), 22u);
  EXPECT_EQ(VOS_Timer_Create(0, 0, 10, &record, 0, &id, 0), 22u);
  EXPECT_EQ(stats().inUse, before_.inUse);
}

TEST_F(MessageTimers, DeleteByTaskLeavesProtectedAndOtherTimers) {
  const uint32_t loop = createMessageTimer(10, VOS_TIMER_LOOP);
  const uint32_t protectedLoop = createMessageTimer(10, VOS_TIMER_LOOP);
  const uint32_t oneShot = createMessageTimer(50, 0);
  const uint32_t paused = createMessageTimer(50, VOS_TIMER_LOOP);
  const uint32_t otherTask = createTimer(50, 0, 0, &record, 77);
  ASSERT_EQ(VOS_Timer_DeleteFlagSet(protectedLoop, VOS_TIMER_DELETE_REFUSED), VOS_OK);
  ASSERT_EQ(VOS_Timer_Pause(paused), VOS_OK);
  VOS_Timer_DeleteByTask(task_);
  for (const uint32_t id : {loop, oneShot, paused}) EXPECT_EQ(VOS_Timer_IsValid(id), VOS_TIMER_INVALID) << id;
  EXPECT_EQ(VOS_Timer_IsValid(protectedLoop), 0u);
  EXPECT_EQ(VOS_Timer_IsValid(otherTask), 0u);
  EXPECT_EQ(VOS_Timer_Delete(protectedLoop), VOS_ERRNO_TIMER_UNDELETABLE);
  ASSERT_EQ(VOS_Timer_DeleteFlagSet(protectedLoop, VOS_TIMER_DELETE_ALLOWED), VOS_OK);
  EXPECT_EQ(VOS_Timer_Delete(protectedLoop), VOS_OK);
  EXPECT_EQ(VOS_Timer_Delete(otherTask), VOS_OK);
}

TEST_F(TaskTimers, DeleteFlagRefusesOnlyLiveLoopTimers) {
  const uint32_t loop = createTimer(10, VOS_TIMER_LOOP);
  const uint32_t oneShot = createTimer(10, 0);
  EXPECT_EQ(VOS_Timer_DeleteFlagSet(loop, 0x12), 22u);
  EXPECT_EQ(VOS_Timer_DeleteFlagSet(oneShot, VOS_TIMER_DELETE_REFUSED), 22u);
  ASSERT_EQ(VOS_Timer_DeleteFlagSet(loop, VOS_TIMER_DELETE_REFUSED), VOS_OK);
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_ERRNO_TIMER_UNDELETABLE);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_TIMER_UNDELETABLE);
  ticks(2);
  EXPECT_EQ(calledArguments(), (std::vector<uint32_t>{0, 0, 0})) << "the protected loop keeps running";
  ASSERT_EQ(VOS_Timer_DeleteFlagSet(loop, VOS_TIMER_DELETE_ALLOWED), VOS_OK);
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_OK);
  EXPECT_EQ(VOS_Timer_DeleteFlagSet(loop, VOS_TIMER_DELETE_REFUSED), 22u) << "deleted";
}

TEST_F(TaskTimers, PauseResumeAndResizeKeepTheRemainingTime) {
  const uint32_t start = vosRelTmTickGet();
  const uint32_t oneShot = createTimer(100, 0, 1);
  const uint32_t loop = createTimer(40, VOS_TIMER_LOOP, 2);
  ticks(4);
  EXPECT_EQ(remainingMs(oneShot), 60u);
  ASSERT_EQ(VOS_Timer_Pause(oneShot), VOS_OK);
  ASSERT_EQ(VOS_Timer_Pause(loop), VOS_OK);  // just fired: a whole period later on resume
  EXPECT_EQ(remainingMs(oneShot), 0u) << "a paused timer reports 0 ms";
  EXPECT_EQ(structOf(oneShot).lengthMs, 60u);
  EXPECT_EQ(VOS_Timer_Pause(oneShot), 22u);
  EXPECT_EQ(VOS_Timer_Resume(42), 22u);
  ticks(20);
  EXPECT_EQ(calledArguments(), std::vector<uint32_t>{2});
  ASSERT_EQ(VOS_Timer_Resume(oneShot), VOS_OK);
  ASSERT_EQ(VOS_Timer_Resume(loop), VOS_OK);
  EXPECT_EQ(VOS_Timer_Resume(loop), 22u) << "already running";
  ASSERT_EQ(VOS_Timer_Resize(loop, 30), VOS_OK);
  EXPECT_EQ(remainingMs(loop), 30u);
  ticks(6);
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[1].argument, 2u);
  EXPECT_EQ(g_calls[1].tick - start, 27u);
  EXPECT_EQ(g_calls[2].argument, 1u);
  EXPECT_EQ(g_calls[2].tick - start, 30u);
  EXPECT_EQ(g_calls[3].tick - start, 30u);
  EXPECT_EQ(VOS_Timer_Resize(oneShot, 10), 22u) << "fired and freed";
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_OK);
}

// A loop callback that pauses its own timer, or tries to pause a one-shot one.
uint32_t g_pauseTarget = 0;
VosResult g_pauseResult = 0;
void pauseTarget(uint32_t argument) {
  record(argument);
  g_pauseResult = VOS_Timer_Pause(g_pauseTarget);
}

TEST_F(TaskTimers, PauseDuringTheCallbackParksTheLoopTimer) {
  g_pauseTarget = createTimer(10, VOS_TIMER_LOOP, 1, &pauseTarget);
  ticks(1);
  EXPECT_EQ(g_pauseResult, VOS_OK);
  EXPECT_EQ(structOf(g_pauseTarget).state, VOS_RELTMR_PAUSED);
  ticks(5);
  EXPECT_EQ(g_calls.size(), 1u);
  ASSERT_EQ(VOS_Timer_Resume(g_pauseTarget), VOS_OK);
  ticks(1);
  EXPECT_EQ(g_calls.size(), 2u) << "the callback ran and paused it again";
  EXPECT_EQ(structOf(g_pauseTarget).state, VOS_RELTMR_PAUSED);
  EXPECT_EQ(VOS_Timer_Delete(g_pauseTarget), VOS_OK);

  g_pauseTarget = createTimer(10, 0, 2, &pauseTarget);
  ticks(1);
  EXPECT_EQ(g_pauseResult, 22u) << "a running-out one-shot timer cannot pause";
  EXPECT_EQ(VOS_Timer_IsValid(g_pauseTarget), VOS_TIMER_INVALID);
}

// The extended-delivery hook and the two call hooks.
struct HookCall {
  char kind;
  uint32_t timerId;
  uint32_t task;
  uint32_t argument;
};
std::vector<HookCall> g_hookCalls;
void onSend(uint32_t timerId, VosTaskId target, uint32_t argument, VosTimerFunc function) {
  EXPECT_EQ(function, &record);
  g_hookCalls.push_back({'x', timerId, target, argument});
}
void onBegin(uint32_t timerId, VosTaskId task, VosTimerFunc) { g_hookCalls.push_back({'b', timerId, task, 0}); }
void onEnd(uint32_t timerId, VosTaskId task, VosTimerFunc) { g_hookCalls.push_back({'e', timerId, task, 0}); }

class TimerHooks : public TaskTimers {
 protected:
  void SetUp() override {
    TaskTimers::SetUp();
    g_hookCalls.clear();
  }
  void TearDown() override {
    (void)VOS_TimerSendHookReg(nullptr);
    (void)VOS_TimerPreCallHookReg(nullptr);
    (void)VOS_TimerPostCallHookReg(nullptr);
    TaskTimers::TearDown();
  }
};

TEST_F(TimerHooks, ExtendedTimersGoToTheDeliveryHook) {
  (void)VOS_TimerSendHookReg(reinterpret_cast<VosHookFunc>(&onSend));
  uint32_t oneShot = 0;
  uint32_t loop = 0;
  ASSERT_EQ(VOS_Timer_Create_Ex(77, 20, &record, 5, &oneShot, 0), VOS_OK);
  ASSERT_EQ(VOS_Timer_Create_Ex(78, 10, &record, 6, &loop, VOS_TIMER_LOOP), VOS_OK);
  EXPECT_EQ(VOS_Timer_Create_Ex(77, 20, &record, 5, nullptr, 0), 22u);
  ticks(3);
  ASSERT_EQ(g_hookCalls.size(), 4u);
  // Tick 1 the loop; tick 2 the one-shot, then the loop armed again at tick 1; tick 3.
  EXPECT_EQ(g_hookCalls[0].timerId, loop);
  EXPECT_EQ(g_hookCalls[0].task, 78u);
  EXPECT_EQ(g_hookCalls[0].argument, 6u);
  EXPECT_EQ(g_hookCalls[1].timerId, oneShot);
  EXPECT_EQ(g_hookCalls[1].task, 77u);
  EXPECT_EQ(g_hookCalls[1].argument, 5u);
  EXPECT_EQ(g_hookCalls[2].timerId, loop);
  EXPECT_EQ(g_hookCalls[3].timerId, loop);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(VOS_Timer_IsValid(oneShot), VOS_TIMER_INVALID);
  EXPECT_EQ(structOf(loop).inQueue, 3u);
  EXPECT_EQ(VOS_Timer_Delete(loop), VOS_OK);

  // Without a target the extended creation makes a plain callback timer.
  ASSERT_EQ(VOS_Timer_Create_Ex(VOS_TIMER_NO_TARGET, 10, &record, 8, &oneShot, 0), VOS_OK);
  ticks(1);
  EXPECT_EQ(calledArguments(), std::vector<uint32_t>{8});
}

TEST_F(TimerHooks, CallHooksSurroundTheCallback) {
  (void)VOS_TimerPreCallHookReg(reinterpret_cast<VosHookFunc>(&onBegin));
  (void)VOS_TimerPostCallHookReg(reinterpret_cast<VosHookFunc>(&onEnd));
  const uint32_t id = createTimer(10, 0, 4, [](uint32_t argument) {
    g_hookCalls.push_back({'f', 0, 0, argument});
  }, 55);
  ticks(1);
  ASSERT_EQ(g_hookCalls.size(), 3u);
  EXPECT_EQ(g_hookCalls[0].kind, 'b');
  EXPECT_EQ(g_hookCalls[0].timerId, id);
  EXPECT_EQ(g_hookCalls[0].task, 55u);
  EXPECT_EQ(g_hookCalls[1].kind, 'f');
  EXPECT_EQ(g_hookCalls[1].argument, 4u);
  EXPECT_EQ(g_hookCalls[2].kind, 'e');
}

TEST_F(TaskTimers, UnknownIdsAndBadArgumentsAreRefused) {
  const uint32_t live = createTimer(1000, 0);
  const uint32_t stale = live + VOS_TIMER_GENERATION_STEP;  // same record, another generation
  VosTimerInfo info{};
  VosTimerStructInfo structInfo{};
  uint32_t word = 0;
  for (const uint32_t id : {0u, 0x100000u, 0x3FFFFu, 0xFFFFFFFFu, stale}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(VOS_Timer_Delete(id), 22u);
    EXPECT_EQ(VOS_Timer_Pause(id), 22u);
    EXPECT_EQ(VOS_Timer_Resume(id), 22u);
    EXPECT_EQ(VOS_Timer_Resize(id, 10), 22u);
    EXPECT_EQ(VOS_Timer_GetRemaintime(id, &word), 22u);
    EXPECT_EQ(VOS_Timer_GetInfo(id, &info), 22u);
    EXPECT_EQ(VOS_Timer_GetStructFromID(id, &structInfo), 22u);
    EXPECT_EQ(VOS_Timer_DeleteFlagSet(id, VOS_TIMER_DELETE_REFUSED), 22u);
    EXPECT_EQ(VOS_Timer_IsValid(id), VOS_TIMER_INVALID);
    EXPECT_EQ(VOS_Timer_IsStoped(id), 0u);
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  }
  uint32_t id = 0;
  EXPECT_EQ(VOS_Timer_Create(1, 0, 10, nullptr, 0, &id, 0), 22u);
  for (const uint32_t flag : {2u, 3u, 8u, 0x10u, 0x80000000u}) {
    EXPECT_EQ(VOS_Timer_Create(1, 0, 10, &record, 0, &id, flag), 22u) << flag;
  }
  EXPECT_EQ(VOS_Timer_Create(1, 0, 10, &record, 0, nullptr, 0), VOS_OK) << "the out pointer may be null";
  EXPECT_EQ(VOS_Timer_GetRemaintime(live, nullptr), 22u);
  EXPECT_EQ(VOS_Timer_GetInfo(live, nullptr), 22u);
  EXPECT_EQ(VOS_Timer_GetStructFromID(live, nullptr), 22u);
  EXPECT_EQ(VOS_Timer_GetRelID(1, nullptr), 22u);
  EXPECT_EQ(VOS_Timer_GetRelID(VOS_TIMER_INDEX_LIMIT, &word), 22u);
  EXPECT_EQ(VOS_Timer_GetTimerStatInfo(nullptr), VOS_ERRNO_TIMER_STAT_NULL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_TIMER_STAT_NULL);
  VOS_ErrorNoSet(0);
  EXPECT_EQ(VOS_Timer_GetRelID(VOS_TIMER_INDEX_LIMIT - 1, &word), 22u) << "a group not made yet";
  EXPECT_EQ(VOS_ErrorNoGet(), 0u) << "quietly";
  EXPECT_EQ(VOS_Timer_TimeStampGet(nullptr, &word), 1u);
  EXPECT_EQ(VOS_Timer_TimeStampGet(&word, nullptr), 1u);
  ticks(1);  // the timer made without an out pointer fires and frees itself
  EXPECT_EQ(VOS_Timer_Delete(live), VOS_OK);
}

TEST_F(TaskTimers, InformationRecordsAndTheRecordOfAnIndex) {
  const uint32_t id = createTimer(250, VOS_TIMER_LOOP, 12, &record, 33);
  VosTimerInfo info{};
  ASSERT_EQ(VOS_Timer_GetInfo(id, &info), VOS_OK);
  EXPECT_EQ(info.taskId, 33u);
  EXPECT_EQ(info.queueId, 0u);
  EXPECT_EQ(info.mode, VOS_TIMER_LOOP);
  EXPECT_EQ(info.state, VOS_RELTMR_TICKING);
  EXPECT_EQ(info.lengthMs, 250u);
  EXPECT_EQ(info.function, &record);
  EXPECT_EQ(info.argument, 12u);
  EXPECT_EQ(remainingMs(id), 250u);
  ticks(5);
  EXPECT_EQ(remainingMs(id), 250u - 5 * kTickMs);
  uint32_t slotId = 0;
  ASSERT_EQ(VOS_Timer_GetRelID(id & (VOS_TIMER_INDEX_LIMIT - 1), &slotId), VOS_OK);
  EXPECT_EQ(slotId, id);
  EXPECT_EQ(VOS_Timer_Delete(id), VOS_OK);
}

TEST_F(TaskTimers, TimeStampIsUtcPlusEightHours) {
  // 20:00 UTC on 1 January is 04:00 on 2 January in the stamp.
  const VosSysTime utc{2026, 1, 1, 20, 0, 0, 0, 0};
  uint32_t high = 0;
  uint32_t low = 0;
  ASSERT_EQ(vosTimerTimeStampOf(&utc, &high, &low), VOS_OK);
  EXPECT_EQ(uint64_t{high} << 32 | low, 1767326400000u);  // 2026-01-02 04:00:00.000

  ASSERT_EQ(VOS_Timer_TimeStampGet(&high, &low), VOS_OK);
  const int64_t stamp = static_cast<int64_t>(uint64_t{high} << 32 | low);
  const int64_t nowPlusEight =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      8 * 3600 * 1000;
  EXPECT_LT(std::llabs(stamp - nowPlusEight), 10000);
}

}  // namespace
