// The fault report's system-information files in a real folder: their contents from the
// registry and the system's listings, one listing per file, the wait for the programs,
// bad folders, and folder names that must not change what runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "proxy_settings_fixture.h"
#include "registry_fixture.h"
#include "sys_command.h"
#include "sys_info_files.h"
#include "test_env.h"

namespace {

using trelvio::test::freshDir;
using trelvio::test::readFile;

constexpr uint32_t kWaitMs = 20000;

const char kVersionKey[] = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kBrowserKey[] = "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer";

size_t filesIn(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

#ifndef _WIN32
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What the host's listing prints, run by the test itself.
std::string hostListing(const char* command) {
  std::string text;
  if (FILE* pipe = ::popen(command, "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
  }
  return text;
}
#endif

class SysInfoFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ddmTestingReset();
    logFolder_ = freshDir("sysinfo-log");
    ASSERT_EQ(0u, DDM_SetLogDir(logFolder_.c_str()));
    ASSERT_EQ(0u, DDM_SetLevel(0));
    folder = freshDir("report");
  }
  void TearDown() override {
    EXPECT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
    ddmTestingReset();
  }
  std::string file(const char* name) const { return readFile(folder + "/" + name); }
  bool logged(const std::string& text) const {
    return readFile(logFolder_ + "/Trelvio_TrelvioPromoteService_0.log").find(text) != std::string::npos;
  }

  std::string folder;
  std::string logFolder_;
};

}  // namespace

#ifndef _WIN32
TEST_F(SysInfoFilesTest, AllFourFilesFromTheRegistryAndTheHostListings) {
  trelvio::test::ProxySettingsFixture user;
  trelvio::test::RegistryFixture registry;
  registry.setString(kVersionKey, "ProductName", "Windows 10 Pro");
  registry.setString(kVersionKey, "BuildLabEx", "19041.1.amd64fre.vb_release.191206-1406");
  registry.setString(kBrowserKey, "Version", "8.0.7601.17514");
  user.addTo(registry, 3, "proxy.example:3128");
  ASSERT_TRUE(registry.apply());

  ASSERT_EQ(0u, Process_SetSystemInfo(folder.c_str()));
  ASSERT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  // CR LF between the two texts, no line end after the build.
  EXPECT_EQ("Windows 10 Pro\r\n19041.1.amd64fre.vb_release.191206-1406", file("operate_system_info.txt"));
  // Each listing exactly once: one program per file.
  EXPECT_EQ(hostListing("ip route show 2>&1"), file("route_info.txt"));
  const std::string interfaces = file("netcard_info.txt");
  EXPECT_EQ(1u, countOf(interfaces, ": lo:")) << interfaces;
  const std::string proxy = file("proxy_info.txt");
  EXPECT_EQ(0u, proxy.find("8.0.7601.17514proxy type is :manual\n")) << proxy;
  EXPECT_NE(std::string::npos, proxy.find("proxy.example:3128\n")) << proxy;
  EXPECT_EQ(4u, filesIn(folder));
}

TEST_F(SysInfoFilesTest, BrowserVersionAndItsFailures) {
  const struct {
    const char* version;
    const char* svcVersion;
    bool key;
    const char* expected;
    uint32_t result;
  } cases[] = {
      {"8.0.7601.17514", nullptr, true, "8.0.7601.17514", 0},
      {"9.11.19041.0", "11.789.19041.0", true, "", 0},  // what Internet Explorer 11 leaves: nothing
      {nullptr, "11.789.19041.0", true, "11.789.19041.0", 0},
      {nullptr, nullptr, true, "get ie info failed \n\r", 1},
      {nullptr, nullptr, false, "get ie info failed \n\r", 1},  // no Internet Explorer key at all
  };
  const std::string path = folder + "/proxy_info.txt";
  for (const auto& c : cases) {
    trelvio::test::RegistryFixture registry;
    registry.addKey(kVersionKey);
    if (c.key) registry.addKey(kBrowserKey);
    if (c.version != nullptr) registry.setString(kBrowserKey, "Version", c.version);
    if (c.svcVersion != nullptr) registry.setString(kBrowserKey, "svcVersion", c.svcVersion);
    ASSERT_TRUE(registry.apply());
    trelvio::test::writeFile(path, "old content");
    EXPECT_EQ(c.result, Diag_WriteBrowserVersion(path.c_str())) << c.expected;
    EXPECT_EQ(c.expected, readFile(path));
  }
  EXPECT_EQ(21u, std::strlen("get ie info failed \n\r"));

  // The proxy detection fails (no settings for this user): the file holds the browser version only.
  trelvio::test::RegistryFixture registry;
  registry.setString(kBrowserKey, "Version", "8.0.7601.17514");
  ASSERT_TRUE(registry.apply());
  ASSERT_EQ(0u, Diag_WriteNetworkInfo(folder.c_str()));
  EXPECT_EQ("8.0.7601.17514", file("proxy_info.txt"));
}

