// A real start-up that succeeds: the word is set, a public task runs its body, and the
// tick tasks made before the adapter package have their records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "v_task.h"
#include "vos_start.h"
#include "vos_task.h"
#include "vos_task_internal.h"

namespace {

std::atomic<bool> g_bodyRan{false};
void body(uint32_t, uint32_t, uint32_t, uint32_t) { g_bodyRan = true; }

TEST(StartSuccess, StartsOnceAndRunsTaskBodies) {
  ASSERT_EQ(VOS_Start(), 0u);
  EXPECT_EQ(vosStartedGet(), 1u);
  EXPECT_EQ(VOS_Start(), 0u);
  VosTaskId id = 0;
  ASSERT_EQ(VOS_TaskCreate("body", 150, 0, 0, nullptr, &body, &id), VOS_OK);
  for (int i = 0; i < 500 && !g_bodyRan.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(g_bodyRan.load());
}

TEST(StartSuccess, TheTickTasksHaveAdapterRecords) {
  ASSERT_EQ(VOS_Start(), 0u);
  for (const char* name : {"VCLK", "TICK"}) {
    const VosTaskId id = VOS_TaskIdGet(name);
    vos_task_internal::TaskLock guard;
    EXPECT_NE(TSK_AdaptTaskGet(id), nullptr) << name << " was made before the adapter package started";
  }
}

}  // namespace
