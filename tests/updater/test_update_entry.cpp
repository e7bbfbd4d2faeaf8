// The updater's argument: the refusal without a program name, the flag, the installer text
// and the log-safe form of both; the start-up's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"
#include "update_entry.h"
#include "vos_host_path.h"
#include "vos_start_testing.h"

TEST(UpdateEntry, NoArgumentVectorIsRefusedBeforeAnythingStarts) {
  char* none[] = {nullptr};
  EXPECT_EQ(Update_Main(0, none), 0);
  EXPECT_EQ(Update_Main(0, nullptr), 0);
  char empty[] = "";
  char* blank[] = {empty, nullptr};
  EXPECT_EQ(Update_Main(1, blank), 0);
}

TEST(UpdateEntry, FlagAndInstallerTextSplitAtTheLastSemicolon) {
  struct Case {
    const char* argument;
    const char* flag;
    const char* installer;
  };
  const Case cases[] = {
      {"/t/AppData/Local/Temp/i.exe;addr;third;Y", "Y", "/t/AppData/Local/Temp/i.exe;addr;third"},
      {"/t/AppData/Local/Temp/i.exe;a;b;", "", "/t/AppData/Local/Temp/i.exe;a;b"},
      {"/t/AppData/Local/Temp/i.exe", "/t/AppData/Local/Temp/i.exe", "/t/AppData/Local/Temp/i.exe"},
      {";", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Update_FlagOf(c.argument), QString::fromUtf8(c.flag)) << c.argument;
    EXPECT_EQ(Update_InstallerTextOf(c.argument), QString::fromUtf8(c.installer)) << c.argument;
  }
  // Undecodable bytes become replacement characters, not a failure.
  EXPECT_EQ(Update_FlagOf("x;\xff"), QString(QChar(0xFFFD)));
}

TEST(UpdateEntry, ControlCharactersAreWrittenAsEscapes) {
  EXPECT_EQ(Update_LogSafe(QStringLiteral("a\r\nb\tc\x7f%s")), QStringLiteral("a\\x0D\\x0Ab\\x09c\\x7F%s"));
}

namespace {

std::string logText() {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(vosHostPath(DDM_GetLogFolder().c_str()))) {
    all += trelvio::test::readFile(entry.path().string());
  }
  return all;
}

VosResult stepFails() { return 1; }
VosResult stepPasses() { return 0; }

}  // namespace

// The start-up's steps stand in here; a failing one gives its line and 1, and the log module
// keeps writing. (The log name step fails only for a null name, which a constant never is.)
TEST(UpdateEntry, InitLogsItsOutcome) {
  ddmTestingReset();
  ASSERT_EQ(0u, DDM_LogInit());
  ASSERT_EQ(0u, DDM_SetLogDir(trelvio::test::freshDir("update-init-log").c_str()));
  DDM_SetLevel(DDM_LEVEL_DEBUG);
  for (uint32_t step = 1; step <= VOS_START_STEP_COUNT; ++step) vosStartTestingStepSet(step, stepPasses);
  vosStartTestingStepSet(1, stepFails);
  vosStartTestingReset();
  EXPECT_EQ(Update_Init(), 1);
  EXPECT_NE(logText().find("VOS start failed!"), std::string::npos) << logText();
  EXPECT_EQ(logText().find("[Update init ok]"), std::string::npos);

  vosStartTestingStepSet(1, stepPasses);
  vosStartTestingReset();
  EXPECT_EQ(Update_Init(), 0);
  EXPECT_NE(logText().find("[Update init ok]"), std::string::npos) << logText();
  for (uint32_t step = 1; step <= VOS_START_STEP_COUNT; ++step) vosStartTestingStepSet(step, nullptr);
  vosStartTestingReset();
  ddmTestingReset();
}
