// The system and local time of the adaptation layer.
#include <windows.h>

#include <ctime>

#include "osal_task.h"

namespace {

// The narrowing loses nothing, as the system's month, day, hour, minute and second all fit in 8
// bits. The weekday is not carried over.
void fromSystemTime(const SYSTEMTIME& in, VosSysTime* out) {
  out->usYear = in.wYear;
  out->ucMonth = static_cast<uint8_t>(in.wMonth);
  out->ucDate = static_cast<uint8_t>(in.wDay);
  out->ucHour = static_cast<uint8_t>(in.wHour);
  out->ucMinute = static_cast<uint8_t>(in.wMinute);
  out->ucSecond = static_cast<uint8_t>(in.wSecond);
  out->uiMillSec = in.wMilliseconds;
}

// Milliseconds are a separate argument because the record's field is wider than a WORD and each
// caller reduces it differently. The weekday stays 0 from the initializer, and Win32 ignores it
// when setting a clock.
SYSTEMTIME toSystemTime(const VosSysTime& in, WORD milliseconds) {
  SYSTEMTIME out{};
  out.wYear = in.usYear;
  out.wMonth = in.ucMonth;
  out.wDay = in.ucDate;
  out.wHour = in.ucHour;
  out.wMinute = in.ucMinute;
  out.wSecond = in.ucSecond;
  out.wMilliseconds = milliseconds;
  return out;
}

}  // namespace

VosResult OSAL_SysTimeGet(VosSysTime* time) {
  if (time == nullptr) return VOS_ERR_INVAL;
  SYSTEMTIME now;
  GetSystemTime(&now);
  fromSystemTime(now, time);
  return VOS_OK;
}

// The time is taken as UTC. A plain cast would turn 65536 milliseconds into 0 and set the clock
// from a bad record; held at 65535, the value stays out of range and the call fails.
uint32_t OSAL_SysTimeSet(const VosSysTime* time) {
  if (time == nullptr) return VOS_ERR_INVAL;
  // Milliseconds beyond Win32's field are refused by the system as any bad field is.
  const WORD milliseconds = time->uiMillSec > 0xFFFF ? 0xFFFF : static_cast<WORD>(time->uiMillSec);
  const SYSTEMTIME record = toSystemTime(*time, milliseconds);
  return SetSystemTime(&record) ? VOS_OK : OSAL_FAILED;
}

VosResult OSAL_LocalTimeGet(VosSysTime* time) {
  if (time == nullptr) return VOS_ERR_INVAL;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  // The two variants take their arguments in opposite order and report failure differently: an
  // error number here, a null pointer below.
  if (localtime_s(&parts, &now) != 0) return VOS_ERR_INVAL;
#else
  if (localtime_r(&now, &parts) == nullptr) return VOS_ERR_INVAL;
#endif
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  time->usYear = static_cast<uint16_t>(parts.tm_year + 1900);
  time->ucMonth = static_cast<uint8_t>(parts.tm_mon + 1);
  time->ucDate = static_cast<uint8_t>(parts.tm_mday);
  time->ucHour = static_cast<uint8_t>(parts.tm_hour);
  time->ucMinute = static_cast<uint8_t>(parts.tm_min);
  time->ucSecond = static_cast<uint8_t>(parts.tm_sec);
  // std::time gives whole seconds, so there is no fraction to report.
  time->uiMillSec = 0;
  return VOS_OK;
}

VosResult OSAL_LocalTimeSet(const VosSysTime* time) {
  if (time == nullptr) return VOS_ERR_INVAL;
  const SYSTEMTIME record = toSystemTime(*time, 0);
  (void)SetLocalTime(&record);  // the system's answer is not reported
  return VOS_OK;
}
