#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vos_errno.h"

// Any OS call may overwrite the last error (joining a thread does on Windows), so each
// thread reads its word back while the other is only spinning on atomics.
TEST(ErrnoTest, LastErrorIsPerThread) {
  std::atomic<int> step{0};
  uint32_t seenByOther = 0;
  std::thread other([&] {
    VOS_ErrorNoSet(109);
    step.store(1);
    while (step.load() != 2) {
    }
    seenByOther = VOS_ErrorNoGet();
    step.store(3);
  });
  while (step.load() != 1) {
  }
  EXPECT_EQ(VOS_ErrorNoSet(22), 0u);
  step.store(2);
  while (step.load() != 3) {
  }
  const uint32_t seenHere = VOS_ErrorNoGet();
  other.join();
  EXPECT_EQ(seenHere, 22u);
  EXPECT_EQ(seenByOther, 109u);
}
