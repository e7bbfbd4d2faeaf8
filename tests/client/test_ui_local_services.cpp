// The GUI's small local services: free disk, the interface language, the system proxy,
// the platform line and the start-with-system setting, the wrappers the GUI fills its
// records and writes its log lines through.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client_log_capture.h"
#include "proxy_settings_fixture.h"
#include "registry_fixture.h"
#include "ui_folders.h"
#include "ui_local_services.h"
#include "ui_local_services_testing.h"
#include "ui_log_folder.h"
#include "ui_support_wrappers.h"
#include "vos_bounds.h"
#include "xkr_mem.h"

#ifndef _WIN32
#include "win32_disk_testing.h"
#include "win32_locale_testing.h"
#endif

#ifndef _WIN32
TEST(LocalServices, EnoughDiskNeedsTwoHundredMebibytes) {
  ClientLogCapture log;
  win32DiskTestingSetFreeBytes(209715200);
  EXPECT_EQ(1u, Process_EnoughDisk());
  EXPECT_TRUE(log.contains("[Process enough disk][disk enough]"));
  win32DiskTestingSetFreeBytes(209715199);
  EXPECT_EQ(0u, Process_EnoughDisk());
  EXPECT_TRUE(log.contains("[Process enough disk][disk not enough]"));
  // The size cannot be had: not enough, without a line.
  win32DiskTestingSetFreeBytes(-1);
  const std::string before = log.text();
  EXPECT_EQ(0u, Process_EnoughDisk());
  EXPECT_EQ(before, log.text());
  win32DiskTestingReset();
}

// The folder given is the one measured: one that is not there cannot be measured.
TEST(LocalServices, EnoughDiskMeasuresTheFolderGiven) {
  ClientLogCapture log;
  const std::string missing = std::string(::testing::TempDir()) + "no-such-folder/below";
  EXPECT_EQ(0u, Process_EnoughDisk(missing.c_str()));
  EXPECT_FALSE(log.contains("[Process enough disk]"));
  win32DiskTestingSetFreeBytes(209715200);
  EXPECT_EQ(1u, Process_EnoughDisk(::testing::TempDir().c_str()));
  win32DiskTestingReset();
}

TEST(LocalServices, InterfaceLanguageMapsToTheOfferedOnes) {
  const struct {
    LANGID system;
    int32_t offered;
  } cases[] = {{3076, 1028}, {1028, 1033}, {1029, 1033}, {1033, 1033}, {2052, 2052},
               {1031, 1031}, {14337, 14337}, {2070, 2070}, {1046, 1033}};
  for (const auto& c : cases) {
    win32LocaleTestingSetUILanguage(c.system);
    EXPECT_EQ(c.offered, Process_GetUILanguageId()) << c.system;
  }
  win32LocaleTestingSetUILanguage(0);
}
#endif

// On any system the answer is one of the languages offered.
TEST(LocalServices, InterfaceLanguageOfThisSystemIsOffered) {
  const int32_t offered[] = {1028, 1031, 1033, 1034, 1036, 1040, 1041, 1042, 1049, 2052, 2070, 14337};
  const int32_t language = Process_GetUILanguageId();
  EXPECT_NE(std::end(offered), std::find(std::begin(offered), std::end(offered), language)) << language;
}

TEST(LocalServices, PlatformLineAndAutoStart) {
  ClientLogCapture log;
  EXPECT_EQ(0u, Process_LogPlatform());
  EXPECT_TRUE(log.contains("[WIN][ 32bit ]"));
  uiLocalServicesTestingSetPlatform(1);
  EXPECT_EQ(1u, Process_LogPlatform());
  EXPECT_TRUE(log.contains("[WIN][ 64bit ]"));
  uiLocalServicesTestingSetPlatform(0);
  const std::string before = log.text();
  EXPECT_EQ(0u, Process_SetAutoStart(1));
  EXPECT_EQ(0u, Process_SetAutoStart(0));
  EXPECT_EQ(before, log.text());
}

