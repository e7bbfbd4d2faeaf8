// Win32 counting semaphores as the library relies on them: a wait takes one count, a
// release adds one up to the maximum, a time-out leaves the count alone, and a release
// wakes a thread that waits.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct SemaphoreHandle {
  explicit SemaphoreHandle(LONG initial, LONG maximum = 0x7FFFFFFF)
      : h(CreateSemaphoreA(nullptr, initial, maximum, nullptr)) {}
  ~SemaphoreHandle() {
    if (h != nullptr) CloseHandle(h);
  }
  HANDLE h;
};

}  // namespace

TEST(Win32Semaphore, WaitTakesOneCountAndReleaseAddsOne) {
  SemaphoreHandle s(2);
  ASSERT_NE(s.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(s.h, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_OBJECT_0);
}

TEST(Win32Semaphore, TimedWaitOnAnEmptySemaphoreTimesOut) {
  SemaphoreHandle s(0);
  const DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(s.h, 30), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - before, 20u);
}

TEST(Win32Semaphore, ReleaseBeyondTheMaximumFailsAndKeepsTheCount) {
  SemaphoreHandle s(1, 1);
  EXPECT_FALSE(ReleaseSemaphore(s.h, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_TIMEOUT);
}

TEST(Win32Semaphore, BadCountsAndClosedHandlesAreRefused) {
  EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 5, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateSemaphoreA(nullptr, 6, 5, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReleaseSemaphore(h, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  // A semaphore is not a mutex.
  SemaphoreHandle s(1);
  EXPECT_FALSE(ReleaseMutex(s.h));
}

TEST(Win32Semaphore, EveryReleaseWakesExactlyOneWaiter) {
  SemaphoreHandle s(0);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < kThreads; ++t) {
    waiters.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(WaitForSingleObject(s.h, INFINITE), WAIT_OBJECT_0);
        taken.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < kThreads * kRounds; ++i) ASSERT_TRUE(ReleaseSemaphore(s.h, 1, nullptr));
  for (auto& w : waiters) w.join();
  EXPECT_EQ(taken.load(), kThreads * kRounds);
  EXPECT_EQ(WaitForSingleObject(s.h, 0), WAIT_TIMEOUT);
}
