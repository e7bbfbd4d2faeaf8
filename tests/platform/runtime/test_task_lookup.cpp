// Task lookups and control: by name, thread ID and handle; lists and snapshots; rename;
// priority; suspension, resumption and deletion of another task (refused by the host's
// stand-in, done by Win32); join and restart refused with their texts.
#include <windows.h>

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "task_fixture.h"
#include "vos_errno.h"
#include "xkr_mem.h"

using namespace task_test;

namespace {

class TaskLookup : public ::testing::Test {
 protected:
  void SetUp() override { initTasks(); }
  void TearDown() override {
    uint32_t count = 64;
    VosTaskId ids[64];
    if (VOS_TaskIdListGet(&count, ids) == VOS_OK) {
      for (uint32_t i = 0; i < count; ++i) (void)VOS_EvWrite(ids[i], kEndEvent);
    }
    EXPECT_TRUE(allTasksEnded());
  }

  // A task that records its own thread ID, then waits for the end event.
  VosTaskId waitingTask(const std::string& name, uint32_t priority = 100) {
    VosTaskId id = 0;
    std::atomic<uint32_t>* thread = &threads_[name];
    EXPECT_EQ(startTask(name,
                        [thread] {
                          thread->store(GetCurrentThreadId());
                          waitForEnd();
                        },
                        &id, priority),
              VOS_OK);
    EXPECT_TRUE(waitUntil([thread] { return thread->load() != 0; }));
    return id;
  }
  uint32_t threadOf(const std::string& name) { return threads_[name].load(); }

 private:
  std::map<std::string, std::atomic<uint32_t>> threads_;
};

}  // namespace

TEST_F(TaskLookup, FindsTasksByNameThreadAndHandle) {
  const VosTaskId a = waitingTask("alpha");
  const VosTaskId b = waitingTask("beta");
  EXPECT_EQ(VOS_TaskIdGet("alpha"), a);
  EXPECT_EQ(VOS_GetTaskIdByName("beta"), b);
  EXPECT_EQ(VOS_TaskIdGet("gamma"), VOS_TASK_NONE);
  EXPECT_EQ(VOS_TaskIdGet(nullptr), VOS_TASK_NONE);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskIdGetByThreadId(threadOf("beta")), b);
  EXPECT_EQ(VOS_TaskIdGetByThreadId(GetCurrentThreadId()), VOS_TASK_NONE);
  const uintptr_t handle = VOS_TaskOsalIdGet(a);
  EXPECT_EQ(VOS_TaskSysIdGet(a), handle);
  EXPECT_EQ(VOS_GetSysTaskId(a), handle);
  EXPECT_EQ(VOS_TaskIdGetByOsId(handle), a);
  EXPECT_EQ(vosTaskIdByHandleGet(handle), a);
  EXPECT_EQ(VOS_TaskHandleGetByThreadId(threadOf("alpha")), handle);
  EXPECT_EQ(VOS_TaskHandleGetByThreadId(GetCurrentThreadId()), OSAL_NO_TASK);
  EXPECT_EQ(vosTaskOsalHandleGet(b), threadOf("beta"));
  EXPECT_EQ(VOS_TaskOsalIdGet(999), OSAL_NO_TASK);
  EXPECT_EQ(vosTaskOsalHandleGet(999), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_CheckTaskId(0), 0u);
  EXPECT_EQ(VOS_CheckTaskId(a), 1u);
  EXPECT_EQ(VOS_TaskUsrIdGet(a), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_TaskUsrIdGet(999), 0u);
  EXPECT_EQ(VOS_TaskAttrGet(a), 1u);
  EXPECT_EQ(VOS_TaskAttrGet(999), 0u);
  EXPECT_NE(VOS_TaskStatusGet(a), 0u);
  EXPECT_EQ(VOS_TaskStatusGet(999), 0xFFFFFFFFu);
  EXPECT_STREQ(VOS_GetTaskName(b), "beta");
  EXPECT_EQ(VOS_TaskNameGet(999), nullptr);
  EXPECT_EQ(VOS_GetMaxTaskNum(), 100u);
}

TEST_F(TaskLookup, ListsStopAtTheirRoomAndSnapshotsHoldEveryTask) {
  std::set<VosTaskId> made;
  for (int n = 0; n < 5; ++n) made.insert(waitingTask("list" + std::to_string(n)));
  uint32_t count = 2;
  VosTaskId ids[2] = {};
  ASSERT_EQ(VOS_TaskIdListGet(&count, ids), VOS_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], *made.begin());
  count = 0;
  EXPECT_EQ(VOS_TaskIdListGet(&count, ids), VOS_ERR_INVAL);
  count = 2;
  EXPECT_EQ(VOS_TaskIdListGet(&count, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskIdListGet(nullptr, ids), VOS_ERR_INVAL);

  uint32_t snapshotCount = 0;
  VosTaskCb** snapshot = vosTaskListGet(&snapshotCount);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshotCount, 5u);
  std::set<VosTaskId> seen;
  for (uint32_t i = 0; i < snapshotCount; ++i) seen.insert(snapshot[i]->id);
  EXPECT_EQ(seen, made);
  (void)VOS_Free(snapshot);

  static std::set<VosTaskId> visited;
  visited.clear();
  TSK_TaskForEach([](VosTaskCb* cb, void*) { visited.insert(cb->id); }, nullptr);
  EXPECT_EQ(visited, made);
  static std::set<VosTaskId> visitedIds;
  visitedIds.clear();
  tskForEach([](VosTaskId id, void*) { visitedIds.insert(id); }, nullptr);
  EXPECT_EQ(visitedIds, made);

  uintptr_t handles[8] = {};
  ASSERT_EQ(VOS_TaskHandleListGet(handles, 8), VOS_OK);
  EXPECT_EQ(VOS_TaskIdGetByOsId(handles[4]), *made.rbegin());
}