TEST(LocalServices, ProxyServerInfoFromTheSystemProxy) {
  ClientLogCapture log;
  trelvio::test::ProxySettingsFixture user;
  char text[256];
  char key[256] = {0};
  uint16_t port = 443;
  uint32_t found = 7;
  // The user has no proxy settings: not found.
  EXPECT_EQ(1u, Process_GetProxyServerInfo(text, sizeof text, &port, key, &found));
  EXPECT_EQ(0u, found);
  EXPECT_TRUE(log.contains("[Process get proxy server info][get SystemProxy info error !]"));

  const struct {
    uint32_t flags;
    const char* servers;
    const char* text;
    uint16_t port;
  } cases[] = {
      {3, "http=web:8080;socks=sock:1081", "Socks5:sock", 1081},
      {3, "proxy.example:3128", "Https:proxy.example", 3128},
      {1, "", "", 0},  // direct: found, with nothing to show
  };
  for (const auto& c : cases) {
    trelvio::test::RegistryFixture registry;
    user.addTo(registry, c.flags, c.servers);
    ASSERT_TRUE(registry.apply());
    found = 0;
    EXPECT_EQ(0u, Process_GetProxyServerInfo(text, sizeof text, &port, key, &found)) << c.servers;
    EXPECT_EQ(1u, found);
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(c.port, port);
  }
  EXPECT_TRUE(log.contains("[Process get proxy server info][get SystemProxy info success !]"));
  EXPECT_EQ(0, key[0]);

  found = 7;
  EXPECT_EQ(1u, Process_GetProxyServerInfo(text, sizeof text, &port, nullptr, &found));
  EXPECT_EQ(1u, Process_GetProxyServerInfo(text, sizeof text, &port, key, nullptr));
  EXPECT_EQ(1u, Process_GetProxyServerInfo(nullptr, sizeof text, &port, key, &found));
  EXPECT_EQ(7u, found);
  EXPECT_TRUE(log.contains("[Process get proxy server info][invalid parameter!]"));
}

TEST(SupportWrappers, PassTheBoundsCheckedResultsThrough) {
  char field[8];
  EXPECT_EQ(BOUNDS_OK, Support_MemSet(field, sizeof field, 'a', sizeof field));
  EXPECT_EQ('a', field[7]);
  EXPECT_NE(BOUNDS_OK, Support_MemSet(field, sizeof field, 0, sizeof field + 1));
  EXPECT_EQ(BOUNDS_OK, Support_MemCpy(field, sizeof field, "abc", 4));
  EXPECT_STREQ("abc", field);
  EXPECT_NE(BOUNDS_OK, Support_MemCpy(field, sizeof field, "0123456789", 10));

  EXPECT_EQ(7, Support_Sprintf(field, sizeof field, "%s-%d", "abc", 123));
  EXPECT_STREQ("abc-123", field);
  // A text that does not fit leaves the field empty.
  EXPECT_EQ(-1, Support_Sprintf(field, sizeof field, "%s", "12345678"));
  EXPECT_STREQ("", field);
}

TEST(SupportWrappers, CodeConversionsRoundTrip) {
  const char utf8[] = "\xE4\xB8\xAD\xE6\x96\x87 ok";  // two Chinese characters
  char* gbk = nullptr;
  uint32_t gbkLength = 0;
  ASSERT_EQ(0u, Process_Utf8ToGbk(utf8, sizeof utf8 - 1, &gbk, &gbkLength));
  EXPECT_EQ(std::string("\xD6\xD0\xCE\xC4 ok"), std::string(gbk, gbkLength));
  char* back = nullptr;
  uint32_t backLength = 0;
  ASSERT_EQ(0u, Process_GbkToUnicode(gbk, gbkLength, &back, &backLength));
  EXPECT_EQ(std::string(utf8), std::string(back, backLength));
  VOS_Free(gbk);
  VOS_Free(back);
  char* none = nullptr;
  EXPECT_EQ(1u, Process_Utf8ToGbk("\xF0\x9F\x98\x80", 4, &none, &gbkLength));  // no GBK mapping
  EXPECT_EQ(nullptr, none);
}

TEST(SupportWrappers, WriteLogWritesTheTextAsItStands) {
  ClientLogCapture log;
  EXPECT_EQ(0u, Process_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Main][user %s logged in 100%d]"));
  EXPECT_TRUE(log.contains("[Main][user %s logged in 100%d]"));
  EXPECT_EQ(0u, Process_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%n%n%s%s%p"));
  EXPECT_TRUE(log.contains("%n%n%s%s%p"));
}

TEST(LocalServices, LogFolderLiesInTheApplicationDataFolder) {
  char appData[UI_PATH_SIZE] = {0};
  ASSERT_EQ(0u, Process_GetAppDataPath(appData));
  char folder[UI_PATH_SIZE];
  std::memset(folder, 'x', sizeof folder);
  ASSERT_EQ(0u, Process_GetLogDir(folder, sizeof folder));
  EXPECT_EQ(std::string(appData) + "\\Trelvio\\log", folder);
  // Too small for the whole path: nothing, rather than a cut path naming another folder.
  char small[12];
  EXPECT_EQ(1u, Process_GetLogDir(small, sizeof small));
  EXPECT_STREQ("", small);
  EXPECT_EQ(1u, Process_GetLogDir(nullptr, sizeof folder));
}