TEST_F(SysInfoFilesTest, OSInfoFailuresLogTheirStep) {
  const std::string path = folder + "/operate_system_info.txt";
  {
    trelvio::test::RegistryFixture registry;
    registry.addKey("HKLM\\SOFTWARE\\Other");
    ASSERT_TRUE(registry.apply());
    EXPECT_EQ(1u, Process_GetOSInfo(path.c_str()));
    EXPECT_TRUE(logged("[Process get OS info][get os info failed][reason: regedit open failed]"));
  }
  {
    trelvio::test::RegistryFixture registry;
    registry.setString(kVersionKey, "BuildLabEx", "19041");
    ASSERT_TRUE(registry.apply());
    EXPECT_EQ(1u, Process_GetOSInfo(path.c_str()));
    EXPECT_TRUE(logged("[Process get OS info][get os info failed][reason: productName read failed]"));
    EXPECT_EQ("", readFile(path));
  }
  {
    trelvio::test::RegistryFixture registry;
    registry.setString(kVersionKey, "ProductName", "Windows 7");
    ASSERT_TRUE(registry.apply());
    EXPECT_EQ(1u, Process_GetOSInfo(path.c_str()));
    EXPECT_TRUE(logged("[Process get OS info][get os info, current build read failed]"));
    EXPECT_EQ("Windows 7\r\n", readFile(path));
  }
  EXPECT_EQ(1u, Process_GetOSInfo((folder + "/missing/operate_system_info.txt").c_str()));
  EXPECT_TRUE(logged("[Process get OS info][get os info failed][reason: file open failed]"));
  EXPECT_EQ(1u, Process_GetOSInfo(nullptr));
  EXPECT_TRUE(logged("[Get OS info failed][reason:get valid file path error]"));
}

// The replacing form on its own, and an appending one after it: the listing twice.
TEST_F(SysInfoFilesTest, ReplacingAndAppendingListings) {
  const std::string path = folder + "/route_info.txt";
  trelvio::test::writeFile(path, "stale\n");
  ASSERT_EQ(0u, Process_GetRouteList(path.c_str()));
  ASSERT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  const std::string once = hostListing("ip route show 2>&1");
  EXPECT_EQ(once, readFile(path));
  ASSERT_EQ(0u, Diag_AppendRouteList(path.c_str(), 1));
  ASSERT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  EXPECT_EQ(once + once, readFile(path));
  ASSERT_EQ(0u, Diag_AppendRouteList(path.c_str(), 0));
  ASSERT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  EXPECT_EQ(once, readFile(path));
}

TEST_F(SysInfoFilesTest, WaitHasATimeLimit) {
  const char* const args[] = {"0.4", nullptr};
  ASSERT_EQ(0u, SysCommand_StartToFile("sleep", args, (folder + "/sleep.txt").c_str(), SYS_COMMAND_REPLACE));
  EXPECT_EQ(1u, Diag_WaitSystemInfo(10));
  EXPECT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
}

TEST_F(SysInfoFilesTest, RunCommandTakesAnArgumentVector) {
  const char* const none[] = {nullptr};
  EXPECT_EQ(0u, Process_RunCommand("true", none, kWaitMs));
  EXPECT_EQ(1u, Process_RunCommand("trelvio-no-such-program", none, kWaitMs));
  EXPECT_EQ(1u, Process_RunCommand("/bin/true", none, kWaitMs));  // only programs of the system folders
  const char* const longSleep[] = {"30", nullptr};
  EXPECT_EQ(1u, Process_RunCommand("sleep", longSleep, 50));  // ended at the limit
  // Its argument reaches the program as one word: no shell reads it.
  const std::string marker = folder + "/made-by-shell";
  const std::string line = "x; touch " + marker;
  const char* const words[] = {line.c_str(), nullptr};
  EXPECT_EQ(0u, Process_RunCommand("echo", words, kWaitMs));
  EXPECT_FALSE(std::filesystem::exists(marker));
}
#endif

// Written in binary: one CR LF between the product name and the build, where a text-mode
// write on Windows would double the CR.
TEST_F(SysInfoFilesTest, OSInfoLineEndIsOneCrLf) {
#ifndef _WIN32
  trelvio::test::RegistryFixture registry;
  registry.setString(kVersionKey, "ProductName", "Windows 10 Pro");
  registry.setString(kVersionKey, "BuildLabEx", "19041.1.amd64fre");
  ASSERT_TRUE(registry.apply());
#endif
  // What the registry holds, read here on its own.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                                         KEY_READ, &key));
  auto value = [&](const char* name) {
    char text[1025] = {0};
    DWORD size = sizeof text - 1;
    return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS
               ? std::string(text)
               : std::string();
  };
  const std::string product = value("ProductName");
  const std::string build = value("BuildLabEx");
  RegCloseKey(key);
  ASSERT_FALSE(product.empty());
  const std::string path = folder + "/operate_system_info.txt";
  EXPECT_EQ(build.empty() ? 1u : 0u, Process_GetOSInfo(path.c_str()));
  EXPECT_EQ(product + "\r\n" + build, readFile(path));
}

