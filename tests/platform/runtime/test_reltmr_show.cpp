// The relative timers' debug command and views, read through the show sink's test seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reltmr_fixture.h"
#include "vos_reltmr.h"
#include "vos_show_testing.h"
#include "xkr_mem_testing.h"

namespace {

using namespace reltmr_test;

std::string g_shown;
void capture(uint32_t, const char* text) { g_shown += text; }

const std::string kStars(80, '*');
constexpr uint32_t kAll = 0xFFFFFFFFu;

class RelTmShow : public RelTmFixture {
 protected:
  void SetUp() override {
    RelTmFixture::SetUp();
    g_shown.clear();
    vosShowTestingSinkSet(&capture);
  }
  void TearDown() override {
    vosShowTestingSinkSet(nullptr);
    RelTmFixture::TearDown();
  }
  static std::string show(uint32_t command, uintptr_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0) {
    g_shown.clear();
    EXPECT_EQ(VOS_ReltmrInfoShow(command, p1, p2, p3, 0), VOS_OK);
    return g_shown;
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool helped(const std::string& text) { return has(text, " relative timer info show using help information:\r\n"); }
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The rows are written out as text here, never built with the views' own formats: only the
// handle number and the addresses vary from run to run.
std::string rightAligned(const std::string& text, size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

std::string handleColumn(size_t width) { return rightAligned(std::to_string(g_owner), width); }

// An address as the views print it: at least eight upper-case hexadecimal digits.
std::string address(const void* at) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (uintptr_t value = reinterpret_cast<uintptr_t>(at); value != 0; value >>= 4) {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
  }
  return std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

const void* callbackAddress() { return reinterpret_cast<const void*>(&record); }

// A timer row: handle, timer, then `columns` (length, mode and status) as the view prints them.
std::string rowFor(const VosRelTimer* held, const std::string& columns) {
  return "\r\n" + handleColumn(3) + "    0x" + address(held) + "     " + columns;
}

TEST_F(RelTmShow, UnknownCommandsPrintTheFrameAndTheHelp) {
  for (uint32_t command : {0u, 9u, 100u}) {
    const std::string text = show(command);
    EXPECT_EQ(text.rfind("\r\n" + kStars, 0), 0u);
    EXPECT_TRUE(helped(text));
    EXPECT_TRUE(has(text, " (0,  *,  *,  *) display help information.\r\n"));
    EXPECT_TRUE(has(text, " (8, p1, p2,  *) display the monitor records of timer from index [p2] with\r\n"));
    EXPECT_TRUE(has(text, "\r\n" + std::string(80, '-') + "\r\n relative timer info show"));
    EXPECT_EQ(text.substr(text.size() - kStars.size() - 4), "\r\n" + kStars + "\r\n");
  }
  EXPECT_FALSE(helped(show(1)));
}

TEST_F(RelTmShow, AbsentDebugPackageIsNamed) {
  std::string text = show(7, 1, 2);
  EXPECT_TRUE(has(text, "\r\n The debug package is not install or the ReltmrTraceSwitch switch is off, try : set "
                        "reltimer trace switch 1."));
  EXPECT_FALSE(helped(text));
  text = show(8, 1, 2);
  EXPECT_TRUE(has(text, "\r\n The debug package is not install or the vos_reltmrdbg.ReltmrMonSwitch switch is off."));
}

TEST_F(RelTmShow, SummaryCountsByStateAndMode) {
  VosRelTimer* a = nullptr;
  VosRelTimer* b = nullptr;
  VosRelTimer* c = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK, 1, &record, &a);
  arm(2, 10, VOS_RELTIMER_LOOP | VOS_RELTIMER_CYCLE_RECORD, 1, &record, &b);
  arm(3, 10, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &record, &c);
  ASSERT_EQ(VOS_ReltmrPause(&c), VOS_OK);
  const std::string text = show(1);
  for (const char* line : {"\r\nTotal number                    :3", "\r\nTicking Number                  :2",
                           "\r\nPaused number                   :1", "\r\nTimed out number                :0",
                           "\r\nMessage No Loop number          :0", "\r\nMessage Loop number             :1",
                           "\r\nCallback No loop number         :1", "\r\nCallback Loop number            :1"}) {
    EXPECT_TRUE(has(text, line)) << line;
  }
  for (VosRelTimer** each : {&a, &b, &c}) EXPECT_EQ(VOS_ReltmrStop(each), VOS_OK);
}

TEST_F(RelTmShow, TimersOfAllOrOfOneHandleWithSkipAndCount) {
  EXPECT_TRUE(has(show(3, kAll), "\r\n There is not any relative timer.\r\n Or ReltmrBasicInfoSwitch is not opened."));
  VosRelTimer* first = nullptr;
  VosRelTimer* second = arm(2, 20, VOS_RELTIMER_LOOP);  // no owner's variable
  VosRelTimer* third = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK, 1, &record, &first);
  arm(3, 30, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &record, &third);
  const std::string firstRow = rowFor(first, "  100    CBK NOLOOP    ACTIVE");
  const std::string thirdRow = rowFor(third, "  300      CBK LOOP    ACTIVE");
  std::string text = show(3, kAll);
  EXPECT_TRUE(has(text, "\r\nHandle  Timer ID   TimeLen(ms)    Mode       Status"));
  EXPECT_TRUE(has(text, "\r\n" + handleColumn(3) + "    0x00000000       200      MSG LOOP    ACTIVE"));
  EXPECT_TRUE(has(text, firstRow));
  EXPECT_TRUE(has(text, thirdRow));
  text = show(3, kAll, 2, 1);  // skip two, show one
  EXPECT_FALSE(has(text, firstRow));
  EXPECT_TRUE(has(text, thirdRow));
  EXPECT_EQ(occurrences(text, "ACTIVE"), 1u);
  EXPECT_TRUE(has(show(3, kAll, 3), "\r\n There is not any relative timer accord with the input condition."));

  text = show(3, g_owner, 0, 1);
  EXPECT_TRUE(has(text, "\r\nCurrent timer number of Handle " + std::to_string(g_owner) + "      :3"));
  EXPECT_TRUE(has(text, "\r\nPeak timer number of Handle    " + std::to_string(g_owner) + "      :"));
  EXPECT_EQ(occurrences(text, "ACTIVE"), 1u);
  EXPECT_FALSE(helped(text));

  VosHandle other = 0;
  ASSERT_EQ(VOS_HandleInitialize("reltm.none", &other), VOS_OK);
  text = show(3, other);
  EXPECT_TRUE(has(text, "\r\n There is not any relative timer belongs to Handle " + std::to_string(other) + "."));
  EXPECT_TRUE(helped(text)) << "a handle without timers fails the command";
  EXPECT_EQ(VOS_HandleFinalize(other), VOS_OK);

  EXPECT_EQ(VOS_ReltmrStop(&first), VOS_OK);
  EXPECT_EQ(VOS_ReltmrStop(&third), VOS_OK);
  stop(second);
}

TEST_F(RelTmShow, FindMatchesNameAndFirstParameter) {
  VosRelTimer* message = nullptr;
  VosRelTimer* callback = nullptr;
  arm(7, 10, VOS_RELTIMER_NOLOOP, 1, &record, &message)->user[2] = 70;
  arm(7, 10, VOS_RELTIMER_CBK, 1, &record, &callback)->user[1] = 71;
  std::string text = show(4, kAll, 7, 70);
  EXPECT_TRUE(has(text, rowFor(message, "  100    MSG NOLOOP    ACTIVE")));
  EXPECT_EQ(occurrences(text, "ACTIVE"), 1u);
  text = show(4, g_owner, 7, 71);
  EXPECT_TRUE(has(text, rowFor(callback, "  100    CBK NOLOOP    ACTIVE")));
  EXPECT_EQ(occurrences(text, "ACTIVE"), 1u);
  EXPECT_TRUE(has(show(4, kAll, 9, 70), "\r\nNot find such of these timers.Handle:4294967295, Name:9, Param:70."));
  EXPECT_EQ(VOS_ReltmrStop(&message), VOS_OK);
  EXPECT_EQ(VOS_ReltmrStop(&callback), VOS_OK);
}

TEST_F(RelTmShow, DetailOfOneTimerReadsOnlyListedNodes) {
  std::string text = show(5, 0);
  EXPECT_TRUE(has(text, "\r\n Invalid Timer ID:0x00000000."));
  EXPECT_TRUE(helped(text));
  VosRelTimer foreign{};
  text = show(5, reinterpret_cast<uintptr_t>(&foreign));
  EXPECT_TRUE(has(text, " is either stopped or invalid.\r\n Or ReltmrBasicInfoSwitch is not opened."));
  EXPECT_FALSE(helped(text));

  VosRelTimer* variable = nullptr;
  VosRelTimer* node = arm(5, 30, VOS_RELTIMER_CBK | VOS_RELTIMER_LOOP, 1, &record, &variable);
  node->user[1] = 6;
  node->user[2] = reinterpret_cast<uintptr_t>(&record);
  text = show(5, reinterpret_cast<uintptr_t>(node));
  EXPECT_TRUE(has(text, " \r\n----Relative timer information----"));
  EXPECT_TRUE(has(text, "\r\n Name                = 5 "));
  EXPECT_TRUE(has(text, "\r\n Handle              = " + std::to_string(g_owner) + ", reltm.test "));
  EXPECT_TRUE(has(text, "\r\n Param1              = 6 "));
  EXPECT_TRUE(has(text, "\r\n Cbk Function        = 0x" + address(callbackAddress()) + " "));
  EXPECT_TRUE(has(text, "\r\n Mode                = CBK LOOP(3) "));
  EXPECT_TRUE(has(text, "\r\n Status              = ACTIVE(0xA5) "));
  EXPECT_TRUE(has(text, "\r\n Length              = 300(ms) "));
  EXPECT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
  EXPECT_TRUE(has(show(5, reinterpret_cast<uintptr_t>(node)), " is either stopped or invalid."));
}

TEST_F(RelTmShow, CallbackViewAndPerHandleCounts) {
  VosRelTimer* message = nullptr;
  VosRelTimer* callback = nullptr;
  arm(1, 10, VOS_RELTIMER_NOLOOP, 1, &record, &message);
  VosRelTimer* node = arm(2, 10, VOS_RELTIMER_CBK, 1, &record, &callback);
  node->user[2] = reinterpret_cast<uintptr_t>(&record);
  std::string text = show(6, kAll);
  EXPECT_TRUE(has(text, "\r\nHandle  Timer ID   TimeLen(ms)    Mode       Status     CBK FUNC"));
  EXPECT_TRUE(has(text, rowFor(callback, "  100    CBK NOLOOP    ACTIVE     0x" + address(callbackAddress()))));
  EXPECT_EQ(occurrences(text, "ACTIVE"), 1u);

  text = show(2);
  EXPECT_TRUE(has(text, "\r\nHandle   Handle Name   Msg Num   Cbk Num  Total"));
  EXPECT_TRUE(has(text, "\r\n" + handleColumn(3) + "      reltm.test        1        1        2"));

  g_shown.clear();
  EXPECT_EQ(vosReltmrDbgUsedShow(0), VOS_OK);
  EXPECT_TRUE(has(g_shown, "     PID:           Total Used Timer: \r\n"));
  EXPECT_TRUE(has(g_shown, handleColumn(8) + "                           2\r\n"));

  EXPECT_EQ(VOS_ReltmrStop(&message), VOS_OK);
  EXPECT_EQ(VOS_ReltmrStop(&callback), VOS_OK);
  EXPECT_TRUE(has(show(6, g_owner), "\r\n There is not any relative timer belongs to Handle "));
}

TEST_F(RelTmShow, ViewsFreeTheirCopyAndReportMissingMemory) {
  VosRelTimer* variable = nullptr;
  arm(1, 10, VOS_RELTIMER_CBK, 1, &record, &variable);
  const long blocks = vosMemTestingLiveBlocks();
  for (uint32_t command : {2u, 3u, 4u, 6u}) (void)show(command, kAll, 1, 0);
  EXPECT_EQ(vosMemTestingLiveBlocks(), blocks);
  vosMemTestingFailAfter(0);
  const std::string text = show(3, kAll);
  vosMemTestingFailAfter(-1);
  EXPECT_TRUE(has(text, "\r\n VOS_MemAlloc failed."));
  EXPECT_TRUE(helped(text));
  EXPECT_EQ(vosReltmrDbgCbkShow(kAll, 0), VOS_OK);
  vosMemTestingFailAfter(0);
  EXPECT_EQ(vosReltmrDbgCbkShow(kAll, 0), 12u);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(VOS_ReltmrStop(&variable), VOS_OK);
}

}  // namespace
