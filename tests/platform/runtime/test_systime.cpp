// The library clock: zero until set, setting and its hooks, the refusals, the 19-character
// parse, the debug commands seen through the show sink, and the time-change record text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "systime_builder.h"
#include "vos_calendar.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_show_testing.h"
#include "vos_systime.h"
#include "vos_systime_testing.h"

namespace {

std::string g_shown;
void captureShow(uint32_t, const char* text) { g_shown += text; }

using trelvio::test::makeTime;

using trelvio::test::sameTime;

VosSysTime sysNow() {
  VosSysTime t{};
  EXPECT_EQ(vosSystimeSysGet(&t), 0u);
  return t;
}

struct KindCall {
  VosSysTime oldTime, newTime;
  uint32_t notify, kind;
};
std::vector<KindCall> g_kindCalls;
void kindHook(const VosSysTime* oldTime, const VosSysTime* newTime, uint32_t notify, uint32_t kind) {
  g_kindCalls.push_back({*oldTime, *newTime, notify, kind});
}
int g_changeCalls = 0;
uint32_t g_changeThird = 99;
void changeHook(const VosSysTime*, const VosSysTime*, uint32_t third) {
  ++g_changeCalls;
  g_changeThird = third;
}
int g_tableCalls = 0;
void tableHook(const VosSysTime*, const VosSysTime* newTime, uint32_t) {
  if (newTime->usYear == 2020) ++g_tableCalls;
}
VosResult g_checkAnswer = 0;
VosResult checkHook(const VosSysTime*) { return g_checkAnswer; }
uint32_t g_notifyFlags = 99;
void notifyHook(const VosSysTime*, const VosSysTime*, const VosSysTime* oldSys, const VosSysTime* newSys,
                const VosSysTime*, const VosSysTime*, uint32_t flags) {
  EXPECT_NE(oldSys->usYear, newSys->usYear);
  g_notifyFlags = flags;
}
// A time zone one hour east of the system time.
VosResult lmtFromSys(const VosSysTime* in, VosSysTime* out) {
  *out = *in;
  return vosSystimeSecAdd(out, 3600);
}
VosResult sysFromLmt(const VosSysTime* in, VosSysTime* out) {
  *out = *in;
  return vosSystimeSecAdd(out, -3600);
}
VosResult refuseConversion(const VosSysTime*, VosSysTime*) { return 1234; }
VosResult extTime(VosSysTime* out) {
  *out = makeTime(2001, 1, 1);
  return 5;
}

class SystimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vosSystimeTestingReset();
    vosHookTableReset();
    (void)VOS_CpuTickRecordSwitchSet(0);
    g_shown.clear();
    g_kindCalls.clear();
    g_changeCalls = g_tableCalls = 0;
    g_checkAnswer = 0;
    vosShowTestingSinkSet(&captureShow);
  }
  void TearDown() override {
    vosShowTestingSinkSet(nullptr);
    vosHookTableReset();
    vosSystimeTestingReset();
  }
};

}  // namespace

TEST_F(SystimeTest, TheClockReadsZeroUntilSet) {
  VosSysTime t = makeTime(1, 1, 1);
  EXPECT_EQ(vosSystimeGet(&t), 0u);
  EXPECT_TRUE(sameTime(t, VosSysTime{}));
  EXPECT_TRUE(sameTime(sysNow(), VosSysTime{}));
  EXPECT_EQ(vosSystimeLocalGet(&t), 0u);
  EXPECT_TRUE(sameTime(t, VosSysTime{}));
  uint32_t high = 7, low = 7;
  EXPECT_EQ(VOS_SystimeSecSince1970Get(&high, &low), 22u) << "a zero record is no valid time";
  EXPECT_EQ(VOS_SystimeSecSince1970Get(nullptr, &low), 22u);
  EXPECT_EQ(vosSystimeAllGet(nullptr), 0xFFFFFFFFu);
}

