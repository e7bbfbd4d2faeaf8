// The adapter records beside the tasks: full names, registers and parameters, the limit of
// 100 records, and the registration of a running thread.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "task_fixture.h"
#include "v_task_adapt.h"
#include "vos_errno.h"
#include "vos_task_internal.h"

using namespace task_test;

namespace {

class AdaptTask : public ::testing::Test {
 protected:
  void SetUp() override {
    initTasks();
    vosStartedSet();
  }
  void TearDown() override {
    uint32_t count = 256;
    VosTaskId ids[256];
    if (VOS_TaskIdListGet(&count, ids) == VOS_OK) {
      for (uint32_t i = 0; i < count; ++i) (void)VOS_EvWrite(ids[i], kEndEvent);
    }
    EXPECT_TRUE(allTasksEnded());
  }
};

void waitingBody(uint32_t, uint32_t, uint32_t, uint32_t) { waitForEnd(); }

std::string fullNameOf(VosTaskId id) {
  vos_task_internal::TaskLock guard;
  VosAdaptTask* record = TSK_AdaptTaskGet(id);
  return record != nullptr ? record->fullName : "<no record>";
}

}  // namespace

TEST_F(AdaptTask, RecordFollowsTheTaskWithItsFullName) {
  VosTaskId id = 0;
  const std::string longName(60, 'N');
  ASSERT_EQ(VOS_TaskCreate("SESSIONKEEPER", 0, 0, 0, nullptr, &waitingBody, &id), VOS_OK);
  EXPECT_STREQ(VOS_TaskNameGet(id), "SESS");
  EXPECT_EQ(fullNameOf(id), "SESSIONKEEPER");
  EXPECT_EQ(VOS_GetTaskAdaptParam1(id), 75u);
  EXPECT_EQ(VOS_GetTaskAdaptParam2(id), 5u);

  VosTaskId other = 0;
  const uint32_t args[4] = {};
  ASSERT_EQ(VOS_CreateTaskEx("LONG", longName.c_str(), &other, &waitingBody, 0, 0, args, 0), VOS_OK);
  EXPECT_EQ(fullNameOf(other), std::string(51, 'N')) << "51 characters are kept";

  ASSERT_EQ(VOS_EvWrite(id, kEndEvent), VOS_OK);
  ASSERT_TRUE(waitUntil([id] { return TSK_TaskCbGet(id) == nullptr; }));
  EXPECT_EQ(fullNameOf(id), "<no record>") << "the delete hook drops the task";
  EXPECT_EQ(VOS_GetTaskAdaptParam1(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_GetTaskAdaptParam2(id), 0xFFFFFFFFu);
}

TEST_F(AdaptTask, RegistersZeroToSevenAndNothingElse) {
  VosTaskId id = 0;
  ASSERT_EQ(startTask("regs", &waitForEnd, &id), VOS_OK);
  for (uint32_t index = 0; index < VOS_TASK_REG_COUNT; ++index) {
    ASSERT_EQ(VOS_TaskRegSet(id, index, 0xA0 + index), VOS_OK) << index;
  }
  uint32_t value = 0;
  ASSERT_EQ(VOS_TaskRegGet(id, 7, &value), VOS_OK);
  EXPECT_EQ(value, 0xA7u);

  struct Refused {
    VosTaskId id;
    uint32_t index;
    bool nullOut;
  };
  const Refused refused[] = {
      {id, 8, false},      {id, 255, false},   {id, 256, false},  // 256 is no register 0
      {id, 0, true},       {9999, 0, false},   {0, 0, false},     // the test thread is no task
      {VOS_TASK_NONE, 0, false},
  };
  for (const Refused& r : refused) {
    value = 0x5555;
    VOS_ErrorNoSet(0);
    EXPECT_EQ(VOS_TaskRegGet(r.id, r.index, r.nullOut ? nullptr : &value), VOS_ERR_INVAL) << r.id << "/" << r.index;
    EXPECT_EQ(value, 0x5555u);
    EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
    if (!r.nullOut) {
      EXPECT_EQ(VOS_TaskRegSet(r.id, r.index, 1), VOS_ERR_INVAL) << r.id << "/" << r.index;
    }
  }
  for (uint32_t index = 0; index < VOS_TASK_REG_COUNT; ++index) {
    ASSERT_EQ(VOS_TaskRegGet(id, index, &value), VOS_OK);
    EXPECT_EQ(value, 0xA0 + index) << "a refused write changed register " << index;
  }
}

TEST_F(AdaptTask, TaskZeroIsTheCallingTask) {
  std::atomic<uint32_t> seen{0};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("self",
                      [&] {
                        uint32_t value = 0;
                        if (VOS_TaskRegSet(0, 2, 0x1234) == VOS_OK && VOS_TaskRegGet(0, 2, &value) == VOS_OK) {
                          seen.store(value);
                        }
                        waitForEnd();
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return seen.load() != 0; }));
  EXPECT_EQ(seen.load(), 0x1234u);
  uint32_t value = 0;
  ASSERT_EQ(VOS_TaskRegGet(id, 2, &value), VOS_OK);
  EXPECT_EQ(value, 0x1234u);
}

