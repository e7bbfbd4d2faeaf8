// Clocks of the stand-in. Nothing here ever sets the host's clock.
#include "win32_time.h"

#include <time.h>

#include "win32_errors.h"

namespace {

uint64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void fill(LPSYSTEMTIME out, const tm& parts, long nanoseconds) {
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

bool leapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Win32's checks of a record handed to the setters (years 1601 to 30827).
bool validRecord(const SYSTEMTIME* time) {
  if (time == nullptr) return false;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 || time->wMonth > 12) return false;
  unsigned days = kDays[time->wMonth - 1] + (time->wMonth == 2 && leapYear(time->wYear) ? 1 : 0);
  return time->wDay >= 1 && time->wDay <= days && time->wHour < 24 && time->wMinute < 60 && time->wSecond < 60 &&
         time->wMilliseconds < 1000;
}

BOOL refuseSet(const SYSTEMTIME* time) {
  SetLastError(validRecord(time) ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG WINAPI GetTickCount64() { return monotonicNanoseconds() / 1000000u; }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  count->QuadPart = static_cast<LONGLONG>(monotonicNanoseconds());
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = 1000000000;
  return TRUE;
}

VOID WINAPI GetSystemTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  ::gmtime_r(&now.tv_sec, &parts);
  fill(time, parts, now.tv_nsec);
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  ::localtime_r(&now.tv_sec, &parts);
  fill(time, parts, now.tv_nsec);
}

BOOL WINAPI SetSystemTime(const SYSTEMTIME* time) { return refuseSet(time); }

BOOL WINAPI SetLocalTime(const SYSTEMTIME* time) { return refuseSet(time); }
