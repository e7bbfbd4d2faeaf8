// Relative-timer kernel driven by hand: the tick operation is called from the test
// thread (no VCLK or TICK task), so every expiry runs here and is asserted exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_reltmrknl.h"
#include "vos_reltmrknl_testing.h"
#include "xkr_mem_testing.h"
#include "reltmr_fixture.h"

namespace {

using namespace reltmr_test;

class RelTmKernel : public RelTmFixture {};

TEST_F(RelTmKernel, StartUpInstallsTheTickPassAndIsIdempotent) {
  EXPECT_EQ(vosRelTmKnlInit(), VOS_OK);
  EXPECT_EQ(g_vosVclkTickHook.load(), reinterpret_cast<VosHookFunc>(&vosRelTmUpdateTickPass));
  EXPECT_GE(vosRelTmFreeCountGet(), VOS_RELTM_POOL_SIZE);
}

TEST_F(RelTmKernel, OneTurnIsShortAndOneMoreTickIsLong) {
  VosRelTimer* oneTurn = arm(1, 1024);
  VosRelTimer* longer = arm(2, 1025);
  EXPECT_EQ(oneTurn->listSelector, 0u);
  EXPECT_EQ(longer->listSelector, 1u);
  EXPECT_EQ(longer->expiryCode >> VOS_RELTM_WHEEL_BITS, 1u);
  uint32_t remain = 0;
  ASSERT_EQ(vosRelTmRemainTicksGet(oneTurn, &remain), VOS_OK);
  EXPECT_EQ(remain, 1024u);
  ASSERT_EQ(vosRelTmRemainTicksGet(longer, &remain), VOS_OK);
  EXPECT_EQ(remain, 1025u);
  const uint32_t start = vosRelTmTickGet();
  ticksOneByOne(1023);
  EXPECT_TRUE(g_fired.empty());
  ticksOneByOne(2);
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[0].tag, 1u);
  EXPECT_EQ(g_fired[0].tick - start, 1024u);
  EXPECT_EQ(g_fired[1].tag, 2u);
  EXPECT_EQ(g_fired[1].tick - start, 1025u);
}

TEST_F(RelTmKernel, ZeroLengthFiresAtTheNextTick) {
  arm(7, 0);
  vosRelTmTickProc(1);
  EXPECT_EQ(firedTags(), std::vector<uint32_t>{7});
}

// Long timers of one bucket: due ticks 1024 apart share it.
TEST_F(RelTmKernel, EqualLongExpiriesFireInTheirListOrder) {
  arm(1, 2000);
  arm(2, 2000);  // equal to the first: goes before it
  arm(3, 2000 + 1024);
  arm(4, 2000 + 1024);  // above the first and equal to the last: goes after it
  arm(5, 2000 + 2048);
  arm(6, 2000 + 1024);  // in the middle: before the equal ones
  ticksOneByOne(2000 + 2048);
  EXPECT_EQ(firedTags(), (std::vector<uint32_t>{2, 1, 6, 3, 4, 5}));
  for (const Fired& f : g_fired) EXPECT_EQ((f.tick - g_fired[0].tick) % 1024, 0u);
}

// Many long timers of one bucket armed in a scrambled order, ties included: the list keeps
// the order of the insertion rule whichever end the insertion walks from.
TEST_F(RelTmKernel, LongListOrderFollowsTheInsertionRule) {
  struct Expected {
    uint32_t distance;
    uint32_t tag;
  };
  std::vector<Expected> model;
  const uint32_t start = vosRelTmTickGet();
  uint32_t seed = 12345;
  for (uint32_t tag = 0; tag < 300; ++tag) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t distance = 1500 + 1024 * ((seed >> 16) % 16);  // one bucket, 16 turns
    arm(tag, distance);
    if (model.empty() || distance <= model.front().distance) {
      model.insert(model.begin(), {distance, tag});
    } else if (distance >= model.back().distance) {
      model.push_back({distance, tag});
    } else {
      auto at = model.begin();
      while (at->distance < distance) ++at;
      model.insert(at, {distance, tag});
    }
  }
  ticksOneByOne(1500 + 1024 * 15);
  ASSERT_EQ(g_fired.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(g_fired[i].tag, model[i].tag) << "at " << i;
    EXPECT_EQ(g_fired[i].tick - start, model[i].distance) << "at " << i;
  }
}

