/*
 * Checks, compares, converts and shifts Gregorian date records, built on a few helpers that do
 * plain arithmetic. daysOf turns a date into a day number, and the second, millisecond and
 * day-difference results are derived from it. Shifting works on the fields instead:
 * vosSystimeSecAdd hands whole days to dayForward or dayBack, and the millisecond functions reduce
 * their work to it. The code keeps no state of its own between calls.
 */
#include "vos_calendar.h"

#include "vos_errno.h"
#include "vos_print.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_SYSTIME;
// Largest year the 16-bit field holds; dayForward stops here so that the increment cannot wrap to
// 0.
constexpr uint32_t kLastYear = 0xFFFF;
constexpr int64_t kSecondsPerDay = 86400;

// Days before each month in a common year; index 12 is the whole year.
constexpr uint32_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

bool isLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The bad-month value 255 is above every real length, so callers that need a strict answer test
// the month first, as dateValid does.
uint32_t monthDays(uint32_t year, uint32_t month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return isLeap(year) ? 29 : 28;
    default:
      return VOS_SYSTIME_BAD_MONTH_DAYS;
  }
}

// The month range has to be tested before monthDays is used: month 13 would get 255 and let any
// day from 1 to 255 pass. 2023-02-29 fails, 2024-02-29 passes.
bool dateValid(uint32_t year, uint32_t month, uint32_t day) {
  return year >= VOS_SYSTIME_FIRST_YEAR && month >= 1 && month <= 12 && day >= 1 && day <= monthDays(year, month);
}

// Second 60 is refused, so a leap second cannot be stored in a valid record.
bool recordValid(const VosSysTime& t) {
  return dateValid(t.usYear, t.ucMonth, t.ucDate) && t.ucHour <= 23 && t.ucMinute <= 59 && t.ucSecond <= 59 &&
         t.uiMillSec <= 999;
}

// Leap years from year 1 through the given year. For 1969 that is 492 - 19 + 4 = 477, which daysOf
// subtracts to start counting at 1970.
uint32_t leapsThrough(uint32_t year) { return year / 4 - year / 100 + year / 400; }

// Days from 1970-01-01 to the date; years before 1970 count nothing and a month past 12
// counts the whole year, so unchecked callers never read outside the table.
uint64_t daysOf(uint32_t year, uint32_t month, uint32_t day) {
  uint64_t days = 0;
  if (year > VOS_SYSTIME_FIRST_YEAR) {
    // Only finished years count here; the current year's leap day is added below, once February is
    // over. 2000-03-01 gives 30 * 365 + (484 - 477) = 10957, then 59 + 1 + 0 more, 11017 in all.
    days = uint64_t{365} * (year - VOS_SYSTIME_FIRST_YEAR) + leapsThrough(year - 1) -
           leapsThrough(VOS_SYSTIME_FIRST_YEAR - 1);
  }
  const uint32_t monthIndex = month == 0 ? 0 : (month > 12 ? 12 : month - 1);
  days += kDaysBeforeMonth[monthIndex];
  if (isLeap(year) && month > 2) days += 1;
  // Day 0 adds nothing; without the test the unsigned day - 1 would wrap to 2^32 - 1.
  if (day > 0) days += day - 1;
  return days;
}

void splitWords(uint64_t value, uint32_t* high, uint32_t* low) {
  *high = static_cast<uint32_t>(value >> 32);
  *low = static_cast<uint32_t>(value);
}

uint64_t secondsOf(const VosSysTime& t) {
  const uint64_t minutes = (daysOf(t.usYear, t.ucMonth, t.ucDate) * 24 + t.ucHour) * 60 + t.ucMinute;
  return minutes * 60 + t.ucSecond;
}

// Fields are added as given, so a value past its usual range carries into the total: 1500
// milliseconds add one and a half seconds.
uint64_t millisecondsOf(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                        uint32_t milliseconds) {
  const uint64_t minutes = (daysOf(year, month, day) * 24 + hour) * 60 + minute;
  return minutes * 60000 + uint64_t{second} * 1000 + milliseconds;
}

