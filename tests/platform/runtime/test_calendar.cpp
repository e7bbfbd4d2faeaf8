// Calendar conversions: every day of 1970..2106 checked against a day count kept by the
// test itself, the documented values, the refusals, and failing arithmetic that must leave
// the caller's record alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "systime_builder.h"
#include "vos_calendar.h"
#include "vos_errno.h"

namespace {

using trelvio::test::makeTime;

using trelvio::test::sameTime;

// std::to_string promotes the uint8_t fields to int, so a month of 3 prints as the digit 3 and not
// as a control character. Nothing is padded and nothing is checked, so invalid records can be
// shown in failure messages too.
std::string show(const VosSysTime& t) {
  return std::to_string(t.usYear) + "-" + std::to_string(t.ucMonth) + "-" + std::to_string(t.ucDate) + " " +
         std::to_string(t.ucHour) + ":" + std::to_string(t.ucMinute) + ":" + std::to_string(t.ucSecond) + "." +
         std::to_string(t.uiMillSec) + " w" + std::to_string(t.ucWeek);
}

// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t pair(uint32_t high, uint32_t low) { return uint64_t{high} << 32 | low; }

}  // namespace

// Walks the calendar one day at a time with the test's own month table, so every
// conversion is checked against an independent day count.
TEST(CalendarTest, EveryDayFrom1970To2106MatchesACountedDay) {
  const int commonDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Days since 1970-01-01, which itself is day 0. The innermost loop header advances the count
  // together with the day of the month, so it runs on across months and years without being reset.
  uint64_t dayCount = 0;
  for (int year = 1970; year <= 2106; ++year) {
    // The range holds both century cases: 2000 is a leap year through the rule of 400, 2100 is
    // not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      const int length = commonDays[month - 1] + (month == 2 && leap ? 1 : 0);
      ASSERT_EQ(OS_TimeMonthDaysGet(static_cast<uint16_t>(year), static_cast<uint8_t>(month)),
                static_cast<uint32_t>(length));
      for (int day = 1; day <= length; ++day, ++dayCount) {
        // A time of day that walks through the whole range as the days pass.
        const uint32_t secondOfDay = static_cast<uint32_t>((dayCount * 7919) % 86400);
        // Day 11 gives 11 * 7919 % 86400 = 709 seconds, which is 00:11:49, with 11 milliseconds.
        // 7919 shares no factor with 86400, so no time of day repeats within the roughly 50000
        // days walked.
        VosSysTime t = makeTime(static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                                static_cast<uint8_t>(secondOfDay / 3600), static_cast<uint8_t>(secondOfDay / 60 % 60),
                                static_cast<uint8_t>(secondOfDay % 60), static_cast<uint32_t>(dayCount % 1000));
        SCOPED_TRACE(show(t));
        const uint64_t seconds = dayCount * 86400 + secondOfDay;
        ASSERT_EQ(vosSystimeDaysSince1970(&t), dayCount);
        uint32_t high = 0, low = 0;
        ASSERT_EQ(VOS_SystimeSecSince1970(&t, &high, &low), 0u);
        ASSERT_EQ(pair(high, low), seconds);
        ASSERT_EQ(VOS_SystimeMsSince1970(&t, &high, &low), 0u);
        ASSERT_EQ(pair(high, low), seconds * 1000 + t.uiMillSec);
        // The date and the time travel as packed words: year or hour from bit 16 up, month or
        // minute in bits 8 to 15, day or second in the low byte. 2016-03-01 is 0x07E00301.
        ASSERT_EQ(VOS_DateTime2MsSince1970(uint32_t(year) << 16 | uint32_t(month) << 8 | uint32_t(day),
                                           uint32_t(t.ucHour) << 16 | uint32_t(t.ucMinute) << 8 | t.ucSecond,
                                           t.uiMillSec, &high, &low),
                  0u);
        ASSERT_EQ(pair(high, low), seconds * 1000 + t.uiMillSec);
        // The result has 32 bits, so for days after 2106-02-07 the expected value is the count of
        // seconds modulo 2^32.
        ASSERT_EQ(OS_TimeDateToSec(&t), static_cast<uint32_t>(seconds));
        ASSERT_EQ(VOS_SystimeWeekDayGet(&t), 0u);
        // Weekdays count from Sunday as 0, so day 0 gives 4. The call above has just written
        // ucWeek into t.
        ASSERT_EQ(t.ucWeek, (4 + dayCount) % 7) << "1970-01-01 was a Thursday";
        // The way back takes 32-bit seconds, so the rest of 2106 after the limit is checked in the
        // forward direction alone.
        if (seconds <= 0xFFFFFFFFu) {
          VosSysTime back{};
          back.ucWeek = 9;
          OS_TimeSec2Date(static_cast<uint32_t>(seconds), &back);
          // t now carries a weekday and milliseconds. A count of whole seconds cannot give back
          // the milliseconds, so both fields are cleared in the expected record.
          VosSysTime expected = t;
          expected.uiMillSec = 0;
          expected.ucWeek = 0;  // not computed by the conversion
          ASSERT_TRUE(sameTime(back, expected)) << show(back);
        }
      }
    }
  }
}

