// Calls made before the task module and the numbered semaphores are initialised answer
// their failure instead of touching tables that do not exist. Nothing in this program
// initialises either module.
#include <gtest/gtest.h>

#include "v_sm.h"
#include "vos_task.h"

TEST(TaskBeforeInit, CallsAnswer22) {
  const uint32_t args[4] = {};
  VosTaskId id = 0;
  EXPECT_EQ(vosTaskDirectCreate("x", &id, [](uint32_t, uint32_t, uint32_t, uint32_t) {}, 0, 0, 0, args),
            VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskDelete(1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_EvWrite(1, 1), VOS_ERR_INVAL);
  uint32_t events = 0;
  EXPECT_EQ(VOS_EvRead(1, &events, 0, 0), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskCurrentIdGet(), VOS_TASK_NONE);
  EXPECT_EQ(VOS_TaskIdGet("x"), VOS_TASK_NONE);
  EXPECT_EQ(VOS_TaskCreateHookReg([](uint32_t) {}), VOS_ERR_INVAL);
  uint32_t previous = 5;
  EXPECT_EQ(VOS_TaskPrioSet(1, 10, &previous), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskSuspend(0), VOS_ERR_INVAL);
}

TEST(VSmBeforeInit, CallsAnswer22) {
  VosSmId id = 0;
  EXPECT_EQ(VOS_SmCCreate("c", 0, 0, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmP(1, 1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_CheckSmId(1), 0u);
}