// Packs the fields into one number with the most significant on top, so one comparison orders them
// all: 2024-03-01 becomes 0x07E80301. The clock sits above bit 32 to leave the low word to the
// milliseconds. The weekday takes no part.
int compareRecords(const VosSysTime& a, const VosSysTime& b, bool dateOnly) {
  const uint64_t dateA = uint64_t{a.usYear} << 16 | uint64_t{a.ucMonth} << 8 | a.ucDate;
  const uint64_t dateB = uint64_t{b.usYear} << 16 | uint64_t{b.ucMonth} << 8 | b.ucDate;
  if (dateA != dateB) return dateA < dateB ? -1 : 1;
  if (dateOnly) return 0;
  const uint64_t timeA = (uint64_t{a.ucHour} << 16 | uint64_t{a.ucMinute} << 8 | a.ucSecond) << 32 | a.uiMillSec;
  const uint64_t timeB = (uint64_t{b.ucHour} << 16 | uint64_t{b.ucMinute} << 8 | b.ucSecond) << 32 | b.uiMillSec;
  if (timeA != timeB) return timeA < timeB ? -1 : 1;
  return 0;
}

// One day forward or back on the date; false when the year would leave 1970..65535.
bool dayForward(VosSysTime& t) {
  if (t.ucDate + 1u > monthDays(t.usYear, t.ucMonth)) {
    t.ucDate = 1;
    if (t.ucMonth >= 12) {
      // The date has already been set to 1, so false leaves the record half changed;
      // vosSystimeSecAdd therefore passes a copy.
      if (t.usYear >= kLastYear) return false;
      t.ucMonth = 1;
      ++t.usYear;
    } else {
      ++t.ucMonth;
    }
  } else {
    ++t.ucDate;
  }
  return true;
}

// The year limit is tested before any field changes. The new date is looked up after month and
// year have moved: 2024-03-01 steps to month 2, whose length 29 becomes the date.
bool dayBack(VosSysTime& t) {
  if (t.ucDate > 1) {
    --t.ucDate;
    return true;
  }
  if (t.ucMonth <= 1) {
    if (t.usYear <= VOS_SYSTIME_FIRST_YEAR) return false;
    --t.usYear;
    t.ucMonth = 12;
  } else {
    --t.ucMonth;
  }
  t.ucDate = static_cast<uint8_t>(monthDays(t.usYear, t.ucMonth));
  return true;
}

}  // namespace

uint32_t vosSystimeValid(const VosSysTime* time) { return time != nullptr && recordValid(*time) ? 1u : 0u; }

// Null sets the last error but writes no report; VOS_SystimeCheck catches null before calling here
// and reports it.
uint32_t vosSystimeCheck(const VosSysTime* time) {
  if (time == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return 0;
  }
  if (recordValid(*time)) return 1;
  VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pSysTime : %d-%d-%d %d:%d:%d.%u.",
                    time->usYear, time->ucMonth, time->ucDate, time->ucHour, time->ucMinute, time->ucSecond,
                    time->uiMillSec);
  return 0;
}

uint32_t VOS_SystimeCheck(const VosSysTime* time) {
  if (time == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pSysTime is null.");
    return 0;
  }
  return vosSystimeCheck(time);
}

uint32_t OS_TimeMonthDaysGet(uint16_t year, uint8_t month) { return monthDays(year, month); }

uint32_t VOS_SystimeMaxDateGet(uint16_t year, uint8_t month) {
  if (year < VOS_SYSTIME_FIRST_YEAR || month < 1 || month > 12) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param usYear(%d), ucMonth(%d).", year,
                      month);
    return VOS_SYSTIME_INVALID;
  }
  return monthDays(year, month);
}