TEST_F(TaskLookup, RenameAppliesToTheCallingTaskOnly) {
  std::atomic<int> done{0};
  VosResult renamed = 1;
  VosTaskId id = 0;
  ASSERT_EQ(startTask("before",
                      [&] {
                        renamed = VOS_TaskNameSet("after-a-rename-that-is-much-too-long-to-keep");
                        done.store(1);
                        waitForEnd();
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 1; }));
  EXPECT_EQ(renamed, VOS_OK);
  EXPECT_STREQ(VOS_TaskNameGet(id), "after-a-rename-that-is-much-too");  // 31 characters
  EXPECT_EQ(VOS_TaskIdGet("before"), VOS_TASK_NONE);
  EXPECT_EQ(VOS_TaskNameSet("outsider"), VOS_ERR_INVAL);
}

TEST_F(TaskLookup, PriorityIsSetAndReadBack) {
  const VosTaskId id = waitingTask("prio", 250);
  EXPECT_EQ(TSK_TaskCbGet(id)->priority, 250u);
  EXPECT_EQ(VOS_GetTaskPrio(id), 192u);
  uint32_t previous = 7;
  EXPECT_EQ(VOS_TaskPrioSet(id, 256, &previous), VOS_ERR_INVAL);
  EXPECT_EQ(previous, 7u);
  EXPECT_EQ(VOS_TaskPrioSet(id, 10, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskPrioSet(999, 10, &previous), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_TaskPrioSet(id, 130, &previous), VOS_OK);
  EXPECT_EQ(previous, 250u);
  EXPECT_EQ(VOS_GetTaskPrio(id), 128u);
  EXPECT_EQ(TSK_TaskCbGet(id)->priority, 130u);
}

TEST_F(TaskLookup, JoinAndRestartAreRefusedAndChangeNothing) {
  const VosTaskId id = waitingTask("refused");
  uint32_t value = 0;
  EXPECT_EQ(VOS_TaskJoin(id, &value), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskJoin(0, &value), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskJoin(999, &value), VOS_ERR_INVAL);
  const uint32_t before[4] = {TSK_TaskCbGet(id)->args[0], 0, 0, 0};
  const uint32_t fresh[4] = {9, 9, 9, 9};
  EXPECT_EQ(VOS_TaskRestart(id, fresh), VOS_ERR_INVAL);
  EXPECT_EQ(TSK_TaskCbGet(id)->args[0], before[0]);
  EXPECT_EQ(TSK_TaskCbGet(id)->args[1], 0u);
  EXPECT_EQ(TSK_TaskCbGet(id)->restartMarker, 0xFFFFFFFFu);
  EXPECT_EQ(VOS_TaskRestart(0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskRestart(999, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskDelay(1), VOS_OK);
}

TEST_F(TaskLookup, SuspendFromANonTaskSuspendsNothing) {
  EXPECT_EQ(VOS_TaskSuspend(0), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskSuspend(999), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskResume(999), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskResume(0), VOS_OK);
}

TEST_F(TaskLookup, SuspendResumeAndDeleteOfAnotherTask) {
  const VosTaskId id = waitingTask("victim");
#ifdef _WIN32
  EXPECT_EQ(VOS_TaskSuspend(id), VOS_OK);
  EXPECT_EQ(VOS_TaskResume(id), VOS_OK);
  EXPECT_EQ(VOS_TaskDelete(id), VOS_OK);
  EXPECT_EQ(TSK_TaskCbGet(id), nullptr);
  EXPECT_EQ(VOS_TaskNumGet(), 0u);
#else
  // The host cannot suspend, resume or end another thread: the stand-in refuses, the
  // task stays as it was.
  EXPECT_EQ(VOS_TaskSuspend(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_TaskResume(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_TaskDelete(id), static_cast<VosResult>(ERROR_NOT_SUPPORTED));
  EXPECT_NE(TSK_TaskCbGet(id), nullptr);
  EXPECT_EQ(VOS_TaskNumGet(), 1u);
#endif
}

TEST_F(TaskLookup, DeleteSafeCountProtectsATask) {
  const VosTaskId id = waitingTask("safe");
  TSK_TaskCbGet(id)->deleteSafeCount = 1;
  EXPECT_EQ(VOS_TaskDelete(id), VOS_ERR_INVAL);
  TSK_TaskCbGet(id)->deleteSafeCount = 0;
}

TEST_F(TaskLookup, TaskSuspendingItselfDoesNotHoldTheTaskLock) {
  std::atomic<int> state{0};  // 1 about to suspend, 2 back
  VosResult suspended = 1;
  VosTaskId id = 0;
  ASSERT_EQ(startTask("sleeper",
                      [&] {
                        state.store(1);
                        suspended = VOS_TaskSuspend(0);
                        state.store(2);
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return state.load() != 0; }));
  // Resumes until the task is back; a task asleep with the task lock would block here.
  ASSERT_TRUE(waitUntil([&] {
    (void)VOS_TaskResume(id);
    return state.load() == 2;
  }));
#ifdef _WIN32
  EXPECT_EQ(suspended, VOS_OK);
#else
  EXPECT_EQ(suspended, 0xFFFFFFFFu);
#endif
}
