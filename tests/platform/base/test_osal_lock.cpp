#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "osal_lock.h"
#include "xkr_mem_testing.h"

TEST(OsalLock, TryPAnswersBusyAcrossThreadsAndNestsOnTheOwner) {
  OsalLock lock = 0;
  ASSERT_EQ(OSAL_LockCreate(&lock), 0u);
  EXPECT_NE(lock, 0u);
  EXPECT_EQ(OSAL_LockP(&lock), 0u);
  EXPECT_EQ(OSAL_LockTryP(&lock), 0u);  // recursion
  std::thread([&] { EXPECT_EQ(OSAL_LockTryP(&lock), OSAL_LOCK_BUSY); }).join();
  EXPECT_NE(OSAL_LockV(&lock, 0), 0u);
  std::thread([&] { EXPECT_EQ(OSAL_LockTryP(&lock), OSAL_LOCK_BUSY); }).join();
  EXPECT_NE(OSAL_LockVEx(&lock), 0u);
  EXPECT_EQ(OSAL_LockV(&lock), 0u);  // not held any more
  std::thread([&] {
    EXPECT_EQ(OSAL_LockPEx(&lock), 0u);
    EXPECT_NE(OSAL_LockV(&lock), 0u);
  }).join();
  EXPECT_EQ(OSAL_LockDelete(&lock), 0u);
  EXPECT_EQ(OSAL_LockDelete(&lock), 14u);  // closing twice fails, never crashes
}

TEST(OsalLock, LockLeftByAnEndedThreadIsTakenAndPExSaysSo) {
  OsalLock lock = 0;
  ASSERT_EQ(OSAL_LockCreate(&lock), 0u);
  std::thread([&] { EXPECT_EQ(OSAL_LockP(&lock), 0u); }).join();
  EXPECT_EQ(OSAL_LockPEx(&lock), 0x80u);  // the raw wait result: abandoned, and now ours
  EXPECT_NE(OSAL_LockV(&lock), 0u);
  std::thread([&] { EXPECT_EQ(OSAL_LockP(&lock), 0u); }).join();
  EXPECT_EQ(OSAL_LockP(&lock), 0u);  // abandoned still means taken
  EXPECT_NE(OSAL_LockV(&lock), 0u);
  EXPECT_EQ(OSAL_LockDelete(&lock), 0u);
}

TEST(OsalLock, BadLocksAnswerWithoutCrashing) {
  EXPECT_EQ(OSAL_LockCreate(nullptr), 22u);
  EXPECT_EQ(OSAL_LockDelete(nullptr), 14u);
  EXPECT_EQ(OSAL_LockP(nullptr), 22u);
  EXPECT_EQ(OSAL_LockTryP(nullptr), OSAL_LOCK_BUSY);
  EXPECT_EQ(OSAL_LockV(nullptr), 0u);
  OsalLock closed = 0;
  ASSERT_EQ(OSAL_LockCreate(&closed), 0u);
  ASSERT_EQ(OSAL_LockDelete(&closed), 0u);
  EXPECT_EQ(OSAL_LockP(&closed), 22u);
  EXPECT_EQ(OSAL_LockTryP(&closed), OSAL_LOCK_BUSY);
  EXPECT_EQ(OSAL_LockV(&closed), 0u);
}

TEST(OsalLock, LockApiCountsMutualExclusion) {
  VosLock lock = VOS_LockCreate();
  ASSERT_NE(lock, nullptr);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      VOS_LockP(lock);
      VOS_LockP(lock);
      ++counter;
      VOS_LockV(lock);
      VOS_LockV(lock);
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 6000);
  EXPECT_EQ(VOS_LockTryP(lock), 0u);
  EXPECT_NE(VOS_LockV(lock), 0u);
  EXPECT_EQ(VOS_LockClose(lock), 0u);
  EXPECT_EQ(VOS_LockClose(nullptr), 14u);
}

TEST(OsalLock, LockCreateFreesItsWordWhenMemoryRunsOut) {
  const long before = vosMemTestingLiveBlocks();
  vosMemTestingFailAfter(0);
  EXPECT_EQ(VOS_LockCreate(), nullptr);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(vosMemTestingLiveBlocks(), before);
  VosLock lock = VOS_LockCreate();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(vosMemTestingLiveBlocks(), before + 1);
  EXPECT_EQ(VOS_LockClose(lock), 0u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), before);
}
