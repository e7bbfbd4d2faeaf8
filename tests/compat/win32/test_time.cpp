// Clocks and counters; the clock is never set (only refusals of bad records, on the host).
#include <gtest/gtest.h>
#include <windows.h>

TEST(Win32Time, TicksAndCountersMoveForward) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 1000);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  const ULONGLONG ticksBefore = GetTickCount64();
  Sleep(20);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  const ULONGLONG ticksAfter = GetTickCount64();
  EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 15);  // at least the sleep
  EXPECT_GE(ticksAfter, ticksBefore);
  // The 32-bit count is the low half of the 64-bit one; the clock may move between the calls,
  // so the 32-bit read must lie between two 64-bit reads around it.
  const ULONGLONG wideBefore = GetTickCount64();
  const DWORD narrow = GetTickCount();
  const ULONGLONG wideAfter = GetTickCount64();
  EXPECT_LE(narrow - static_cast<DWORD>(wideBefore), static_cast<DWORD>(wideAfter - wideBefore));
}

TEST(Win32Time, SystemAndLocalTimeAreCalendarRecords) {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  for (const SYSTEMTIME& t : {utc, local}) {
    EXPECT_GE(t.wYear, 2024);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    EXPECT_GE(t.wDay, 1);
    EXPECT_LE(t.wDay, 31);
    EXPECT_LT(t.wHour, 24);
    EXPECT_LT(t.wDayOfWeek, 7);
    EXPECT_LT(t.wMilliseconds, 1000);
  }
}

#ifndef _WIN32
// Host only: the stand-in checks the record, then refuses, and never touches the clock.
TEST(Win32Time, SettingTheClockIsRefused) {
  SYSTEMTIME valid;
  GetSystemTime(&valid);
  SYSTEMTIME bad = valid;
  bad.wMonth = 13;
  SetLastError(0);
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetSystemTime(nullptr));
  EXPECT_FALSE(SetSystemTime(&valid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetLocalTime(&valid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  bad = valid;
  bad.wMonth = 2;
  bad.wDay = 30;
  EXPECT_FALSE(SetLocalTime(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
#endif
