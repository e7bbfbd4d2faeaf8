// Basic types of the platform library. Widths follow the library's 32-bit words; fields
// that hold addresses or OS handles in memory-only records are pointer-sized (uintptr_t).
#pragma once

#include <cstddef>
#include <cstdint>

using VosResult = uint32_t;  // 0 success; plain numbers below 0x10000; composed codes above
using VosErrorCode = uint32_t;
using VosModuleNo = uint16_t;

// Plain result numbers shared by every module.
enum : VosResult {
  VOS_OK = 0,
  VOS_ERR_NOMEM = 12,
  VOS_ERR_CLOSE = 14,
  VOS_ERR_WAIT = 16,
  VOS_ERR_INVAL = 22,
  VOS_ERR_TICKCONV = 33,
  VOS_ERR_OVERFLOW64 = 74,
  VOS_ERR_TIMEOUT = 109,
  VOS_ERR_EVENT_NOWAIT = 4096,
};

// A composed code: the module number in the high half, the module's own detail below.
constexpr VosErrorCode vosComposeCode(VosModuleNo module, uint16_t detail) {
  return (static_cast<uint32_t>(module) << 16) | detail;
}

// Report levels handed to the error record and the print hook.
enum : uint32_t {
  VOS_REPORT_INFO = 0,
  VOS_REPORT_ERROR = 2,
};

// Library calendar record.
struct VosSysTime {
  uint16_t usYear;
  uint8_t ucMonth;
  uint8_t ucDate;
  uint8_t ucHour;
  uint8_t ucMinute;
  uint8_t ucSecond;
  uint8_t ucWeek;  // 0 is Sunday
  uint32_t uiMillSec;
};
