// The user's folders and the log level read from the configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client_log_capture.h"
#include "test_env.h"
#include "ui_folders.h"
#include "ui_log_level.h"

namespace {

TEST(UserFolders, ProfileFolderLiesInTheApplicationDataFolder) {
  ClientLogCapture log;
  char appData[UI_PATH_SIZE] = {0};
  ASSERT_EQ(0u, Process_GetAppDataPath(appData));
  ASSERT_NE(appData[0], '\0');
#ifndef _WIN32
  // The per-user root the test main chose, laid out like a Windows profile.
  EXPECT_EQ(std::string(appData), std::string(std::getenv("TRELVIO_PROFILE_ROOT")) + "/AppData/Roaming");
#endif
  const char* profile = Process_GetProfilePath();
  ASSERT_NE(profile, nullptr);
  const std::string expected = std::string(appData) + "\\Trelvio\\config";
  EXPECT_EQ(std::string(profile), expected);
  EXPECT_TRUE(log.contains("[Process get profile path][succeed][profile path is " + expected + "]"));
  EXPECT_EQ(1u, Process_GetAppDataPath(nullptr));
}

struct LevelCase {
  const char* name;
  const char* fileText;  // null: no file
  uint32_t level;
};

const LevelCase kLevelCases[] = {
    {"decimal", "[GLOBAL]\r\nClientLogLevel=3\r\n", 3},
    {"hexadecimal", "[GLOBAL]\nClientLogLevel=0x2\n", 2},
    {"out of range is handed on", "[GLOBAL]\nClientLogLevel=7\n", 7},
    {"key in another section", "[OTHER]\nClientLogLevel=3\n", 1},
    {"no key", "[GLOBAL]\nServerLogLevel=3\n", 1},
    {"no file", nullptr, 1},
};

TEST(LogLevelFile, ReadsTheClientLevelOrItsDefault) {
  for (const LevelCase& c : kLevelCases) {
    const std::string path = trelvio::test::freshDir("level") + "/sysconfig.ini";
    if (c.fileText != nullptr) trelvio::test::writeFile(path, c.fileText);
    uint32_t level = 99;
    EXPECT_EQ(0u, Support_ReadLogLevel(path.c_str(), &level)) << c.name;
    EXPECT_EQ(level, c.level) << c.name;
  }
}

TEST(LogLevelFile, NullArgumentsAreRefusedWithTheirLine) {
  ClientLogCapture log;
  uint32_t level = 99;
  EXPECT_EQ(1u, Support_ReadLogLevel(nullptr, &level));
  EXPECT_EQ(level, 99u);
  EXPECT_EQ(1u, Support_ReadLogLevel("sysconfig.ini", nullptr));
  EXPECT_TRUE(log.contains("[Input NULL Pointer][Line :384]"));
}

}  // namespace