TEST(CalendarTest, DocumentedValues) {
  EXPECT_EQ(OS_TimeMonthDaysGet(2000, 2), 29u);
  EXPECT_EQ(OS_TimeMonthDaysGet(2016, 2), 29u);
  EXPECT_EQ(OS_TimeMonthDaysGet(1900, 2), 28u);
  EXPECT_EQ(OS_TimeMonthDaysGet(2015, 2), 28u);
  // A bad month answers 255 here, whereas VOS_SystimeMaxDateGet answers 0xFFFFFFFF. The two
  // refusals must not be mixed up by callers.
  EXPECT_EQ(OS_TimeMonthDaysGet(2016, 13), 255u);
  EXPECT_EQ(VOS_SystimeMaxDateGet(2016, 2), 29u);

  uint32_t high = 9, low = 9;
  VosSysTime epoch = makeTime(1970, 1, 1);
  EXPECT_EQ(VOS_SystimeSecSince1970(&epoch, &high, &low), 0u);
  EXPECT_EQ(pair(high, low), 0u);
  // Noon on day 16861: 16861 * 86400 + 43200 = 1456833600.
  VosSysTime march = makeTime(2016, 3, 1, 12);
  EXPECT_EQ(VOS_SystimeSecSince1970(&march, &high, &low), 0u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 1456833600u);

  // The pairs sit on edges: the last second of 1970 and the first of 1971 (365 * 86400 =
  // 31536000), a leap day (day 789), and the largest 32-bit count.
  struct Case {
    uint32_t seconds;
    VosSysTime date;
  } fromSeconds[] = {
      {1456833600u, makeTime(2016, 3, 1, 12)},
      {31535999u, makeTime(1970, 12, 31, 23, 59, 59)},
      {31536000u, makeTime(1971, 1, 1)},
      {68169600u, makeTime(1972, 2, 29)},
      {0xFFFFFFFFu, makeTime(2106, 2, 7, 6, 28, 15)},
  };
  for (const Case& c : fromSeconds) {
    VosSysTime t{};
    EXPECT_EQ(VOS_SystimeSec2Time(c.seconds, &t), 0u);
    EXPECT_TRUE(sameTime(t, c.date)) << c.seconds << " gave " << show(t);
  }

  VosSysTime newYear = makeTime(2024, 1, 1);
  EXPECT_EQ(OS_TimeWeekDaySet(&newYear), 0u);
  EXPECT_EQ(newYear.ucWeek, 1u);

  char text[VOS_SYSTIME_STR_SIZE];
  VosSysTime stamp = makeTime(2016, 3, 1, 12, 5, 9);
  EXPECT_EQ(VOS_Systime2Str(text, &stamp), 0u);
  // The text has no leading zeros, and a colon separates the date from the time, so its length
  // varies with the values.
  EXPECT_STREQ(text, "2016-3-1:12-5-9");
}