// Long timers of one bucket armed, stopped and ticked through in a scrambled mix: the list
// keeps the insertion rule's order while nodes leave it in the middle and at its visits.
// `turnsOf` picks each new timer's whole turns beyond the bucket's next long visit.
template <typename TurnsOf>
void checkLongListOrderAcrossStopsAndVisits(TurnsOf turnsOf) {
  struct Live {
    uint32_t due;
    uint32_t tag;
    VosRelTimer* node;
  };
  std::vector<Live> model;
  std::vector<Fired> wanted;
  const uint32_t bucket = 700;
  uint32_t seed = 777;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (uint32_t tag = 0; tag < 3000; ++tag) {
    const uint32_t action = next(20);
    const uint32_t now = vosRelTmTickGet();
    if (action < 12) {
      const uint32_t first = now + 1025 + ((bucket - (now + 1025)) & 1023);  // the bucket's next long visit
      const uint32_t due = first + 1024 * turnsOf(next);
      VosRelTimer* node = arm(tag, due - now);
      auto at = model.begin();
      if (model.empty() || due <= model.front().due) {
        at = model.begin();
      } else if (due >= model.back().due) {
        at = model.end();
      } else {
        while (at->due < due) ++at;
      }
      model.insert(at, {due, tag, node});
    } else if (action < 17) {
      if (model.empty()) continue;
      const size_t victim = next(static_cast<uint32_t>(model.size()));
      stop(model[victim].node);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(victim));
    } else {
      const uint32_t ticks = 1 + next(1500);
      while (!model.empty() && model.front().due - now <= ticks) {
        wanted.push_back({model.front().tag, model.front().due});
        model.erase(model.begin());
      }
      ticksOneByOne(ticks);
    }
  }
  for (const Live& live : model) stop(live.node);
  ASSERT_EQ(g_fired.size(), wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(g_fired[i].tag, wanted[i].tag) << "at " << i;
    EXPECT_EQ(g_fired[i].tick, wanted[i].tick) << "at " << i;
  }
}

TEST_F(RelTmKernel, LongListOrderHoldsAcrossStopsAndVisits) {
  checkLongListOrderAcrossStopsAndVisits([](auto& next) { return next(24); });
}

// The same with the expiries bunched in a few turns near the list's front and a sparse tail
// behind them, so places that look near an end by their codes lie many nodes into the list.
TEST_F(RelTmKernel, LongListOrderHoldsWhenExpiriesBunch) {
  checkLongListOrderAcrossStopsAndVisits([](auto& next) { return next(4) != 0 ? 2 + next(3) : next(60); });
}

TEST_F(RelTmKernel, SeveralTicksInOneCallFireInDueOrder) {
  arm(10, 1024 + 3);  // long, due with tag 3 after the first 1024 ticks
  ticksOneByOne(1024);
  const uint32_t start = vosRelTmTickGet();
  for (uint32_t due : {5u, 3u, 1u, 4u, 2u}) arm(due, due);
  vosRelTmTickProc(5);
  EXPECT_EQ(firedTags(), (std::vector<uint32_t>{1, 2, 3, 10, 4, 5}));
  for (const Fired& f : g_fired) EXPECT_EQ(f.tick, start + 5) << "all fire after the last visit";
}

TEST_F(RelTmKernel, LoopRearmsFromTheProcessingTickAfterALongStall) {
  VosRelTimer* loop = arm(1, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP);
  vosRelTmTickProc(100);
  EXPECT_EQ(g_fired.size(), 1u);
  vosRelTmTickProc(9);
  EXPECT_EQ(g_fired.size(), 1u);
  vosRelTmTickProc(1);
  EXPECT_EQ(g_fired.size(), 2u);
  stop(loop);
}

TEST_F(RelTmKernel, CycleModesCatchUpOnMissedPeriods) {
  const uint32_t base = vosRelTmTickGet();
  VosRelTimer* compensate = arm(1, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP | VOS_RELTIMER_CYCLE_COMPENSATE);
  VosRelTimer* recorded = arm(2, 10, VOS_RELTIMER_LOOP | VOS_RELTIMER_CYCLE_RECORD, 2);
  vosRelTmTickProc(10 + 35);  // 3.5 periods late
  EXPECT_EQ(firedTags(), (std::vector<uint32_t>{1, 1, 1, 1, 2}));
  EXPECT_EQ(recorded->cycleCount, 3u);
  for (VosRelTimer* node : {compensate, recorded}) {
    uint32_t remain = 0;
    ASSERT_EQ(vosRelTmRemainTicksGet(node, &remain), VOS_OK);
    EXPECT_EQ(vosRelTmTickGet() + remain, base + 50) << "next due at the first period boundary";
  }
  stop(compensate);
  stop(recorded);
}

TEST_F(RelTmKernel, PastPeriodBoundaryFiresAtTheNextTick) {
  VosRelTimer* node = arm(1, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP | VOS_RELTIMER_CYCLE_RECORD);
  vosRelTmLock();
  vosRelTmRemove(node);
  node->state = VOS_RELTMR_PAUSED;
  vosRelTmUnlock();
  vosRelTmTickProc(40);
  vosRelTmLock();
  vosRelTmInsert(node);
  vosRelTmUnlock();
  vosRelTmTickProc(1);
  EXPECT_EQ(g_fired.size(), 1u);
  stop(node);
}