VosResult OS_TimeWeekDaySet(VosSysTime* time) {
  if (time == nullptr) return VOS_ERR_INVAL;
  // Zeller's congruence with 0 for Sunday; January and February count as months 13 and
  // 14 of the year before.
  int y = time->usYear;
  int m = time->ucMonth;
  if (m < 3) {
    m += 12;
    y -= 1;
  }
  const int c = y / 100;
  const int k = y % 100;
  // 2000-01-01 runs as month 13 of 1999: 1 + 24 + 99 + 4 - 38 + 36 - 1 = 125, and 125 % 7 = 6,
  // Saturday. The sum can be negative and % keeps the sign, hence the correction below: 2000-03-01
  // gives -25, remainder -4, then 3, Wednesday.
  int w = (time->ucDate + k / 4 + k + c / 4 - 2 * c + (26 * m + 26) / 10 - 1) % 7;
  if (w < 0) w += 7;
  time->ucWeek = static_cast<uint8_t>(w);
  return VOS_OK;
}

// Needs the whole record to be valid: an hour of 24 fails here but passes in vosSystimeWeekDaySet,
// which tests only the date.
VosResult VOS_SystimeWeekDayGet(VosSysTime* time) {
  if (time == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param pstSystime is null.");
    return VOS_ERR_INVAL;
  }
  if (!recordValid(*time)) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The Systime is invalid.");
    return VOS_ERR_INVAL;
  }
  return OS_TimeWeekDaySet(time);
}

VosResult vosSystimeWeekDaySet(VosSysTime* time) {
  if (time == nullptr || !dateValid(time->usYear, time->ucMonth, time->ucDate)) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  return OS_TimeWeekDaySet(time);
}

uint32_t vosSystimeCompareNoLog(const VosSysTime* first, const VosSysTime* second) {
  if (!vosSystimeValid(first) || !vosSystimeValid(second)) return VOS_SYSTIME_CMP_FAIL;
  const int order = compareRecords(*first, *second, false);
  // The order becomes 1, 2 or 3, which leaves 0 free for a failed comparison.
  return order < 0 ? VOS_SYSTIME_CMP_EARLIER : (order == 0 ? VOS_SYSTIME_CMP_EQUAL : VOS_SYSTIME_CMP_LATER);
}

uint32_t VOS_SystimeCompare(const VosSysTime* first, const VosSysTime* second) {
  if (first == nullptr || second == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param pstFirstSystime(0x%p), pstSecondSystime(0x%p).",
                      static_cast<const void*>(first), static_cast<const void*>(second));
    return VOS_SYSTIME_CMP_FAIL;
  }
  if (!vosSystimeCheck(first) || !vosSystimeCheck(second)) return VOS_SYSTIME_CMP_FAIL;
  return vosSystimeCompareNoLog(first, second);
}

uint32_t VOS_SystimeRelDayCal(const VosSysTime* first, const VosSysTime* second) {
  if (first == nullptr || second == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param pstFirstSystime(0x%p), pstSecondSystime(0x%p).",
                      static_cast<const void*>(first), static_cast<const void*>(second));
    return VOS_SYSTIME_INVALID;
  }
  if (!vosSystimeCheck(first) || !vosSystimeCheck(second)) return VOS_SYSTIME_INVALID;
  // Only dates count, so 2024-01-02 00:00 against 2024-01-01 23:59 gives 1. An earlier first has
  // to be turned away here, because the unsigned subtraction below would wrap.
  if (compareRecords(*first, *second, true) < 0) return VOS_SYSTIME_INVALID;
  // The day counts of two valid dates differ by well under 2^32.
  return static_cast<uint32_t>(daysOf(first->usYear, first->ucMonth, first->ucDate) -
                               daysOf(second->usYear, second->ucMonth, second->ucDate));
}

