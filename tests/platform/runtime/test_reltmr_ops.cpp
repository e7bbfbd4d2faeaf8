// Operations on single relative timers, driven by hand: nodes are armed as a creator arms
// them and time passes only through the kernel's tick operation or VOS_ReltmrTimePass.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "reltmr_fixture.h"
#include "vos_errno.h"
#include "vos_reltmr.h"
#include "vos_reltmrknl_testing.h"

namespace {

using namespace reltmr_test;

class RelTmOps : public RelTmFixture {};

// What a callback does while its timer fires (set by a test, cleared by the next).
std::function<void(VosRelTimer*)> g_whileFiring;
VosRelTimer* g_handle = nullptr;  // the owner's variable of the timer under test
void act(VosRelTimer* node) {
  record(node);
  if (g_whileFiring) g_whileFiring(node);
}

uint32_t remainOf(VosRelTimer** phTm) {
  uint32_t ticks = 0xDEAD;
  EXPECT_EQ(VOS_ReltmrRemainTimeGet(phTm, &ticks), VOS_OK);
  return ticks;
}

// Stop of an armed, a paused, a firing and a pausing timer: each answers 0, clears the
// owner's variable and the node ends up back in the pool, never fired again.
TEST_F(RelTmOps, StopClearsTheOwnersVariableInEveryStoppableState) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint8_t mode;
    std::function<void()> before;              // in the test thread, before the tick
    std::function<void(VosRelTimer*)> firing;  // inside the callback
  };
  const std::vector<Case> cases = {
      {"ticking", 1, VOS_RELTIMER_CBK, [] { EXPECT_EQ(VOS_ReltmrStop(&g_handle), VOS_OK); }, nullptr},
      {"paused", 1, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP,
       [] {
         ASSERT_EQ(VOS_ReltmrPause(&g_handle), VOS_OK);
         EXPECT_EQ(VOS_ReltmrStop(&g_handle), VOS_OK);
       },
       nullptr},
      {"firing, lock held", 1, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, nullptr,
       [](VosRelTimer*) { EXPECT_EQ(VOS_ReltmrStop(&g_handle), VOS_OK); }},
      {"firing, lock released", 2, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, nullptr,
       [](VosRelTimer*) { EXPECT_EQ(VOS_ReltmrStop(&g_handle), VOS_OK); }},
      {"pausing", 2, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, nullptr,
       [](VosRelTimer* node) {
         ASSERT_EQ(VOS_ReltmrPause(&g_handle), VOS_OK);
         EXPECT_EQ(node->state, VOS_RELTMR_PAUSEING);
         EXPECT_EQ(VOS_ReltmrStop(&g_handle), VOS_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fired.clear();
    g_whileFiring = c.firing;
    VosRelTimer* node = arm(1, 5, c.mode, c.kind, &act, &g_handle);
    if (c.before) c.before();
    EXPECT_EQ(g_handle, c.before ? nullptr : node);
    vosRelTmTickProc(5);
    EXPECT_EQ(g_handle, nullptr) << "the variable no longer names a pooled node";
    EXPECT_EQ(node->state, VOS_RELTMR_IDLE);
    vosRelTmTickProc(10);
    EXPECT_EQ(g_fired.size(), c.before ? 0u : 1u);
  }
  g_whileFiring = nullptr;
}

TEST_F(RelTmOps, StopRefusesNullAndStoppedTimersAndLeavesThemAlone) {
  EXPECT_EQ(VOS_ReltmrStop(nullptr), 22u);
  VosRelTimer* none = nullptr;
  EXPECT_EQ(VOS_ReltmrStop(&none), 22u);
  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(1, 5, VOS_RELTIMER_CBK, 1, &record, &variable);
  ASSERT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
  VosRelTimer* stale = node;  // a second variable still naming the released node
  VOS_ErrorNoSet(0);
  EXPECT_EQ(VOS_ReltmrStop(&stale), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(stale, node) << "a refused stop changes nothing";
  EXPECT_EQ(node->state, VOS_RELTMR_IDLE);
}

TEST_F(RelTmOps, PauseKeepsTheRemainderOfAOneShotAndThePeriodOfALoop) {
  VosRelTimer* oneShot = nullptr;
  VosRelTimer* loop = nullptr;
  arm(1, 100, VOS_RELTIMER_CBK, 1, &record, &oneShot);
  arm(2, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &record, &loop);
  vosRelTmTickProc(63);
  g_fired.clear();
  ASSERT_EQ(VOS_ReltmrPause(&oneShot), VOS_OK);
  ASSERT_EQ(VOS_ReltmrPause(&loop), VOS_OK);
  EXPECT_EQ(oneShot->state, VOS_RELTMR_PAUSED);
  EXPECT_EQ(oneShot->lengthTicks, 37u);
  EXPECT_EQ(oneShot->lengthMs, 370u);
  EXPECT_EQ(loop->lengthTicks, 10u);
  EXPECT_EQ(remainOf(&oneShot), 37u);
  EXPECT_EQ(VOS_ReltmrPause(&oneShot), 22u) << "a paused timer cannot pause again";
  vosRelTmTickProc(200);
  EXPECT_TRUE(g_fired.empty()) << "paused timers are off the wheel";
  ASSERT_EQ(VOS_ReltmrResume(&oneShot), VOS_OK);
  ASSERT_EQ(VOS_ReltmrResume(&loop), VOS_OK);
  EXPECT_EQ(VOS_ReltmrResume(&loop), 22u) << "a ticking timer cannot resume";
  EXPECT_EQ(remainOf(&oneShot), 37u);
  EXPECT_EQ(remainOf(&loop), 10u);
  const uint32_t resumed = vosRelTmTickGet();
  ticksOneByOne(37);
  ASSERT_EQ(firedTags(), (std::vector<uint32_t>{2, 2, 2, 1}));
  EXPECT_EQ(g_fired.back().tick - resumed, 37u);
  EXPECT_EQ(oneShot, nullptr);
  EXPECT_EQ(VOS_ReltmrStop(&loop), VOS_OK);
}

TEST_F(RelTmOps, PauseWhileFiring) {
  // A firing one-shot timer cannot pause; a firing loop timer ends its firing PAUSED.
  VosRelTimer* oneShot = nullptr;
  VosRelTimer* loop = nullptr;
  VosResult oneShotPause = 0;
  uint32_t remainWhileFiring = 0xDEAD;
  g_whileFiring = [&](VosRelTimer* node) {
    if (node == oneShot) {
      remainWhileFiring = remainOf(&oneShot);
      oneShotPause = VOS_ReltmrPause(&oneShot);
    } else {
      EXPECT_EQ(VOS_ReltmrPause(&loop), VOS_OK);
    }
  };
  arm(1, 4, VOS_RELTIMER_CBK, 1, &act, &oneShot);
  arm(2, 4, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &act, &loop);
  vosRelTmTickProc(4);
  g_whileFiring = nullptr;
  EXPECT_EQ(remainWhileFiring, 0u) << "a firing timer has no time left";
  EXPECT_EQ(oneShotPause, 22u);
  EXPECT_EQ(loop->state, VOS_RELTMR_PAUSED);
  EXPECT_EQ(remainOf(&loop), 4u);
  vosRelTmTickProc(20);
  EXPECT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(VOS_ReltmrStop(&loop), VOS_OK);
}

TEST_F(RelTmOps, ResizeAndRestartRearmFromNow) {
  VosRelTimer* resized = nullptr;
  VosRelTimer* restarted = nullptr;
  arm(1, 50, VOS_RELTIMER_CBK, 1, &record, &resized);
  arm(2, 10, VOS_RELTIMER_CBK, 1, &record, &restarted);
  vosRelTmTickProc(6);
  ASSERT_EQ(VOS_ReltmrResize(&resized, 25), VOS_OK);
  EXPECT_EQ(resized->lengthMs, 25u);
  EXPECT_EQ(remainOf(&resized), 2u) << "25 ms at 10 ms per tick";
  ASSERT_EQ(VOS_ReltmrRestart(&restarted), VOS_OK);
  EXPECT_EQ(remainOf(&restarted), 10u);
  const uint32_t now = vosRelTmTickGet();
  ticksOneByOne(10);
  ASSERT_EQ(firedTags(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(g_fired[0].tick - now, 2u);
  EXPECT_EQ(g_fired[1].tick - now, 10u);
}

TEST_F(RelTmOps, ResizeOfAPausedTimerTakesEffectAtResume) {
  VosRelTimer* variable = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &record, &variable);
  ASSERT_EQ(VOS_ReltmrPause(&variable), VOS_OK);
  ASSERT_EQ(VOS_ReltmrResize(&variable, 30), VOS_OK);
  EXPECT_EQ(variable->state, VOS_RELTMR_PAUSED);
  EXPECT_EQ(VOS_ReltmrRestart(&variable), 22u) << "a paused timer cannot restart";
  ASSERT_EQ(VOS_ReltmrResume(&variable), VOS_OK);
  EXPECT_EQ(remainOf(&variable), 3u);
  EXPECT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
}

TEST_F(RelTmOps, OperationsRefuseNullAndStoppedTimers) {
  VosRelTimer* none = nullptr;
  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(1, 5, VOS_RELTIMER_CBK, 1, &record, &variable);
  ASSERT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
  VosRelTimer* stopped = node;
  uint32_t ticks = 7;
  const std::vector<std::pair<const char*, std::function<VosResult(VosRelTimer**)>>> operations = {
      {"pause", [](VosRelTimer** p) { return VOS_ReltmrPause(p); }},
      {"resume", [](VosRelTimer** p) { return VOS_ReltmrResume(p); }},
      {"restart", [](VosRelTimer** p) { return VOS_ReltmrRestart(p); }},
      {"resize", [](VosRelTimer** p) { return VOS_ReltmrResize(p, 100); }},
      {"remaining time", [&](VosRelTimer** p) { return VOS_ReltmrRemainTimeGet(p, &ticks); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    for (VosRelTimer** phTm : {static_cast<VosRelTimer**>(nullptr), &none, &stopped}) {
      VOS_ErrorNoSet(0);
      EXPECT_EQ(operation(phTm), 22u);
      EXPECT_EQ(VOS_ErrorNoGet(), 22u);
    }
  }
  EXPECT_EQ(ticks, 7u);
  EXPECT_EQ(node->lengthMs, 50u) << "a refused resize leaves the length";
  EXPECT_EQ(node->state, VOS_RELTMR_IDLE);
  EXPECT_EQ(VOS_ReltmrRemainTimeGet(&stopped, nullptr), 22u);
}

TEST_F(RelTmOps, RemainingTimeOfATimerMissingFromItsBucket) {
  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(1, 5, VOS_RELTIMER_CBK, 1, &record, &variable);
  vosRelTmLock();
  vosRelTmRemove(node);  // still marked TICKING
  vosRelTmUnlock();
  uint32_t ticks = 7;
  VOS_ErrorNoSet(0);
  EXPECT_EQ(VOS_ReltmrRemainTimeGet(&variable, &ticks), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(ticks, 7u);
  EXPECT_EQ(VOS_ReltmrPause(&variable), 22u);
  vosRelTmLock();
  vosRelTmInsert(node);
  vosRelTmUnlock();
  EXPECT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
}

TEST_F(RelTmOps, StatusIsReadOnlyFromKnownNodes) {
  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(1, 5, VOS_RELTIMER_CBK, 1, &record, &variable);
  uint32_t status = 0;
  ASSERT_EQ(VOS_ReltmrStatusGet(node, &status), VOS_OK);
  EXPECT_EQ(status, VOS_RELTMR_TICKING);
  ASSERT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
  ASSERT_EQ(VOS_ReltmrStatusGet(node, &status), VOS_OK);
  EXPECT_EQ(status, VOS_RELTMR_IDLE);
  VosRelTimer foreign{};
  foreign.state = VOS_RELTMR_TICKING;
  status = 0;
  VOS_ErrorNoSet(0);
  EXPECT_EQ(VOS_ReltmrStatusGet(&foreign, &status), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(VOS_ReltmrStatusGet(reinterpret_cast<VosRelTimer*>(reinterpret_cast<char*>(node) + 8), &status), 22u)
      << "inside a node is no node";
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(VOS_ReltmrStatusGet(nullptr, &status), 22u);
  EXPECT_EQ(VOS_ReltmrStatusGet(node, nullptr), 22u);
}

TEST_F(RelTmOps, BaseInfoFillsAtMostTheCapacity) {
  ASSERT_EQ(VOS_ReltmrCountGet(), 0u) << "the suite starts with no timer in use";
  VosRelTimer* message = nullptr;
  VosRelTimer* callback = nullptr;
  VosRelTimer* node = arm(11, 5, VOS_RELTIMER_LOOP, 1, &record, &message);
  node->user[2] = 22;
  node->user[3] = 33;
  node = arm(44, 7, VOS_RELTIMER_CBK, 2, &record, &callback);
  node->user[1] = 55;
  node->user[2] = reinterpret_cast<uintptr_t>(&record);
  EXPECT_EQ(VOS_ReltmrCountGet(), 2u);

  VosReltmrBaseInfo info[4]{};
  uint32_t count = 0;
  EXPECT_EQ(VOS_ReltmrBaseInfoGet(&count, info), 22u) << "capacity 0";
  count = 4;
  EXPECT_EQ(VOS_ReltmrBaseInfoGet(&count, nullptr), 22u);
  EXPECT_EQ(VOS_ReltmrBaseInfoGet(nullptr, info), 22u);
  ASSERT_EQ(VOS_ReltmrBaseInfoGet(&count, info), VOS_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(info[0].ownerWord, &message);
  EXPECT_EQ(info[0].lengthMs, 50u);
  EXPECT_EQ(info[0].ownerHandle, g_owner);
  EXPECT_EQ(info[0].name, 11u);
  EXPECT_EQ(info[0].ucMode, VOS_RELTIMER_LOOP);
  EXPECT_EQ(info[0].state, VOS_RELTMR_TICKING);
  EXPECT_EQ(info[0].param1, 22u);
  EXPECT_EQ(info[0].param2, 33u);
  EXPECT_EQ(info[1].name, 44u);
  EXPECT_EQ(info[1].param1, 55u);
  EXPECT_EQ(info[1].param2, reinterpret_cast<uintptr_t>(&record));

  VosReltmrBaseInfo small[2]{};
  small[1].name = 0xC0FFEE;
  count = 1;
  ASSERT_EQ(VOS_ReltmrBaseInfoGet(&count, small), VOS_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(small[1].name, 0xC0FFEEu) << "never written beyond the capacity";
  EXPECT_EQ(VOS_ReltmrStop(&message), VOS_OK);
  EXPECT_EQ(VOS_ReltmrStop(&callback), VOS_OK);
  count = 4;
  ASSERT_EQ(VOS_ReltmrBaseInfoGet(&count, info), VOS_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(RelTmOps, TimePassRunsTheTickOperationAtOnce) {
  VosRelTimer* loop = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 2, &record, &loop);  // 100 ms
  const uint32_t start = vosRelTmTickGet();
  VOS_ReltmrTimePass(0);
  VOS_ReltmrTimePass(9);  // less than one tick
  EXPECT_EQ(vosRelTmTickGet(), start);
  VOS_ReltmrTimePass(1000);
  EXPECT_EQ(vosRelTmTickGet(), start + 100);
  EXPECT_EQ(g_fired.size(), 1u) << "a stalled loop timer fires once, not once per missed period";
  EXPECT_EQ(remainOf(&loop), 10u);
  EXPECT_EQ(VOS_ReltmrStop(&loop), VOS_OK);
}

TEST_F(RelTmOps, PauseAndResumeAcrossTheTickWrap) {
  ASSERT_EQ(vosRelTmTestingTickSet(0xFFFFFFFCu), VOS_OK);
  VosRelTimer* variable = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK, 1, &record, &variable);
  vosRelTmTickProc(6);  // the kernel tick wraps to 2
  EXPECT_EQ(vosRelTmTickGet(), 2u);
  EXPECT_EQ(remainOf(&variable), 4u);
  ASSERT_EQ(VOS_ReltmrPause(&variable), VOS_OK);
  EXPECT_EQ(variable->lengthTicks, 4u);
  ASSERT_EQ(VOS_ReltmrResume(&variable), VOS_OK);
  vosRelTmTickProc(3);
  EXPECT_TRUE(g_fired.empty());
  vosRelTmTickProc(1);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].tick, 6u);
}

TEST_F(RelTmOps, NullEntryPointsDoNothing) {
  EXPECT_EQ(vosRelTmKnlNull(), VOS_OK);
  EXPECT_EQ(vosReltmrDbgNull(), VOS_OK);
}

}  // namespace