TEST(CalendarTest, ComparisonAndDifferences) {
  VosSysTime a = makeTime(2016, 3, 1, 12, 0, 0, 1);
  VosSysTime b = makeTime(2016, 3, 1, 12, 0, 0, 2);
  // The answers are 1 for earlier, 2 for equal and 3 for later. 0 is kept for a refusal, so it
  // must not be read as "equal".
  EXPECT_EQ(VOS_SystimeCompare(&a, &b), 1u);
  EXPECT_EQ(VOS_SystimeCompare(&a, &a), 2u);
  EXPECT_EQ(VOS_SystimeCompare(&b, &a), 3u);
  VosSysTime nextDay = makeTime(2016, 3, 2);
  EXPECT_EQ(vosSystimeCompareNoLog(&nextDay, &b), 3u) << "the date decides before the time of day";
  EXPECT_EQ(VOS_SystimeCompare(&a, nullptr), 0u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);

  VosSysTime yearEnd = makeTime(2015, 12, 31, 23);
  VosSysTime march = makeTime(2016, 3, 1, 1);
  // The day difference looks at the dates alone: 31 days to 31 January, 29 to 29 February and 1
  // more make 61, although the real span is 22 hours shorter.
  EXPECT_EQ(VOS_SystimeRelDayCal(&march, &yearEnd), 61u);
  // A first date before the second answers 0xFFFFFFFF, the same value as an invalid record.
  EXPECT_EQ(VOS_SystimeRelDayCal(&yearEnd, &march), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_SystimeRelDayCal(&march, &march), 0u);
  VosSysTime far = makeTime(2105, 6, 30);
  VosSysTime early = makeTime(1971, 2, 27);
  EXPECT_EQ(VOS_SystimeRelDayCal(&far, &early), vosSystimeDaysSince1970(&far) - vosSystimeDaysSince1970(&early));

  uint32_t seconds = 7;
  EXPECT_EQ(VOS_SystimeRelSecCal(&march, &yearEnd, &seconds), 0u);
  // From 23:00 to 01:00 the clock goes back 22 hours, so the 61 days shrink to 5270400 - 79200 =
  // 5191200 seconds.
  EXPECT_EQ(seconds, 61u * 86400 - 22 * 3600);
  VosSysTime sameDayLater = makeTime(2016, 3, 1, 2);
  seconds = 7;
  // With equal dates and a later second time the call fails but has already set the out word to 0.
  // With an earlier date, below, the word keeps its 7. After a 22 its content therefore means
  // nothing.
  EXPECT_EQ(VOS_SystimeRelSecCal(&march, &sameDayLater, &seconds), 22u);
  EXPECT_EQ(seconds, 0u);
  seconds = 7;
  EXPECT_EQ(VOS_SystimeRelSecCal(&yearEnd, &march, &seconds), 22u);
  EXPECT_EQ(seconds, 7u);
  EXPECT_EQ(VOS_SystimeRelSecCal(&march, &yearEnd, nullptr), 22u);
  // 2^32 seconds are about 136 years: a longer span does not fit the out word.
  VosSysTime late = makeTime(2107, 1, 1);
  // From here to 2107-01-01 are 50038 days, or 4323283200 seconds, just above the 32-bit limit of
  // 4294967295.
  VosSysTime start = makeTime(1970, 1, 1);
  seconds = 7;
  EXPECT_EQ(VOS_SystimeRelSecCal(&late, &start, &seconds), 22u);
  EXPECT_EQ(seconds, 7u);
}