VosResult VOS_SystimeRelSecCal(const VosSysTime* first, const VosSysTime* second, uint32_t* seconds) {
  if (first == nullptr || second == nullptr || seconds == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param pstFirstSystime(0x%p), pstSecondSystime(0x%p), puiRelativeSec(0x%p).",
                      static_cast<const void*>(first), static_cast<const void*>(second), static_cast<void*>(seconds));
    return VOS_ERR_INVAL;
  }
  if (!vosSystimeCheck(first) || !vosSystimeCheck(second)) return VOS_ERR_INVAL;
  const uint32_t days = VOS_SystimeRelDayCal(first, second);
  // Both records have passed their checks, so this value can only mean that first's date is
  // earlier.
  if (days == VOS_SYSTIME_INVALID) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:FirstSystime is less than SecondSystime.");
    return VOS_ERR_INVAL;
  }
  const int64_t s1 = first->ucHour * 3600 + first->ucMinute * 60 + first->ucSecond;
  const int64_t s2 = second->ucHour * 3600 + second->ucMinute * 60 + second->ucSecond;
  if (days == 0 && s1 < s2) {
    *seconds = 0;
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The pFirstTm is less than pSecondTm(just second).");
    return VOS_ERR_INVAL;
  }
  // s1 - s2 may be negative once the dates differ: from 23:59:59 to 00:00:00 the next day is 86400
  // + 0 - 86399 = 1. The 32-bit result is exceeded after 49710 days, 6:28:15.
  const int64_t difference = int64_t{days} * kSecondsPerDay + s1 - s2;
  if (difference > int64_t{0xFFFFFFFF}) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The relative seconds(%u days) overflow.",
                      days);
    return VOS_ERR_INVAL;
  }
  *seconds = static_cast<uint32_t>(difference);
  return VOS_OK;
}

VosResult OS_TimeDate2Sec(const VosSysTime* time, uint32_t* high, uint32_t* low) {
  if (time == nullptr || high == nullptr || low == nullptr) return VOS_ERR_INVAL;
  splitWords(secondsOf(*time), high, low);
  return VOS_OK;
}

VosResult VOS_SystimeSecSince1970(const VosSysTime* time, uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param puiTimeInSecHigh(0x%p), puiTimeInSecLow(0x%p).",
                      static_cast<void*>(high), static_cast<void*>(low));
    return VOS_ERR_INVAL;
  }
  if (!VOS_SystimeCheck(time)) return VOS_ERR_INVAL;
  return OS_TimeDate2Sec(time, high, low);
}

VosResult VOS_SystimeMsSince1970(const VosSysTime* time, uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:Inval Param puiTimeInMsHigh(0x%p), puiTimeInMsLow(0x%p).", static_cast<void*>(high),
                      static_cast<void*>(low));
    return VOS_ERR_INVAL;
  }
  if (!VOS_SystimeCheck(time)) return VOS_ERR_INVAL;
  splitWords(millisecondsOf(time->usYear, time->ucMonth, time->ucDate, time->ucHour, time->ucMinute, time->ucSecond,
                            time->uiMillSec),
             high, low);
  return VOS_OK;
}

VosResult VOS_DateTime2MsSince1970(uint32_t date, uint32_t timeOfDay, uint32_t milliseconds, uint32_t* high,
                                   uint32_t* low) {
  if (high == nullptr || low == nullptr) return VOS_ERR_INVAL;
  // The packed fields are not validated: daysOf treats month 0 as January and day 0 as day 1. The
  // top byte of timeOfDay is masked off.
  splitWords(millisecondsOf(date >> 16, (date >> 8) & 0xFF, date & 0xFF, (timeOfDay >> 16) & 0xFF,
                            (timeOfDay >> 8) & 0xFF, timeOfDay & 0xFF, milliseconds),
             high, low);
  return VOS_OK;
}

uint32_t vosSystimeDaysSince1970(const VosSysTime* time) {
  if (time == nullptr || !dateValid(time->usYear, time->ucMonth, time->ucDate)) return VOS_SYSTIME_INVALID;
  return static_cast<uint32_t>(daysOf(time->usYear, time->ucMonth, time->ucDate));
}

