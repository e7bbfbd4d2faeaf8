// Tasks created and ended from four threads at once; names and IDs come back.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "task_fixture.h"
#include "vos_errno.h"

using namespace task_test;

namespace {
std::atomic<VosTaskId> g_sink{0};
void keepResult(VosTaskId id) { g_sink.store(id, std::memory_order_relaxed); }
}  // namespace

TEST(TaskChurn, CreateAndExitFromFourThreads) {
  initTasks();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 150;
  std::atomic<int> bodies{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < kThreads; ++t) {
    creators.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        VosTaskId id = 0;
        // Names repeat every few rounds, so a name is reused once its task has ended.
        const std::string name = "churn" + std::to_string(t) + "-" + std::to_string(i % 8);
        VosResult r;
        while ((r = startTask(name, [&] { bodies.fetch_add(1); }, &id)) == VOS_ERR_TASK_NAME_REPEATED) {
          std::this_thread::yield();
        }
        if (r != VOS_OK) failures.fetch_add(1);
        // Lookups from a thread that is no task run beside the churn.
        if (VOS_TaskCurrentIdGet() != VOS_TASK_NONE) failures.fetch_add(1);
        (void)VOS_TaskIdGet(name.c_str());
      }
    });
  }
  for (auto& c : creators) c.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(allTasksEnded(10000));
  EXPECT_EQ(bodies.load(), kThreads * kPerThread);
}

// A lookup that reads the table without the lock while it grows reads a table that is
// still there (ASan would see a released one).
TEST(TaskChurn, LockFreeLookupDuringGrowth) {
  initTasks();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) keepResult(vosTaskIdByHandleGet(12345));
  });
  std::vector<VosTaskId> ids;
  for (int n = 0; n < 160; ++n) {
    VosTaskId id = 0;
    ASSERT_EQ(startTask("grow" + std::to_string(n), &waitForEnd, &id), VOS_OK);
    ids.push_back(id);
  }
  stop.store(true);
  reader.join();
  for (VosTaskId id : ids) EXPECT_EQ(VOS_EvWrite(id, kEndEvent), VOS_OK);
  EXPECT_TRUE(allTasksEnded());
}
