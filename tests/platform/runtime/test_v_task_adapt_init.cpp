// The adapter package's start: without memory it answers 12 and its hooks do nothing;
// once it starts, the tasks that already exist get their records.
#include "task_fixture.h"
#include "v_task_adapt.h"
#include "vos_task_internal.h"
#include "xkr_mem_testing.h"

using namespace task_test;

namespace {

bool hasRecord(VosTaskId id) {
  vos_task_internal::TaskLock guard;
  return TSK_AdaptTaskGet(id) != nullptr;
}

}  // namespace

TEST(AdaptTaskInit, EntersTheTasksMadeBeforeIt) {
  ASSERT_EQ(vosRescbinit(), VOS_OK);
  ASSERT_EQ(VOS_TaskInit(0), VOS_OK);
  VosTaskId early = 0;
  ASSERT_EQ(startTask("early", &waitForEnd, &early), VOS_OK);

  vosMemTestingFailAfter(2);  // the two hook nodes; not the records
  EXPECT_EQ(TSK_TaskInit(), VOS_ERR_NOMEM);
  vosMemTestingFailAfter(-1);
  VosTaskId during = 0;
  ASSERT_EQ(startTask("during", &waitForEnd, &during), VOS_OK);
  EXPECT_FALSE(hasRecord(early));
  EXPECT_FALSE(hasRecord(during)) << "without records the hooks do nothing";
  EXPECT_EQ(VOS_TaskRegSet(during, 0, 1), VOS_ERR_INVAL);

  ASSERT_EQ(TSK_TaskInit(), VOS_OK);
  EXPECT_TRUE(hasRecord(early));
  EXPECT_TRUE(hasRecord(during));
  EXPECT_EQ(VOS_GetTaskAdaptParam1(early), 75u);
  ASSERT_EQ(TSK_TaskInit(), VOS_OK) << "a second start changes nothing";
  ASSERT_EQ(VOS_TaskRegSet(early, 1, 9), VOS_OK);
  uint32_t value = 0;
  ASSERT_EQ(VOS_TaskRegGet(early, 1, &value), VOS_OK);
  EXPECT_EQ(value, 9u);

  ASSERT_EQ(VOS_EvWrite(early, kEndEvent), VOS_OK);
  ASSERT_EQ(VOS_EvWrite(during, kEndEvent), VOS_OK);
  EXPECT_TRUE(allTasksEnded());
  EXPECT_FALSE(hasRecord(early));
}