uint32_t OS_TimeDateToSec(const VosSysTime* time) {
  if (time == nullptr) return 0;
  // Day count from 1 March of year 0, then moved to 1970-01-01 by 0x86B1BF80
  // (-719499 days in seconds, modulo 2^32).
  int32_t month = static_cast<int32_t>(time->ucMonth) - 2;
  uint32_t year = time->usYear;
  // Starting the year in March puts the leap day at its end, where it needs no case of its own.
  // January and February become months 11 and 12 of the year before.
  if (month < 1) {
    month += 12;
    year -= 1;
  }
  // 367 * month / 12 is the days before the month plus 30: 30 for March, 61 for April, 91 for May.
  // 1970-01-01 gives 477 + 336 + 1 + 718685 = 719499, which the constant cancels to 0.
  const uint32_t days = year / 4 - year / 100 + year / 400 + 367u * static_cast<uint32_t>(month) / 12 + time->ucDate +
                        year * 365u;
  return ((days * 24u + time->ucHour) * 60u + time->ucMinute) * 60u + time->ucSecond + 0x86B1BF80u;
}

void OS_TimeSec2Date(uint32_t seconds, VosSysTime* time) {
  if (time == nullptr) return;
  time->ucSecond = static_cast<uint8_t>(seconds % 60);
  time->ucMinute = static_cast<uint8_t>(seconds / 60 % 60);
  time->ucHour = static_cast<uint8_t>(seconds / 3600 % 24);
  uint32_t days = seconds / 86400;
  uint32_t year = VOS_SYSTIME_FIRST_YEAR;
  // A 32-bit second count holds at most 49710 days, so the walk ends by 2106. Stopping at 365
  // keeps a 366-day year from being taken out of too few days.
  while (days > 365) {
    days -= isLeap(year) ? 366 : 365;
    ++year;
  }
  // Day index 365 is December 31 of a leap year, but January 1 of the next year after a common
  // one.
  if (days == 365 && !isLeap(year)) {
    ++year;
    days = 0;
  }
  uint32_t month = 1;
  // With more than 30 days left, even the longest month can be subtracted without wrapping.
  // Shorter months are settled after the loop: index 59 of a common year leaves 28 after January,
  // February takes those 28, and the result is March 1.
  while (days > 30) {
    days -= monthDays(year, month);
    ++month;
  }
  if (monthDays(year, month) <= days) {
    days -= monthDays(year, month);
    ++month;
  }
  time->usYear = static_cast<uint16_t>(year);
  time->ucMonth = static_cast<uint8_t>(month);
  time->ucDate = static_cast<uint8_t>(days + 1);
  time->uiMillSec = 0;
  time->ucWeek = 0;
}

VosResult VOS_SystimeSec2Time(uint32_t seconds, VosSysTime* time) {
  if (time == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pstSystime is NULL.");
    return VOS_ERR_INVAL;
  }
  OS_TimeSec2Date(seconds, time);
  return VOS_OK;
}

// Expects a valid record and leaves milliseconds and weekday alone; VOS_SystimeAddMs and
// VOS_SystimeSubMs check the record before the call and set the weekday after it.
VosResult vosSystimeSecAdd(VosSysTime* time, int32_t seconds) {
  if (time == nullptr) return VOS_ERR_INVAL;
  if (seconds == 0) return VOS_OK;
  // Worked on a copy: a step out of 1970..65535 leaves the caller's record as it was.
  VosSysTime t = *time;
  if (seconds > 0) {
    const int64_t secondTotal = int64_t{t.ucSecond} + seconds;
    const int64_t minuteTotal = t.ucMinute + secondTotal / 60;
    const int64_t hourTotal = t.ucHour + minuteTotal / 60;
    int64_t days = hourTotal / 24;
    t.ucSecond = static_cast<uint8_t>(secondTotal % 60);
    t.ucMinute = static_cast<uint8_t>(minuteTotal % 60);
    t.ucHour = static_cast<uint8_t>(hourTotal % 24);
    // One step per day, at most 24856 for a valid time of day, so month lengths and leap days are
    // left to dayForward.
    for (; days > 0; --days) {
      if (!dayForward(t)) return VOS_ERR_INVAL;
    }
  } else {
    // Borrows whole days until the time of day is no longer negative: 00:00:10 minus 20 seconds is
    // -10, then 86390, which is 23:59:50 on the day before.
    int64_t secondOfDay = int64_t{t.ucHour} * 3600 + t.ucMinute * 60 + t.ucSecond + seconds;
    while (secondOfDay < 0) {
      secondOfDay += kSecondsPerDay;
      if (!dayBack(t)) return VOS_ERR_INVAL;
    }
    t.ucHour = static_cast<uint8_t>(secondOfDay / 3600);
    t.ucMinute = static_cast<uint8_t>(secondOfDay % 3600 / 60);
    t.ucSecond = static_cast<uint8_t>(secondOfDay % 60);
  }
  *time = t;
  return VOS_OK;
}

