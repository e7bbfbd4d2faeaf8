// ctest-labels: host-only
// The stand-in's handle table: a closed handle stays unknown even when its slot serves a
// new object (Win32 may hand the same value out again; the stand-in does not).
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

TEST(StandinHandles, ClosedHandleStaysUnknownAfterItsSlotIsReused) {
  HANDLE old = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(old, nullptr);
  ASSERT_TRUE(CloseHandle(old));
  std::vector<HANDLE> fresh;
  for (int i = 0; i < 64; ++i) {
    fresh.push_back(CreateMutexA(nullptr, FALSE, nullptr));
    EXPECT_NE(fresh.back(), old);
  }
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : fresh) EXPECT_TRUE(CloseHandle(h));
}

TEST(StandinHandles, HandlesOfOneKindAreRefusedByAnother) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetThreadPriority(mutex), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(mutex, TOKEN_QUERY, &token));
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));  // pseudo-handles need no closing
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}