TEST_F(AdaptTask, RegistrationIsRefusedOnThisPlatform) {
  VosTaskId id = 0;
  EXPECT_EQ(VOS_TaskRegister("REGI", "registered", &id, &waitingBody, 0, 0, 0, GetCurrentThreadId()),
            VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskNumGet(), 0u);
}

TEST_F(AdaptTask, RegistrationCoreMakesTheRunningThreadATask) {
  const uint32_t self = GetCurrentThreadId();
  EXPECT_EQ(vosTaskRegister(nullptr, nullptr, &waitingBody, 0, 0, 0, self), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskRegister("REGI", nullptr, nullptr, 0, 0, 0, self), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskRegister("REGI", nullptr, &waitingBody, 256, 0, 0, self), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskNumGet(), 0u);

  VosTaskId id = 0;
  ASSERT_EQ(vosTaskRegister("REGI", &id, &waitingBody, 40, 0, 0, self), VOS_OK);
  EXPECT_EQ(VOS_TaskCurrentIdGet(), id);
  EXPECT_EQ(VOS_TaskAttrGet(id), 0u) << "state 0: only registered";
  EXPECT_EQ(VOS_TaskSysIdGet(id), uintptr_t{self}) << "the thread ID stands for the handle";
  if (id <= VOS_TASK_PCB_INITNUM) {
    EXPECT_EQ(fullNameOf(id), "") << "the create hook gave it a record";
  }
  EXPECT_EQ(vosTaskRegister("REG2", nullptr, &waitingBody, 0, 0, 0, self), VOS_ERR_INVAL) << "already a task";
  EXPECT_EQ(VOS_TaskNumGet(), 1u);

  // The thread ends its task itself; the thread goes on.
  EXPECT_EQ(VOS_TaskExit(), VOS_OK);
  EXPECT_EQ(VOS_TaskNumGet(), 0u);
  EXPECT_EQ(VOS_TaskCurrentIdGet(), VOS_TASK_NONE);
  EXPECT_EQ(fullNameOf(id), "<no record>");
}

// Last: in one process (the Windows leg) the tests after it would get IDs above 100.
TEST_F(AdaptTask, TasksAbove100HaveNoRecord) {
  EXPECT_EQ(VOS_GetMaxTaskNum(), 100u);
  VosTaskId low = 0, high = 0;
  for (int n = 0; n < 200 && high == 0; ++n) {
    VosTaskId id = 0;
    VOS_ErrorNoSet(0);
    ASSERT_EQ(startTask("many" + std::to_string(n), &waitForEnd, &id), VOS_OK);
    if (id > VOS_TASK_PCB_INITNUM) {
      high = id;
      EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL) << "the create hook reports the overflow";
    } else if (low == 0) {
      low = id;
    }
  }
  ASSERT_NE(high, 0u);
  ASSERT_NE(low, 0u);
  EXPECT_NE(TSK_TaskCbGet(high), nullptr) << "the task itself is made";
  EXPECT_EQ(fullNameOf(high), "<no record>");
  EXPECT_EQ(VOS_TaskRegSet(high, 0, 1), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetTaskAdaptParam1(high), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_TaskRegSet(low, 0, 1), VOS_OK);
}
