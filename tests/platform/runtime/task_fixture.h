// Shared by the task tests: the module set up once per process, tasks that run a test's
// own function, and bounded waiting for what other threads do.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "test_env.h"
#include "v_task.h"
#include "vos_rescb.h"
#include "vos_task.h"

namespace task_test {

// The task module with the adapter records that shadow its tasks, as the start-up has them.
inline void initTasks() {
  ASSERT_EQ(vosRescbinit(), VOS_OK);
  ASSERT_EQ(VOS_TaskInit(0), VOS_OK);
  ASSERT_EQ(TSK_TaskInit(), VOS_OK);
}

template <typename Pred>
bool waitUntil(Pred done, int limitMs = 5000) {
  return trelvio::test::waitUntil(done, std::chrono::milliseconds(limitMs));
}

inline bool allTasksEnded(int limitMs = 5000) {
  return waitUntil([] { return VOS_TaskNumGet() == 0; }, limitMs);
}

// Bodies of test tasks: a task runs the function stored at the slot named by its first
// argument.
constexpr uint32_t kSlots = 2048;
inline std::function<void()>& slot(uint32_t index) {
  static std::function<void()> slots[kSlots];
  return slots[index];
}
inline uint32_t takeSlot() {
  static std::atomic<uint32_t> next{0};
  return next.fetch_add(1) % kSlots;
}
inline void runSlot(uint32_t index, uint32_t, uint32_t, uint32_t) { slot(index)(); }

// Creates a task (direct entry, no start-up wait) that runs `body`.
inline VosResult startTask(const std::string& name, std::function<void()> body, VosTaskId* id,
                           uint32_t priority = 100) {
  const uint32_t index = takeSlot();
  slot(index) = std::move(body);
  const uint32_t args[4] = {index, 0, 0, 0};
  return vosTaskDirectCreate(name.c_str(), id, &runSlot, priority, 0, 0, args);
}

// A task body that waits for event 0x80000000 and then returns, so a test decides when
// the task ends.
constexpr uint32_t kEndEvent = 0x80000000u;
inline void waitForEnd() {
  uint32_t events = 0;
  (void)VOS_EvRead(kEndEvent, &events, VOS_EV_WAIT, 0);
}

}  // namespace task_test
