// Shared by the relative-timer tests: the kernel brought up without the tick tasks, nodes
// made the way a creator makes them, and a record of every expiry with its kernel tick.
// Time is driven by hand, so every expiry runs in the test thread.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vos_handle.h"
#include "vos_reltmrknl.h"

namespace reltmr_test {

struct Fired {
  uint32_t tag;
  uint32_t tick;
};
inline std::vector<Fired> g_fired;
inline VosHandle g_owner = 0;

inline uint32_t tagOf(const VosRelTimer* node) {
  // Callback mode keeps its name in user word 0, message mode in word 1.
  return static_cast<uint32_t>(node->user[(node->ucMode & VOS_RELTIMER_CBK) != 0 ? 0 : 1]);
}
inline void record(VosRelTimer* node) { g_fired.push_back({tagOf(node), vosRelTmTickGet()}); }
inline void recordOther(VosRelTimer* node) { g_fired.push_back({tagOf(node) + 1000, vosRelTmTickGet()}); }

// A creator's work: a pool node filled, counted and armed under the kernel lock. The tag
// is the timer's name.
inline VosRelTimer* arm(uint32_t tag, uint32_t ticks, uint8_t mode = VOS_RELTIMER_CBK, uint32_t kind = 1,
                        VosRelTmrCallback callback = &record, VosRelTimer** ownerWord = nullptr) {
  vosRelTmLock();
  void* user = nullptr;
  EXPECT_EQ(VOS_RelTmrPoolAlloc(&user), VOS_OK);
  VosRelTimer* node = vosRelTmNodeOfUser(user);
  node->kind = kind;
  node->callback = callback;
  node->lengthTicks = ticks;
  node->lengthMs = ticks * 10;
  node->ucMode = mode;
  node->cycleBase = vosRelTmTickGet();
  node->cycleCount = 0;
  node->inQueue = 0;
  node->ownerWord = ownerWord;
  if (ownerWord != nullptr) *ownerWord = node;
  for (uintptr_t& word : node->user) word = 0;
  node->user[(mode & VOS_RELTIMER_CBK) != 0 ? 0 : 1] = tag;
  EXPECT_EQ(vosReltmrDbgHandleStatAdd(g_owner, node), VOS_OK);
  vosRelTmInsert(node);
  vosRelTmUnlock();
  return node;
}

inline void stop(VosRelTimer* node) {
  vosRelTmLock();
  EXPECT_EQ(vosRelImpTimerStop(node), VOS_OK);
  vosRelTmUnlock();
}

inline void ticksOneByOne(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) vosRelTmTickProc(1);
}

inline std::vector<uint32_t> firedTags() {
  std::vector<uint32_t> tags;
  for (const Fired& f : g_fired) tags.push_back(f.tag);
  return tags;
}

// The kernel once per process; each test must leave no timer armed.
class RelTmFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_owner != 0) return;  // the registry and the kernel live for the whole process
    ASSERT_EQ(vosHandleInit(), VOS_OK);
    ASSERT_EQ(VOS_HandleInitialize("reltm.test", &g_owner), VOS_OK);
    ASSERT_EQ(vosRelTmKnlInit(), VOS_OK);
  }
  void SetUp() override {
    g_fired.clear();
    vosRelTmLock();
    vosRelTmStatisticsGet(&before_);
    vosRelTmUnlock();
  }
  void TearDown() override {
    VosRelTmrStatistics after{};
    vosRelTmLock();
    vosRelTmStatisticsGet(&after);
    vosRelTmUnlock();
    EXPECT_EQ(after.inUse, before_.inUse) << "a test left a timer armed";
  }
  VosRelTmrStatistics before_{};
};

}  // namespace reltmr_test