VosResult VOS_SystimeAddMs(VosSysTime* time, uint32_t milliseconds) {
  if (!VOS_SystimeCheck(time)) return VOS_ERR_INVAL;
  VosSysTime t = *time;
  // A checked record holds at most 999, so the sum is at most 1998 and one carry is enough.
  t.uiMillSec += milliseconds % 1000;
  uint32_t carry = 0;
  if (t.uiMillSec >= 1000) {
    t.uiMillSec -= 1000;
    carry = 1;
  }
  if (vosSystimeSecAdd(&t, static_cast<int32_t>(milliseconds / 1000 + carry)) != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Systime(%d) leaves the valid years.",
                      time->usYear);
    return VOS_ERR_INVAL;
  }
  (void)OS_TimeWeekDaySet(&t);
  *time = t;
  return VOS_OK;
}

VosResult VOS_SystimeSubMs(VosSysTime* time, uint32_t milliseconds) {
  if (!VOS_SystimeCheck(time)) return VOS_ERR_INVAL;
  VosSysTime t = *time;
  // The extra 1000 keeps the result between 1 and 1999, and a value below 1000 shows that a second
  // was borrowed: 200 - 300 gives 900 with a borrow, 500 - 300 gives 1200, stored as 200.
  t.uiMillSec = t.uiMillSec - milliseconds % 1000 + 1000;
  uint32_t borrow = 0;
  if (t.uiMillSec < 1000) {
    borrow = 1;
  } else {
    t.uiMillSec -= 1000;
  }
  if (vosSystimeSecAdd(&t, -static_cast<int32_t>(milliseconds / 1000 + borrow)) != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Systime(%d) leaves the valid years.",
                      time->usYear);
    return VOS_ERR_INVAL;
  }
  (void)OS_TimeWeekDaySet(&t);
  *time = t;
  return VOS_OK;
}

// The caller's buffer must hold VOS_SYSTIME_STR_SIZE bytes, as its size is not passed in.
// 9999-12-31:23-59-59 fills it exactly with its terminator. The fields are printed without being
// validated.
VosResult VOS_Systime2Str(char* text, const VosSysTime* time) {
  if (text == nullptr || time == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param cpStrDT(0x%p), pstSystime(0x%p).",
                      static_cast<void*>(text), static_cast<const void*>(time));
    return VOS_ERR_INVAL;
  }
  // Years past 9999 (and unchecked fields) can need more than the 19 characters; the
  // bounded print then leaves an empty text, which is reported, not passed off as done.
  if (VOS_sprintf_s(text, VOS_SYSTIME_STR_SIZE, "%d-%d-%d:%d-%d-%d", time->usYear, time->ucMonth, time->ucDate,
                    time->ucHour, time->ucMinute, time->ucSecond) < 0) {
    text[0] = '\0';
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Systime(%d) does not fit the text.",
                      time->usYear);
    return VOS_ERR_INVAL;
  }
  return VOS_OK;
}