TEST(CalendarTest, AddingAndSubtractingTime) {
  // 59.600 seconds plus 1.500 carry through minute, hour and day, and 2016 being a leap year the
  // result is 29 February, not 1 March.
  VosSysTime t = makeTime(2016, 2, 28, 23, 59, 59, 600);
  EXPECT_EQ(VOS_SystimeAddMs(&t, 1500), 0u);
  EXPECT_TRUE(sameTime(t, [] {
    VosSysTime e = makeTime(2016, 2, 29, 0, 0, 1, 100);
    // The millisecond steps also fill in the weekday, so the expected record needs it: 2016-02-29
    // was a Monday.
    e.ucWeek = 1;
    return e;
  }())) << show(t);

  VosSysTime m = makeTime(2016, 3, 1);
  EXPECT_EQ(VOS_SystimeSubMs(&m, 1), 0u);
  VosSysTime leapEve = makeTime(2016, 2, 29, 23, 59, 59, 999);
  leapEve.ucWeek = 1;
  EXPECT_TRUE(sameTime(m, leapEve)) << show(m);

  // A long step crosses years both ways and comes back to the same instant.
  VosSysTime s = makeTime(1999, 12, 31, 23, 59, 59, 500);
  // The step of 0xFFFFFFFF ms is a little over 49 days and 17 hours, reaching 19 February 2000.
  // The copy gets its weekday set before the comparison because the two steps wrote one into s.
  VosSysTime before = s;
  EXPECT_EQ(VOS_SystimeAddMs(&s, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(VOS_SystimeSubMs(&s, 0xFFFFFFFFu), 0u);
  (void)OS_TimeWeekDaySet(&before);
  EXPECT_TRUE(sameTime(s, before)) << show(s);

  VosSysTime secs = makeTime(2015, 12, 31, 23, 59, 30);
  // The first 31 seconds reach 2016-01-01 00:00:01, and 60 days more pass January (31) and the
  // leap February (29). The step is signed, so the same call with a negative value goes back.
  EXPECT_EQ(vosSystimeSecAdd(&secs, 31 + 86400 * 60), 0u);
  EXPECT_TRUE(sameTime(secs, makeTime(2016, 3, 1, 0, 0, 1))) << show(secs);
  EXPECT_EQ(vosSystimeSecAdd(&secs, -(86400 * 60 + 31)), 0u);
  EXPECT_TRUE(sameTime(secs, makeTime(2015, 12, 31, 23, 59, 30))) << show(secs);
}

TEST(CalendarTest, FailingArithmeticLeavesTheRecordUnchanged) {
  // The epoch is the lowest valid instant, so one step back in either unit has no result to store.
  VosSysTime epoch = makeTime(1970, 1, 1);
  VosSysTime copy = epoch;
  EXPECT_EQ(vosSystimeSecAdd(&epoch, -1), 22u);
  EXPECT_TRUE(sameTime(epoch, copy));
  EXPECT_EQ(VOS_SystimeSubMs(&epoch, 1), 22u);
  EXPECT_TRUE(sameTime(epoch, copy));

  // 65535 is the largest year a 16-bit field can hold. A carry out of its last millisecond would
  // wrap the year to 0.
  VosSysTime last = makeTime(65535, 12, 31, 23, 59, 59, 999);
  copy = last;
  EXPECT_EQ(VOS_SystimeAddMs(&last, 1), 22u);
  EXPECT_TRUE(sameTime(last, copy));
  EXPECT_EQ(vosSystimeSecAdd(&last, 1), 22u);
  EXPECT_TRUE(sameTime(last, copy));
  EXPECT_EQ(VOS_SystimeAddMs(&last, 0), 0u) << "no step, no overflow";

  // The highest year still converts exactly.
  uint32_t high = 0, low = 0;
  VosSysTime end = makeTime(65535, 12, 31, 23, 59, 59);
  EXPECT_EQ(VOS_SystimeSecSince1970(&end, &high, &low), 0u);
  const uint64_t days = vosSystimeDaysSince1970(&end);
  EXPECT_EQ(pair(high, low), days * 86400 + 86399);
}

TEST(CalendarTest, InvalidRecordsAndNullPointersAreRefused) {
  // Each record breaks one field and keeps the others valid, so a missing range check shows up on
  // its own. Second 60 is refused, which means leap seconds cannot be represented.
  const VosSysTime invalid[] = {
      makeTime(1969, 12, 31), makeTime(2016, 0, 1),  makeTime(2016, 255, 1),        makeTime(2016, 13, 1),
      makeTime(2016, 1, 0),   makeTime(2015, 2, 29), makeTime(2016, 4, 31),         makeTime(2016, 1, 1, 24),
      makeTime(2016, 1, 1, 0, 60), makeTime(2016, 1, 1, 0, 0, 60), makeTime(2016, 1, 1, 0, 0, 0, 1000),
  };
  for (const VosSysTime& bad : invalid) {
    SCOPED_TRACE(show(bad));
    VosSysTime t = bad;
    // The error number is cleared first, so the 22 read below must come from this check and not
    // from an earlier iteration.
    VOS_ErrorNoSet(0);
    EXPECT_EQ(vosSystimeCheck(&t), 0u);
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
    EXPECT_EQ(VOS_SystimeCheck(&t), 0u);
    EXPECT_EQ(vosSystimeValid(&t), 0u);
    EXPECT_EQ(VOS_SystimeWeekDayGet(&t), 22u);
    uint32_t high = 5, low = 5;
    EXPECT_EQ(VOS_SystimeSecSince1970(&t, &high, &low), 22u);
    EXPECT_EQ(VOS_SystimeMsSince1970(&t, &high, &low), 22u);
    EXPECT_EQ(high + low, 10u);
    EXPECT_EQ(VOS_SystimeAddMs(&t, 5), 22u);
    EXPECT_EQ(VOS_SystimeSubMs(&t, 5), 22u);
    // This comes after the weekday, add and subtract calls on t, so it covers a partial write by
    // any of the three.
    EXPECT_TRUE(sameTime(t, bad));
    VosSysTime valid = makeTime(2016, 1, 1);
    EXPECT_EQ(VOS_SystimeCompare(&t, &valid), 0u);
    EXPECT_EQ(VOS_SystimeRelDayCal(&valid, &t), 0xFFFFFFFFu);
  }
  // The weekday setter that looks at the date alone accepts a bad time of day.
  VosSysTime badTime = makeTime(2016, 2, 29, 99);
  EXPECT_EQ(vosSystimeWeekDaySet(&badTime), 0u);
  EXPECT_EQ(badTime.ucWeek, 1u);
  VosSysTime badDate = makeTime(2015, 2, 29);
  EXPECT_EQ(vosSystimeWeekDaySet(&badDate), 22u);
  EXPECT_EQ(vosSystimeDaysSince1970(&badDate), 0xFFFFFFFFu);

  // Years before 1970 are refused here, while OS_TimeMonthDaysGet answered for 1900 above.
  EXPECT_EQ(VOS_SystimeMaxDateGet(1969, 1), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_SystimeMaxDateGet(2016, 0), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_SystimeMaxDateGet(2016, 13), 0xFFFFFFFFu);

  VosSysTime t = makeTime(2016, 3, 1);
  uint32_t word = 0;
  char text[VOS_SYSTIME_STR_SIZE];
  // Null pointers follow the answer style of the function: the validity checks give 0, the
  // conversions 22, the day counts 0xFFFFFFFF.
  EXPECT_EQ(VOS_SystimeCheck(nullptr), 0u);
  EXPECT_EQ(vosSystimeValid(nullptr), 0u);
  EXPECT_EQ(VOS_SystimeWeekDayGet(nullptr), 22u);
  EXPECT_EQ(VOS_SystimeSecSince1970(nullptr, &word, &word), 22u);
  EXPECT_EQ(VOS_SystimeSecSince1970(&t, nullptr, &word), 22u);
  EXPECT_EQ(VOS_SystimeMsSince1970(&t, &word, nullptr), 22u);
  EXPECT_EQ(VOS_SystimeSec2Time(0, nullptr), 22u);
  EXPECT_EQ(VOS_SystimeAddMs(nullptr, 1), 22u);
  EXPECT_EQ(VOS_SystimeRelDayCal(nullptr, &t), 0xFFFFFFFFu);
  EXPECT_EQ(vosSystimeDaysSince1970(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(vosSystimeSecAdd(nullptr, 1), 22u);
  EXPECT_EQ(VOS_Systime2Str(nullptr, &t), 22u);
  EXPECT_EQ(VOS_Systime2Str(text, nullptr), 22u);
  // A year of five digits does not fit the 19 characters: refused, not cut.
  VosSysTime wide = makeTime(10000, 12, 31, 23, 59, 59);
  EXPECT_EQ(VOS_Systime2Str(text, &wide), 22u);
  // The buffer was never filled before, so the refusal itself must have written the terminator.
  // "10000-12-31:23-59-59" would need 20 characters.
  EXPECT_STREQ(text, "");
}
