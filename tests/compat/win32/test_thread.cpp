// Threads: creation, their handle and ID, exit codes, priorities recorded per thread,
// the last error per thread, and what the host refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

struct Shared {
  std::atomic<bool> go{false};
  std::atomic<DWORD> seenId{0};
  std::atomic<bool> done{false};  // the thread's last touch of this record
};

DWORD WINAPI gatedThread(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  shared->seenId.store(GetCurrentThreadId());
  while (!shared->go.load()) Sleep(1);
  shared->done.store(true);
  return 42;
}

}  // namespace

TEST(Win32Thread, RunsAtOnceAndSignalsItsHandleWhenItEnds) {
  Shared shared;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0x10000, &gatedThread, &shared, 0, &id);
  ASSERT_NE(thread, nullptr);
  while (shared.seenId.load() == 0) Sleep(1);
  EXPECT_EQ(shared.seenId.load(), id);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  shared.go.store(true);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Thread, HandleMayBeClosedWhileTheThreadRuns) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, &gatedThread, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  shared.go.store(true);
  // No handle is left to wait on: the record lives until the thread is through with it.
  while (!shared.done.load()) Sleep(1);
}

TEST(Win32Thread, PrioritiesAreKeptPerThread) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, &gatedThread, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (int priority : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                       THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                       THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(thread, priority)) << priority;
    EXPECT_EQ(GetThreadPriority(thread), priority);
  }
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);  // another thread's is apart
  SetLastError(0);
  EXPECT_FALSE(SetThreadPriority(thread, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);

  // The pseudo-handle names whichever thread uses it.
  std::thread([] {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
  }).join();
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);

  shared.go.store(true);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  SetLastError(0);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
}

TEST(Win32Thread, SuspendResumeTerminate) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, &gatedThread, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (shared.seenId.load() == 0) Sleep(1);
#ifdef _WIN32
  EXPECT_EQ(SuspendThread(thread), 0u);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_TRUE(TerminateThread(thread, 7));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
#else
  // The host cannot stop a thread from outside: the stand-in refuses.
  SetLastError(0);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
  EXPECT_FALSE(TerminateThread(thread, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  shared.go.store(true);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
#endif
  EXPECT_TRUE(CloseHandle(thread));
  SetLastError(0);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Thread, LastErrorIsPerThread) {
  std::atomic<int> step{0};
  DWORD other = 0;
  std::thread peer([&] {
    SetLastError(ERROR_ACCESS_DENIED);
    step.store(1);
    while (step.load() != 2) {
    }
    other = GetLastError();
    step.store(3);
  });
  while (step.load() != 1) {
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  step.store(2);
  while (step.load() != 3) {
  }
  const DWORD mine = GetLastError();
  peer.join();
  EXPECT_EQ(mine, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(other, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
