// Pure calendar functions on VosSysTime records: validity, weekday, month lengths,
// comparison and differences, seconds and milliseconds since 1970-01-01 00:00:00 (no time
// zone), adding and subtracting time, and the text form. Gregorian throughout; 1970 is the
// first valid year. The OS_Time* functions do the arithmetic without checks; the
// VOS_Systime* functions check their arguments and report, then call them. 64-bit results
// travel as (high, low) word pairs.
//
// Arithmetic that fails (below 1970, past year 65535, a result that does not fit its
// 32-bit word) leaves the caller's record or out word unchanged and answers 22.
#pragma once

#include "vos_types.h"

constexpr uint16_t VOS_SYSTIME_FIRST_YEAR = 1970;
constexpr uint32_t VOS_SYSTIME_BAD_MONTH_DAYS = 255;  // OS_TimeMonthDaysGet of a bad month
constexpr uint32_t VOS_SYSTIME_INVALID = 0xFFFFFFFFu;
constexpr size_t VOS_SYSTIME_STR_SIZE = 20;  // VOS_Systime2Str's buffer, terminator included

// VOS_SystimeCompare's answers.
enum : uint32_t {
  VOS_SYSTIME_CMP_FAIL = 0,
  VOS_SYSTIME_CMP_EARLIER = 1,
  VOS_SYSTIME_CMP_EQUAL = 2,
  VOS_SYSTIME_CMP_LATER = 3,
};

// 1 valid, 0 invalid (last error 22 and a record). The weekday is not checked.
uint32_t vosSystimeCheck(const VosSysTime* time);
// The same test, silent; 0 for null.
uint32_t vosSystimeValid(const VosSysTime* time);
// 0 for null (22 and a record), else vosSystimeCheck.
uint32_t VOS_SystimeCheck(const VosSysTime* time);

uint32_t OS_TimeMonthDaysGet(uint16_t year, uint8_t month);
// 0xFFFFFFFF for a year below 1970 or a month outside 1..12.
uint32_t VOS_SystimeMaxDateGet(uint16_t year, uint8_t month);

// Weekday of the record's date into ucWeek (0 Sunday).
VosResult OS_TimeWeekDaySet(VosSysTime* time);
VosResult VOS_SystimeWeekDayGet(VosSysTime* time);
// Checks the date only (the time of day is not looked at).
VosResult vosSystimeWeekDaySet(VosSysTime* time);

uint32_t VOS_SystimeCompare(const VosSysTime* first, const VosSysTime* second);
uint32_t vosSystimeCompareNoLog(const VosSysTime* first, const VosSysTime* second);
// Whole days from second's date to first's; 0xFFFFFFFF when first's date is earlier or
// either record is null or invalid.
uint32_t VOS_SystimeRelDayCal(const VosSysTime* first, const VosSysTime* second);
// first - second in seconds (milliseconds ignored).
VosResult VOS_SystimeRelSecCal(const VosSysTime* first, const VosSysTime* second, uint32_t* seconds);

VosResult VOS_SystimeSecSince1970(const VosSysTime* time, uint32_t* high, uint32_t* low);
VosResult OS_TimeDate2Sec(const VosSysTime* time, uint32_t* high, uint32_t* low);
VosResult VOS_SystimeMsSince1970(const VosSysTime* time, uint32_t* high, uint32_t* low);
// date = year << 16 | month << 8 | day, timeOfDay = hour << 16 | minute << 8 | second.
VosResult VOS_DateTime2MsSince1970(uint32_t date, uint32_t timeOfDay, uint32_t milliseconds, uint32_t* high,
                                   uint32_t* low);
// 0xFFFFFFFF for null or an invalid date.
uint32_t vosSystimeDaysSince1970(const VosSysTime* time);
// Seconds since 1970 modulo 2^32, by the classic day-count formula; no checks.
uint32_t OS_TimeDateToSec(const VosSysTime* time);

VosResult VOS_SystimeSec2Time(uint32_t seconds, VosSysTime* time);
// Fills date and time of day; millisecond 0 and weekday 0 (not computed).
void OS_TimeSec2Date(uint32_t seconds, VosSysTime* time);

VosResult vosSystimeSecAdd(VosSysTime* time, int32_t seconds);
VosResult VOS_SystimeAddMs(VosSysTime* time, uint32_t milliseconds);
VosResult VOS_SystimeSubMs(VosSysTime* time, uint32_t milliseconds);

// "year-month-day:hour-minute-second" without leading zeros into a 20-byte buffer.
VosResult VOS_Systime2Str(char* text, const VosSysTime* time);