TEST_F(SystimeTest, SetStoresTheTimeWithItsWeekday) {
  const VosSysTime march = makeTime(2016, 3, 1, 12);
  EXPECT_EQ(VOS_SystimeSet(&march), 0u);
  EXPECT_TRUE(sameTime(sysNow(), makeTime(2016, 3, 1, 12, 0, 0, 0, 2))) << "Tuesday";
  uint32_t high = 7, low = 7;
  EXPECT_EQ(VOS_SystimeSecSince1970Get(&high, &low), 0u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 1456833600u);
  VosSysTimeAll all{};
  EXPECT_EQ(vosSystimeAllGet(&all), 0u);
  EXPECT_TRUE(sameTime(all.sys, sysNow()));
  EXPECT_TRUE(sameTime(all.lmt, VosSysTime{})) << "no time-zone package derives the LMT record";
  VosSysTime lmt{};
  EXPECT_EQ(vosSystimeGet(&lmt), 0u);
  EXPECT_TRUE(sameTime(lmt, VosSysTime{}));

  for (const VosSysTime& bad : {makeTime(2016, 13, 1), makeTime(1969, 12, 31), makeTime(2015, 2, 29)}) {
    EXPECT_EQ(VOS_SystimeSet(&bad), 22u);
  }
  EXPECT_EQ(VOS_SystimeSet(nullptr), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_TRUE(sameTime(sysNow(), makeTime(2016, 3, 1, 12, 0, 0, 0, 2))) << "refused sets change nothing";
}

TEST_F(SystimeTest, ASetCallsTheChangeHooks) {
  EXPECT_EQ(VOS_SystimeChangeHookReg(&kindHook), 0u);
  EXPECT_EQ(VOS_SystimeChangeHookReg(nullptr), 0u) << "null is ignored";
  EXPECT_EQ(VOS_TimeChangeHookReg(reinterpret_cast<VosHookFunc>(&changeHook)), 0u);
  const VosSystimeChangeEntry entries[2] = {{1, &tableHook}, {2, &tableHook}};
  VosSystimeChangeTable table{2, entries};
  vosHookStore(VOS_HOOK_TIME_CHANGE_LIST, &table);
  EXPECT_EQ(VOS_SystimeNotifyHookReg(&notifyHook), 0u);

  const VosSysTime first = makeTime(2019, 5, 5);
  const VosSysTime second = makeTime(2020, 6, 6);
  ASSERT_EQ(VOS_SystimeSet(&first), 0u);
  g_kindCalls.clear();
  ASSERT_EQ(VOS_SystimeSet(&second), 0u);
  ASSERT_EQ(g_kindCalls.size(), 3u);
  for (uint32_t kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(g_kindCalls[kind].kind, kind);
    EXPECT_EQ(g_kindCalls[kind].notify, 1u);
  }
  EXPECT_EQ(g_kindCalls[0].oldTime.usYear, 2019u);
  EXPECT_EQ(g_kindCalls[0].newTime.usYear, 2020u);
  EXPECT_EQ(g_changeCalls, 2);
  EXPECT_EQ(g_changeThird, 0u);
  EXPECT_EQ(g_tableCalls, 2);
  EXPECT_EQ(g_notifyFlags, 0u) << "no daylight state, no change of it";
}

TEST_F(SystimeTest, ARefusedChangeKeepsTheOldTime) {
  const VosSysTime before = makeTime(2019, 5, 5);
  ASSERT_EQ(VOS_SystimeSet(&before), 0u);
  vosHookStore(VOS_HOOK_TIME_SET_CHECK, &checkHook);
  g_checkAnswer = 77;
  const VosSysTime after = makeTime(2020, 6, 6);
  EXPECT_EQ(VOS_SystimeSet(&after), 77u);
  EXPECT_EQ(sysNow().usYear, 2019u);
  g_checkAnswer = 0;
  EXPECT_EQ(VOS_SystimeSet(&after), 0u);
  EXPECT_EQ(sysNow().usYear, 2020u);
}

TEST_F(SystimeTest, ConversionHooksDeriveTheLmtRecord) {
  ASSERT_EQ(VOS_SystimeLmtConvHookReg(&lmtFromSys), 0u);
  const VosSysTime t = makeTime(2016, 3, 1, 23, 30);
  ASSERT_EQ(VOS_SystimeSet(&t), 0u);
  VosSysTime lmt{};
  EXPECT_EQ(vosSystimeGet(&lmt), 0u);
  EXPECT_EQ(lmt.ucDate, 2u);
  EXPECT_EQ(lmt.ucHour, 0u);
  ASSERT_EQ(VOS_SystimeLocalConvHookReg(&refuseConversion), 0u);
  const VosSysTime later = makeTime(2017, 1, 1);
  EXPECT_EQ(VOS_SystimeSet(&later), 1234u);
  EXPECT_EQ(sysNow().usYear, 2016u);
}

TEST_F(SystimeTest, ParsesNineteenCharacterTimes) {
  VosSysTime t{};
  EXPECT_EQ(vosSystimeStrParse("2016-02-29/23:59:59", &t), 0u);
  EXPECT_TRUE(sameTime(t, makeTime(2016, 2, 29, 23, 59, 59, 0, 1))) << "Monday";
  const char* refused[] = {
      "2015-02-29/23:59:59",  "2016-02-29/23:59:5",   "2016-2-29/23:59:59",  "2016-02-29/23:59:590",
      "2016-02-29 23:59:59",  "2016/02/29/23:59:59",  "2016-02-29/24:00:00", "2016-13-01/00:00:00",
      "1969-12-31/23:59:59",  "2016-02-2a/23:59:59",  "+016-02-29/23:59:59", "",
  };
  for (const char* text : refused) {
    VosSysTime untouched = makeTime(2000, 1, 1);
    EXPECT_EQ(vosSystimeStrParse(text, &untouched), 22u) << text;
    EXPECT_TRUE(sameTime(untouched, makeTime(2000, 1, 1))) << text;
  }
  EXPECT_EQ(vosSystimeStrParse(nullptr, &t), 22u);
  EXPECT_EQ(vosSystimeStrParse("2016-02-29/23:59:59", nullptr), 22u);
}

TEST_F(SystimeTest, SetCommandByKind) {
  EXPECT_EQ(vosSystimeSetCmd(0, "2016-03-01/12:00:00", 0), 0u);
  EXPECT_NE(g_shown.find("\r\nset time to zarvo successful."), std::string::npos) << g_shown;
  EXPECT_NE(g_shown.find(std::string(80, '*')), std::string::npos);
  EXPECT_EQ(sysNow().ucWeek, 2u);

  struct Case {
    uint32_t kind;
    const char* text;
    const char* shown;
  } refused[] = {
      {0, "2016-3-01/12:00:00", "\r\nset time to zarvo failed, for the time is invalid."},
      {1, "2016-03-01/12:00:00", "\r\nno support LMT time settings, please load the \"vos_timezone\" package."},
      {2, "2016-03-01/12:00:00", "\r\nno support Local time settings, please load the \"vos_timezone\" package."},
      {3, "2016-03-01/12:00:00", "\r\nset time to zarvo failed, for the systime type is invalid."},
  };
  for (const Case& c : refused) {
    g_shown.clear();
    EXPECT_EQ(vosSystimeSetCmd(c.kind, c.text, 0), 22u);
    EXPECT_NE(g_shown.find(c.shown), std::string::npos) << g_shown;
  }
  EXPECT_EQ(sysNow().usYear, 2016u);

  ASSERT_EQ(VOS_SystimeLmtSetHookReg(&sysFromLmt), 0u);
  g_shown.clear();
  EXPECT_EQ(vosSystimeSetCmd(1, "2017-01-01/00:30:00", 0), 0u);
  EXPECT_TRUE(sameTime(sysNow(), makeTime(2016, 12, 31, 23, 30, 0, 0, 6)));
  ASSERT_EQ(VOS_SystimeLocalSetHookReg(&refuseConversion), 0u);
  g_shown.clear();
  EXPECT_EQ(vosSystimeSetCmd(2, "2018-01-01/00:00:00", 0), 1234u);
  EXPECT_NE(g_shown.find("\r\nset time to zarvo failed."), std::string::npos) << g_shown;
}

TEST_F(SystimeTest, OsClockCommands) {
  // Never set: nothing is handed to the OS.
  EXPECT_NE(vosSystimeToOsCmd(0), 0u);
  EXPECT_NE(g_shown.find("\r\nset systime zarvo-to-os failed."), std::string::npos) << g_shown;
  g_shown.clear();
  EXPECT_EQ(vosSystimeFromOsCmd(0), 0u);
  EXPECT_NE(g_shown.find("\r\nset systime os-to-zarvo successful."), std::string::npos) << g_shown;
  EXPECT_GE(sysNow().usYear, 2024u);
#ifndef _WIN32
  // On the host the stand-in refuses to set the clock; on Windows the OS clock is never
  // offered a real time by a test.
  g_shown.clear();
  EXPECT_NE(vosSystimeToOsCmd(0), 0u);
  EXPECT_NE(g_shown.find("\r\nset systime zarvo-to-os failed."), std::string::npos) << g_shown;
#endif
}

TEST_F(SystimeTest, BootTimeAndChangeBoxViews) {
  EXPECT_EQ(vosBootTimeRecord(), 0u);
  EXPECT_EQ(VOS_BootTimeShow(0), 0u);
  EXPECT_NE(g_shown.find("\r\n system start at 0000-00-00 00:00:00.000"), std::string::npos) << g_shown;
  EXPECT_NE(g_shown.find(std::string(60, '*')), std::string::npos);
  g_shown.clear();
  EXPECT_EQ(VOS_SystimeChangeBoxShow(0), 0u);
  EXPECT_NE(g_shown.find("\r\n VOS_SYSTIME_CHANGE_BOX_SWITCH is False."), std::string::npos) << g_shown;
  EXPECT_EQ(VOS_CpuTickRecordSwitchSet(5), 0u);
  g_shown.clear();
  EXPECT_EQ(VOS_SystimeChangeBoxShow(0), 0u);
  EXPECT_NE(g_shown.find("\r\n VOS_SYSTIME_SEGMENT_NUM is zero."), std::string::npos) << g_shown;
  EXPECT_EQ(vosSystimeBoxInit(), 0u);
}

TEST_F(SystimeTest, ChangeBoxInfoText) {
  VosSystimeChangeBox box{};
  std::memcpy(box.magic, "RCTS", 4);
  box.cpuTickPerMs = 3000000;
  box.time = makeTime(2016, 3, 1, 12, 5, 9, 7, 2);
  box.startLow = 0xFFFFFFF0u;
  box.startHigh = 0;
  box.lastLow = 0xFFFFFFF0u + 3000000000u;  // wraps into the high word
  box.lastHigh = 1;
  const std::string stars(80, '*');
  const std::string expected = stars +
                               "\r\n System Start Time            : 2016-03-01 12:05:09.007 , Week: Tue"
                               "\r\n System Start CpuTick         : 0x00000000 fffffff0"
                               "\r\n System Last CpuTick          : 0x00000001 b2d05df0"
                               "\r\n System Total Running CpuTick : 0x00000000 b2d05e00"
                               "\r\n CpuTick Per MilliSecs        : 0x002dc6c0"
                               "\r\n System Total Running Time    : 1.000 (s.ms)"
                               "\r\n" +
                               stars;
  char text[1024];
  uint32_t written = 0;
  EXPECT_EQ(vosSystimeBoxInfoFormat(&box, sizeof box, text, sizeof text, &written), 1u);
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(written, expected.size());

  // A buffer that runs out keeps only whole pieces.
  EXPECT_EQ(vosSystimeBoxInfoFormat(&box, sizeof box, text, 120, &written), 0u);
  EXPECT_EQ(written, 80u);
  EXPECT_EQ(std::string(text), stars);

  EXPECT_EQ(vosSystimeBoxInfoFormat(&box, 35, text, sizeof text, &written), 0u);
  EXPECT_STREQ(text, "The Systime Change Reserve box info length(35) is invalid!\r\n");
  std::memcpy(box.magic, "ABCD", 4);
  EXPECT_EQ(vosSystimeBoxInfoFormat(&box, sizeof box, text, sizeof text, &written), 0u);
  uint32_t magic = 0;
  std::memcpy(&magic, "ABCD", 4);
  char expectedMagic[128];
  std::snprintf(expectedMagic, sizeof expectedMagic, "The Systime Change Reserve box info magic num(0x%x) is invalid!\r\n",
                magic);
  EXPECT_STREQ(text, expectedMagic);
  EXPECT_EQ(vosSystimeBoxInfoFormat(nullptr, 36, text, sizeof text, &written), 0u);
  EXPECT_EQ(vosSystimeBoxInfoFormat(&box, 36, nullptr, 10, &written), 0u);
}

TEST_F(SystimeTest, OsExtensionTimes) {
  VosSysTime t = makeTime(1999, 1, 1);
  EXPECT_EQ(OS_ExtTimeGet(&t), 0u);
  EXPECT_TRUE(sameTime(t, VosSysTime{}));
  EXPECT_EQ(OS_ExtTimeHookSet(&extTime), 0u);
  EXPECT_EQ(OS_ExtTimeGet(&t), 5u);
  EXPECT_EQ(t.usYear, 2001u);
  EXPECT_EQ(OS_ExtTime2Get(&t), 0u);
  EXPECT_EQ(OS_ExtTime2HookSet(&extTime), 0u);
  EXPECT_EQ(OS_ExtTime2Get(&t), 5u);
  EXPECT_EQ(OS_ExtTimeGet(nullptr), 22u);
}

// Readers under the time lock never see half of a set.
TEST_F(SystimeTest, ReadersSeeWholeRecordsWhileWritersSet) {
  const VosSysTime a = makeTime(2016, 3, 1, 12, 0, 0, 0);
  const VosSysTime b = makeTime(2031, 7, 9, 3, 4, 5, 6);
  ASSERT_EQ(VOS_SystimeSet(&a), 0u);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) (void)VOS_SystimeSet((i + w) % 2 ? &a : &b);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        VosSysTime t{};
        (void)vosSystimeSysGet(&t);
        if (t.usYear != 2016 && t.usYear != 2031) ++torn;
        if (t.usYear == 2016 && (t.ucMonth != 3 || t.uiMillSec != 0)) ++torn;
        if (t.usYear == 2031 && (t.ucMonth != 7 || t.uiMillSec != 6)) ++torn;
      }
    });
  }
  threads[0].join();
  threads[1].join();
  stop.store(true);
  threads[2].join();
  threads[3].join();
  EXPECT_EQ(torn.load(), 0);
}
