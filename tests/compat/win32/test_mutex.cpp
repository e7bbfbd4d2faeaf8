// Win32 mutexes as the library relies on them: recursive, owned by one thread, released
// only by their owner, abandoned when the owner ends, refused once closed.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

// Runs `body` on another thread and waits for it (std::thread, so the test of the
// library's own thread creation stays separate).
template <typename F>
void onOtherThread(F body) {
  std::thread other(body);
  other.join();
}

struct MutexHandle {
  HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
  ~MutexHandle() {
    if (h != nullptr) CloseHandle(h);
  }
};

}  // namespace

TEST(Win32Mutex, IsRecursiveAndReleasedOnlyAsOftenAsTaken) {
  MutexHandle m;
  ASSERT_NE(m.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m.h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m.h));
  onOtherThread([&] { EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_TIMEOUT); });
  EXPECT_TRUE(ReleaseMutex(m.h));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  onOtherThread([&] {
    EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m.h));
  });
}

TEST(Win32Mutex, OnlyTheOwnerReleasesAndOthersTimeOut) {
  MutexHandle m;
  ASSERT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
  onOtherThread([&] {
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m.h, 20), WAIT_TIMEOUT);
  });
  EXPECT_TRUE(ReleaseMutex(m.h));
}

TEST(Win32Mutex, InitialOwnerHoldsIt) {
  HANDLE h = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(h, nullptr);
  onOtherThread([&] { EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT); });
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Win32Mutex, WaiterWakesWhenTheOwnerReleases) {
  MutexHandle m;
  ASSERT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    stage.store(1);
    EXPECT_EQ(WaitForSingleObject(m.h, INFINITE), WAIT_OBJECT_0);
    stage.store(2);
    EXPECT_TRUE(ReleaseMutex(m.h));
  });
  while (stage.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(ReleaseMutex(m.h));
  waiter.join();
  EXPECT_EQ(stage.load(), 2);
}

TEST(Win32Mutex, TimedWaitTakesItWhenReleasedInTime) {
  MutexHandle m;
  std::atomic<int> stage{0};
  std::thread holder([&] {
    EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    Sleep(5);
    EXPECT_TRUE(ReleaseMutex(m.h));
  });
  while (stage.load() != 1) std::this_thread::yield();
  stage.store(2);
  EXPECT_EQ(WaitForSingleObject(m.h, 5000), WAIT_OBJECT_0);
  holder.join();
  EXPECT_TRUE(ReleaseMutex(m.h));
}

TEST(Win32Mutex, OwnerThatEndsLeavesItAbandoned) {
  MutexHandle m;
  onOtherThread([&] {
    EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);  // twice: every level is dropped
  });
  EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_ABANDONED);
  // Abandoned means taken, once: the next wait is a plain recursion.
  EXPECT_EQ(WaitForSingleObject(m.h, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m.h));
  EXPECT_TRUE(ReleaseMutex(m.h));
  EXPECT_FALSE(ReleaseMutex(m.h));
}

TEST(Win32Mutex, ClosedAndUnknownHandlesAreRefused) {
  HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  HANDLE unknown = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFF0000u));
  for (HANDLE bad : {h, unknown}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}