// Quotes, "&" and "%" in the folder stay part of the file name; they never reach a command
// interpreter. Windows forbids quotes in names, so they are tried on the host only.
TEST_F(SysInfoFilesTest, FolderNamesWithShellCharactersChangeNothingThatRuns) {
#ifdef _WIN32
  const std::string name = "a & echo x & %PATH% %% ^";
#else
  const std::string name = "a\" & touch made-by-shell \"; touch made-by-shell; %PATH% $(touch made-by-shell)";
#endif
  const std::string odd = folder + "/" + name;
  std::filesystem::create_directories(odd);
  ASSERT_EQ(0u, Process_SetSystemInfo(odd.c_str()));
  EXPECT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  EXPECT_FALSE(readFile(odd + "/netcard_info.txt").empty());
#ifndef _WIN32
  EXPECT_EQ(hostListing("ip route show 2>&1"), readFile(odd + "/route_info.txt"));
#endif
  for (const std::string& where : {folder, odd, std::filesystem::current_path().string()}) {
    EXPECT_FALSE(std::filesystem::exists(where + "/made-by-shell")) << where;
  }
  EXPECT_EQ(1u, filesIn(folder));
}

TEST_F(SysInfoFilesTest, BadFoldersWriteNothing) {
  // 261 characters: nested, since one name is at most 255.
  std::string longFolder = folder + "/";
  longFolder += std::string(200 - longFolder.size() % 200, 'd');
  while (longFolder.size() < 261) longFolder += "/" + std::string(std::min<size_t>(100, 261 - longFolder.size() - 1), 'e');
  ASSERT_EQ(261u, longFolder.size());
  std::filesystem::create_directories(longFolder);
  EXPECT_EQ(1u, Process_SetSystemInfo(longFolder.c_str()));
  EXPECT_TRUE(logged("[Set system info failed][reason:get valid file path error]"));
  EXPECT_EQ(1u, Process_SetSystemInfo(nullptr));
  EXPECT_EQ(0u, Diag_WaitSystemInfo(kWaitMs));
  EXPECT_EQ(0u, filesIn(longFolder));

  // The paths inside a folder of 260 characters are too long for the listings.
  const std::string longPath = longFolder.substr(0, 250) + "/route_info.txt";
  EXPECT_EQ(1u, Process_GetRouteList(longPath.c_str()));
  EXPECT_TRUE(logged("[Get route list failed][reason:invalid file path length]"));
  EXPECT_EQ(1u, Process_GetInterfaceList(longPath.c_str()));
  EXPECT_TRUE(logged("[Get interface list failed][reason:invalid file path length]"));
  EXPECT_EQ(1u, Diag_AppendRouteList(longPath.c_str(), 0));
  EXPECT_EQ(1u, Diag_AppendInterfaceList(nullptr, 0));
  EXPECT_EQ(1u, Diag_WriteNetworkInfo(nullptr));
  EXPECT_EQ(1u, Process_GetSystemInfo(nullptr));
  EXPECT_FALSE(std::filesystem::exists(longPath));
}

TEST_F(SysInfoFilesTest, AppendFileAndEmptyFile) {
  const std::string target = folder + "/target.txt";
  const std::string source = folder + "/source.txt";
  std::string big(3 * 4096 + 17, 'x');
  big[5000] = 'y';
  trelvio::test::writeFile(target, "head\n");
  trelvio::test::writeFile(source, big);
  EXPECT_EQ(1u, Diag_AppendFile(target.c_str(), source.c_str()));
  EXPECT_EQ("head\n" + big, readFile(target));
  EXPECT_EQ(0u, Diag_AppendFile(target.c_str(), (folder + "/missing.txt").c_str()));
  EXPECT_EQ(0u, Diag_AppendFile((folder + "/missing/t.txt").c_str(), source.c_str()));
  EXPECT_EQ(0u, Diag_CreateEmptyFile(target.c_str()));
  EXPECT_EQ("", readFile(target));
  EXPECT_EQ(1u, Diag_CreateEmptyFile((folder + "/missing/t.txt").c_str()));
}

TEST_F(SysInfoFilesTest, UserLogFolderNamesTheUser) {
  char user[256] = {0};
  DWORD size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  char buffer[260];
  ASSERT_EQ(0u, Diag_GetUserLogDir(buffer, sizeof buffer));
  EXPECT_EQ(std::string("C:\\Users\\") + user + "\\AppData\\Roaming\\Trelvio\\log", buffer);
  char tiny[8];
  EXPECT_EQ(1u, Diag_GetUserLogDir(tiny, sizeof tiny));
  EXPECT_STREQ("", tiny);
}