TEST_F(RelTmKernel, KernelTickWrapsAt2To32) {
  ASSERT_EQ(vosRelTmTestingTickSet(0xFFFFFFFEu), VOS_OK);
  arm(1, 5);
  arm(2, 2000);
  VosRelTimer* cycle = arm(3, 4, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP | VOS_RELTIMER_CYCLE_COMPENSATE);
  ticksOneByOne(5);
  EXPECT_EQ(firedTags(), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(g_fired[1].tick, 3u);
  ticksOneByOne(2000 - 5);
  ASSERT_EQ(g_fired.back().tag, 2u);
  EXPECT_EQ(g_fired.back().tick, 2000u - 2);
  size_t cycleCalls = 0;
  for (const Fired& f : g_fired) cycleCalls += f.tag == 3 ? 1 : 0;
  EXPECT_EQ(cycleCalls, 500u);
  stop(cycle);
}

TEST_F(RelTmKernel, StopByStateAndRelease) {
  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(1, 50, VOS_RELTIMER_CBK, 1, &record, &variable);
  VosRelTmrStatistics stats{};
  vosRelTmStatisticsGet(&stats);
  EXPECT_EQ(stats.inUse, before_.inUse + 1);
  vosRelTmLock();
  EXPECT_EQ(vosRelImpTimerStop(nullptr), 22u);
  EXPECT_EQ(vosRelImpTimerStop(node), VOS_OK);
  EXPECT_EQ(node->state, VOS_RELTMR_IDLE);
  EXPECT_EQ(variable, nullptr) << "release clears the owner's variable";
  EXPECT_EQ(vosRelImpTimerStop(node), 22u) << "an idle node cannot stop";
  vosRelTmUnlock();
  vosRelTmTickProc(60);
  EXPECT_TRUE(g_fired.empty());
  vosRelTmStatisticsGet(&stats);
  EXPECT_EQ(stats.totalStops, before_.totalStops + 1);
}

// A kind-2 callback that stops its own loop timer, and another node of the same list.
VosRelTimer* g_victim = nullptr;
VosRelTimer* g_ownerVariable = nullptr;
void stopSelfAndVictim(VosRelTimer* node) {
  record(node);
  stop(node);
  if (g_victim != nullptr) stop(g_victim);
  g_ownerVariable = reinterpret_cast<VosRelTimer*>(0x1);  // the stopper's variable, reused
}

TEST_F(RelTmKernel, UnlockedKindStopDuringItsCallback) {
  VosRelTimer* loop = arm(1, 3, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 2, &stopSelfAndVictim, &g_ownerVariable);
  g_victim = arm(2, 3, VOS_RELTIMER_NOLOOP, 2, &recordOther);  // message mode, own callback
  vosRelTmTickProc(3);
  EXPECT_EQ(firedTags(), std::vector<uint32_t>{1}) << "the victim stopped while waiting is not called";
  EXPECT_EQ(loop->state, VOS_RELTMR_IDLE);
  EXPECT_EQ(g_victim->state, VOS_RELTMR_IDLE);
  EXPECT_EQ(g_ownerVariable, reinterpret_cast<VosRelTimer*>(0x1)) << "not touched after the stop";
  g_victim = nullptr;
}

TEST_F(RelTmKernel, UnlockedMessageNodesCallTheirOwnCallbacks) {
  arm(1, 2, VOS_RELTIMER_NOLOOP, 2, &record);
  arm(2, 2, VOS_RELTIMER_NOLOOP, 2, &recordOther);
  vosRelTmTickProc(2);
  EXPECT_EQ(firedTags(), (std::vector<uint32_t>{1, 1002}));
}

TEST_F(RelTmKernel, PendingTicksDelayNewTimersAndLeaveTheRemainingTime) {
  vosRelTmUpdateTickPass(3);
  EXPECT_EQ(vosRelTmPendingGet(), 3u);
  VosRelTimer* node = arm(1, 10);
  uint32_t remain = 0;
  ASSERT_EQ(vosRelTmRemainTicksGet(node, &remain), VOS_OK);
  EXPECT_EQ(remain, 10u);
  vosRelTmTickProc(3);  // the counted ticks arrive
  EXPECT_EQ(vosRelTmPendingGet(), 0u);
  vosRelTmTickProc(9);
  EXPECT_TRUE(g_fired.empty());
  vosRelTmTickProc(1);
  EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(RelTmKernel, PoolFreeRefusesForeignAndFreeNodes) {
  vosRelTmLock();
  uintptr_t outside[8] = {};
  EXPECT_EQ(VOS_RelTmrPoolFree(0, outside), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  void* user = nullptr;
  ASSERT_EQ(VOS_RelTmrPoolAlloc(&user), VOS_OK);
  EXPECT_EQ(VOS_RelTmrPoolFree(1, user), 22u) << "a pool node is not heap memory";
  EXPECT_EQ(VOS_RelTmrPoolFree(0, static_cast<char*>(user) + 1), 22u);
  EXPECT_EQ(VOS_RelTmrPoolFree(0, user), VOS_OK);
  EXPECT_EQ(VOS_RelTmrPoolFree(0, user), 22u) << "already free";
  vosRelTmUnlock();
}

TEST_F(RelTmKernel, TakingTheLastFreeNodeGrowsThePool) {
  vosRelTmLock();
  std::vector<void*> taken;
  while (vosRelTmFreeCountGet() > 1) {
    void* user = nullptr;
    ASSERT_EQ(VOS_RelTmrPoolAlloc(&user), VOS_OK);
    taken.push_back(user);
  }
  void* user = nullptr;
  vosMemTestingFailAfter(0);
  EXPECT_EQ(VOS_RelTmrPoolAlloc(&user), 12u);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(vosRelTmFreeCountGet(), 1u) << "the last node stays free";
  ASSERT_EQ(VOS_RelTmrPoolAlloc(&user), VOS_OK);
  taken.push_back(user);
  EXPECT_EQ(vosRelTmFreeCountGet(), VOS_RELTM_POOL_GROWTH);
  EXPECT_EQ(vosRelTmIsPoolNode(vosRelTmNodeOfUser(user)), 1u);
  for (void* each : taken) EXPECT_EQ(VOS_RelTmrPoolFree(0, each), VOS_OK);
  vosRelTmUnlock();
}

TEST_F(RelTmKernel, HandleListCountsTheOwnersTimers) {
  VosRelTimer* a = arm(1, 100);
  VosRelTimer* b = arm(2, 100, VOS_RELTIMER_NOLOOP);
  uintptr_t* slot = nullptr;
  ASSERT_EQ(VOS_HandleDataGet(g_owner, vosRelTmHandleModuleGet(), &slot), VOS_OK);
  auto* stat = reinterpret_cast<VosReltmrHandleStat*>(*slot);
  ASSERT_NE(stat, nullptr);
  const uint32_t current = stat->currentCount;
  const uint32_t callbacks = stat->callbackCount;
  stop(a);
  EXPECT_EQ(stat->currentCount, current - 1);
  EXPECT_EQ(stat->callbackCount, callbacks - 1);
  stop(b);
  EXPECT_EQ(stat->callbackCount, callbacks - 1);
  EXPECT_EQ(stat->next == nullptr, stat->currentCount == 0);
}


// Arms that alternate between two owners count on each owner's own record, and the
// release of a timer whose owner has ended still counts the stop and answers 22.
TEST_F(RelTmKernel, StatisticsFollowEachOwnerUntilItEnds) {
  VosHandle other = 0;
  ASSERT_EQ(VOS_HandleInitialize("reltm.other", &other), VOS_OK);
  const VosHandle kept = g_owner;
  VosRelTimer* mine = arm(1, 100);
  g_owner = other;
  VosRelTimer* theirs = arm(2, 100);
  g_owner = kept;
  VosRelTimer* mineToo = arm(3, 100);
  auto statOf = [](VosHandle handle) {
    VosReltmrHandleStat* stat = nullptr;
    EXPECT_EQ(vosRelTmHandleStatGet(handle, &stat), VOS_OK);
    return stat;
  };
  VosReltmrHandleStat* myStat = statOf(kept);
  VosReltmrHandleStat* theirStat = statOf(other);
  ASSERT_NE(myStat, nullptr);
  ASSERT_NE(theirStat, nullptr);
  EXPECT_EQ(theirStat->currentCount, 1u);
  EXPECT_EQ(theirStat->next, theirs);
  const uint32_t myCount = myStat->currentCount;
  stop(mine);
  stop(mineToo);
  EXPECT_EQ(myStat->currentCount, myCount - 2);

  ASSERT_EQ(VOS_HandleFinalize(other), VOS_OK);
  VosRelTmrStatistics stats{};
  vosRelTmStatisticsGet(&stats);
  VOS_ErrorNoSet(0);
  stop(theirs);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u) << "the ended owner's record is not found";
  VosRelTmrStatistics after{};
  vosRelTmStatisticsGet(&after);
  EXPECT_EQ(after.totalStops, stats.totalStops + 1);
  EXPECT_EQ(theirs->allNext, nullptr) << "unlinked from the all-timers list all the same";
}

}  // namespace
