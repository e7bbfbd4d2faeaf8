// Reports of faults: module-number substitution, the print hook's levels and its cut.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_print.h"

namespace {

struct LogLine {
  uint32_t module;
  uint32_t level;
  std::string text;
};
std::vector<LogLine> g_lines;

uint32_t captureWriter(uint32_t module, uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  g_lines.push_back({module, level, text});
  return 0;
}

struct Report {
  uint32_t level;
  uint16_t detail;
  uint16_t module;
  std::string file;
  std::string text;
};
std::vector<Report> g_reports;

void capturePrintHook(uint32_t level, uint16_t detail, uint16_t module, const char* file, uint32_t, const char* format,
                      ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  g_reports.push_back({level, detail, module, file, text});
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    g_reports.clear();
    vosLogWriterSet(&captureWriter);
  }
  void TearDown() override {
    vosLogWriterSet(nullptr);
    vosHookTableReset();
  }
};

}  // namespace

TEST_F(ReportTest, PlainNumbersTakeTheFilesModuleAndComposedCodesKeepTheirOwn) {
  struct Case {
    VosSourceFile file;
    VosResult result;
    uint16_t detail;
    uint16_t module;
  } cases[] = {
      {VOS_SRC_VOS_QUEUE, 22, 22, 0x2005},
      {VOS_SRC_VOS_QUEUE, 0x20051066u, 0x1066, 0x2005},
      {VOS_SRC_VOS_MEMPT, 0x21182731u, 0x2731, 0x2118},
      {VOS_SRC_OS_SEMA, 22, 22, 0},  // os_sema's number is 0
      {VOS_SRC_V_DLMALLOC, 12, 12, 0x210C},
      {VOS_SRC_VOS_SYSTIME, 109, 109, 0x203C},
  };
  OSAL_PrintHookReg(&capturePrintHook);
  for (const Case& c : cases) {
    VOS_REPORT_PRINT(c.file, VOS_REPORT_ERROR, c.result, "[ZARVO-%s]:x(%d).", 7);
    EXPECT_EQ(VOS_ErrorNoGet(), c.result);
  }
  ASSERT_EQ(g_reports.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(g_reports[i].detail, cases[i].detail) << i;
    EXPECT_EQ(g_reports[i].module, cases[i].module) << i;
    EXPECT_EQ(g_reports[i].file, vosSourceFileName(cases[i].file)) << i;
    EXPECT_EQ(g_reports[i].level, VOS_REPORT_ERROR);
  }
  EXPECT_EQ(g_reports[0].text, "[ZARVO-" + std::string("TestBody") + "]:x(7).");
}

TEST_F(ReportTest, ErrorRecordLeavesNoTraceButTheLastError) {
  VOS_REPORT_RECORD(VOS_SRC_VOS_TASK, VOS_REPORT_ERROR, 22u, "[ZARVO-%s]:Inval Param.");
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(ReportTest, DefaultPrintHookWritesOneLevelUpAndNothingAboveThree) {
  for (uint32_t level : {0u, 1u, 2u, 3u, 4u, 100u}) OSAL_PrintHook(level, 1, 2, "vos_handle", 1, "t%u", level);
  OSAL_PrintHook(0, 1, 2, "vos_handle", 1, nullptr);
  ASSERT_EQ(g_lines.size(), 4u);  // levels 0..3; level 3 reaches the writer as 4, which it refuses
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_lines[i].module, VOS_PRINT_HOOK_LOG_MODULE);
    EXPECT_EQ(g_lines[i].level, i + 1);
    EXPECT_EQ(g_lines[i].text, "[Zarvo info]t" + std::to_string(i));
  }
}

TEST_F(ReportTest, OverLongTextIsCutTo1023Characters) {
  const std::string longText(1500, 'a');
  OSAL_PrintHook(2, 0, 0, "vos_mempt", 1, "%s", longText.c_str());
  const std::string exact(1023, 'b');
  OSAL_PrintHook(2, 0, 0, "vos_mempt", 1, "%s", exact.c_str());
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].text, "[Zarvo info]" + std::string(1023, 'a'));
  EXPECT_EQ(g_lines[1].text, "[Zarvo info]" + exact);
}

TEST_F(ReportTest, NullPrintHookRestoresTheDefault) {
  EXPECT_EQ(OSAL_PrintHookReg(&capturePrintHook), 0u);
  EXPECT_EQ(vosPrintHookGet(), &capturePrintHook);
  EXPECT_EQ(OSAL_PrintHookReg(nullptr), 0u);
  EXPECT_EQ(vosHookGet<VosPrintHook>(VOS_HOOK_PRINT), &OSAL_PrintHook);
  VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_INFO, 0x210213E9u, "[ZARVO-%s]:no handle");
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].level, 1u);
  EXPECT_EQ(g_lines[0].text, "[Zarvo info][ZARVO-TestBody]:no handle");
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ReportTest, ErrorHookRegisterStoresTheFunction) {
  EXPECT_EQ(OSAL_ErrorHookReg(nullptr), 0u);
  EXPECT_EQ(vosHookGet<VosErrorHook>(VOS_HOOK_ERROR), nullptr);
  EXPECT_EQ(OSAL_ErrorHookReg(&OSAL_ErrorHook), 0u);
  EXPECT_EQ(vosHookGet<VosErrorHook>(VOS_HOOK_ERROR), &OSAL_ErrorHook);
}
