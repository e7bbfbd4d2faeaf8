// The log module against real files: line form, filtering, rolling, resuming, folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"
#include "vos_dump.h"
#include "vos_errno.h"

#ifdef _WIN32
#include <direct.h>
#define TEST_CHDIR _chdir
#else
#include <unistd.h>
#define TEST_CHDIR chdir
#endif

namespace {

namespace fs = std::filesystem;
using trelvio::test::freshDir;
using trelvio::test::readFile;
using trelvio::test::writeFile;

constexpr int kFullFile = 1023 * 1024;  // 1,047,552 bytes: closed for writing

// The host form of a folder the module built in Windows form.
std::string hostForm(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

std::string logName(uint32_t number, const char* process = "TrelvioPromoteService") {
  return std::string("Trelvio_") + process + "_" + std::to_string(number) + ".log";
}

size_t countLines(const std::string& text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    ddmTestingReset();
    // Start-up failure files go to the current folder while the log folder is empty.
    work_ = freshDir("log-cwd");
    ASSERT_EQ(0, TEST_CHDIR(work_.c_str()));
    folder_ = freshDir("log");
  }
  void TearDown() override {
    TEST_CHDIR(trelvio::test::tempRoot().c_str());
    ddmTestingReset();
  }
  // After start-up, with the log folder pointed at the test's own folder.
  void start() {
    ASSERT_EQ(0u, DDM_LogInit());
    ASSERT_EQ(0u, DDM_SetLogDir(folder_.c_str()));
    DDM_SetUser("alice");
  }
  std::string file(uint32_t number) { return readFile(folder_ + "/" + logName(number)); }
  bool exists(uint32_t number) { return fs::exists(folder_ + "/" + logName(number)); }
  void make(uint32_t number, size_t size = 10) { writeFile(folder_ + "/" + logName(number), std::string(size, 'x')); }
  std::string initErrors(const std::string& folder) {
    return readFile(folder + "/" + std::to_string(trelvio::test::processId()) + "_LogInfo.log");
  }

  std::string work_;
  std::string folder_;
};

TEST_F(LogTest, NothingIsWrittenBeforeStartUpAndBadArgumentsAreRefused) {
  ASSERT_EQ(0u, DDM_SetLogDir(folder_.c_str()));
  EXPECT_EQ(0u, DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "early"));
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_EQ(1u, DDM_LogWrite(27, DDM_LEVEL_INFO, "x"));
  EXPECT_EQ(1u, DDM_LogWrite(DDM_MODULE_UI, 4, "x"));
  EXPECT_EQ(1u, DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, nullptr));
}

TEST_F(LogTest, LineHasTheHeadTimeUserAndText) {
  start();
  EXPECT_EQ(0u, DDM_LogWrite(DDM_MODULE_PROXY, DDM_LEVEL_WARN, "hello %d", 5));
  const std::regex line(
      R"(\[ PROXY  WARN   \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000\d{3} \]\[alice\] hello 5\r\n)");
  EXPECT_TRUE(std::regex_match(file(0), line)) << file(0);

  char time[DDM_TIME_SIZE];
  ddmTestingFormatTime(time, SYSTEMTIME{2026, 3, 3, 4, 9, 5, 7, 7});
  EXPECT_STREQ("2026-03-04 09:05:07.000007", time);
  ddmTestingFormatTime(time, SYSTEMTIME{2026, 12, 4, 31, 23, 59, 59, 123});
  EXPECT_STREQ("2026-12-31 23:59:59.000123", time);
}

TEST_F(LogTest, LevelsAndFilterSwitchLines) {
  start();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "debug one");
  EXPECT_FALSE(exists(0));
  EXPECT_EQ(1u, DDM_SetLevel(4));
  EXPECT_EQ(1u, DDM_SetLevel(-1));
  EXPECT_EQ(0u, DDM_GetFilter(DDM_MODULE_UI, DDM_LEVEL_DEBUG));
  EXPECT_EQ(1u, DDM_GetFilter(DDM_MODULE_CAUZ, DDM_LEVEL_INFO));
  ASSERT_EQ(0u, DDM_SetLevel(0));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "debug two");
  ASSERT_EQ(0u, DDM_SetLevel(3));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN, "warn dropped");
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "error kept");
  const std::string text = file(0);
  EXPECT_NE(std::string::npos, text.find("debug two"));
  EXPECT_EQ(std::string::npos, text.find("warn dropped"));
  EXPECT_NE(std::string::npos, text.find("error kept"));
  EXPECT_EQ(0u, DDM_GetFilter(27, 0));
}

TEST_F(LogTest, SetFilterCopiesWholeRowsOnly) {
  start();
  uint8_t rows[5][DDM_LEVEL_COUNT] = {{1, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 1}};
  ASSERT_EQ(0u, DDM_SetFilter(rows, 5, 0));
  for (uint32_t module = 0; module < 5; ++module) {
    for (uint32_t level = 0; level < DDM_LEVEL_COUNT; ++level) {
      EXPECT_EQ(rows[module][level], DDM_GetFilter(module, level)) << module << "/" << level;
    }
  }
  // Module 5 keeps its start-up filter: nothing past the five rows was read.
  EXPECT_EQ(0u, DDM_GetFilter(5, DDM_LEVEL_DEBUG));
  EXPECT_EQ(1u, DDM_GetFilter(5, DDM_LEVEL_INFO));
  EXPECT_EQ(1u, DDM_SetFilter(nullptr, 2, 0));
  EXPECT_EQ(1u, DDM_SetFilter(rows, 4, 4));
  EXPECT_EQ(1u, DDM_SetFilter(rows, 27, 0));
  EXPECT_NE(std::string::npos, file(0).find("[ ZARVO  ERROR  "));
  EXPECT_NE(std::string::npos, file(0).find("] [ddm log filter failed][reason:filter is too large]\r\n"));
}

TEST_F(LogTest, TextsAreWrittenLiterallyAndCutRatherThanLost) {
  start();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", "100% sure %d %n");
  EXPECT_NE(std::string::npos, file(0).find("] 100% sure %d %n\r\n"));

  const std::string longText(2000, 'a');
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", longText.c_str());
  EXPECT_NE(std::string::npos, file(0).find("] " + std::string(1023, 'a') + "\r\n"));

  // A long user name and a long text still give one whole line within 1280 bytes.
  DDM_SetUser(std::string(300, 'u').c_str());
  fs::remove(folder_ + "/" + logName(0));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", longText.c_str());
  const std::string line = file(0);
  EXPECT_EQ(1279u, line.size());
  EXPECT_EQ("aa\r\n", line.substr(line.size() - 4));
  EXPECT_NE(std::string::npos, line.find("[" + std::string(254, 'u') + "] aaa"));
}

TEST_F(LogTest, ThePrintHookWritesThroughTheLog) {
  start();
  VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, 22u, "[ZARVO-%s]:Inval Param uiSize(%d).", 0);
  EXPECT_NE(std::string::npos, file(0).find("[ ZARVO  ERROR  "));
  EXPECT_NE(std::string::npos, file(0).find("] [Zarvo info][ZARVO-"));
}

TEST_F(LogTest, AFileRollsOnceItHolds1047552Bytes) {
  const struct {
    size_t size;
    uint32_t target;
  } cases[] = {{kFullFile - 1, 0}, {kFullFile, 1}};
  for (const auto& c : cases) {
    ddmTestingReset();
    folder_ = freshDir("log-roll");
    start();
    make(0, c.size);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "next line");
    EXPECT_NE(std::string::npos, file(c.target).find("next line")) << c.size;
    EXPECT_EQ(c.target, DDM_GetCurrentNumber());
  }
}

TEST_F(LogTest, RollingDeletesTheFileTwentyNumbersBackAndWraps) {
  const struct {
    uint32_t current;
    uint32_t next;
    uint32_t deleted;
  } cases[] = {{25, 26, 6}, {5, 6, 0x10000000 - 14}, {0xFFFFFFF, 0, 0x10000000 - 20}};
  for (const auto& c : cases) {
    ddmTestingReset();
    folder_ = freshDir("log-wrap");
    start();
    make(c.deleted);
    make(c.deleted + 1 == 0x10000000 ? 0 : c.deleted + 1);
    make(c.current, kFullFile);
    ddmTestingSetCurrentNumber(c.current);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "rolled");
    EXPECT_NE(std::string::npos, file(c.next).find("rolled")) << c.current;
    EXPECT_FALSE(exists(c.deleted)) << c.current;
    EXPECT_TRUE(exists(c.deleted + 1 == 0x10000000 ? 0 : c.deleted + 1)) << c.current;
  }
}

TEST_F(LogTest, FindLogNumbersResumesAtTheNewestAcrossTheWrap) {
  const struct {
    const char* name;
    std::vector<uint32_t> files;
    int32_t largest;
    int32_t smallest;
  } cases[] = {
      {"six to 25", {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, 25, 6},
      {"wrapped", {0xFFFFFFE, 0xFFFFFFF, 0, 1, 2}, 2, 0xFFFFFFE - 0x10000000},
      {"none", {}, 0, 0xFFFFFFF},
      {"zero only", {0}, 0, -1},
  };
  for (const auto& c : cases) {
    folder_ = freshDir("log-find");
    ASSERT_EQ(0u, DDM_SetLogDir(folder_.c_str()));
    for (uint32_t n : c.files) writeFile(folder_ + "/" + logName(n, "TrelvioUI"), "x");
    // Names that are no log files of this process.
    writeFile(folder_ + "/Trelvio_TrelvioUI_12345678901234567.log", "x");
    writeFile(folder_ + "/Trelvio_TrelvioUI_99.txt", "x");
    writeFile(folder_ + "/Trelvio_TrelvioUI", "x");
    fs::create_directories(folder_ + "/Trelvio_TrelvioUI_98.log");
    int32_t smallest = 7;
    int32_t largest = 7;
    ASSERT_EQ(0u, DDM_FindLogNumbers("TrelvioUI", &smallest, &largest)) << c.name;
    EXPECT_EQ(c.largest, largest) << c.name;
    EXPECT_EQ(c.smallest, smallest) << c.name;
  }
  int32_t smallest = 0;
  EXPECT_EQ(1u, DDM_FindLogNumbers("TrelvioUI", &smallest, nullptr));
  ASSERT_EQ(0u, DDM_SetLogDir((folder_ + "/missing").c_str()));
  int32_t largest = 0;
  EXPECT_EQ(1u, DDM_FindLogNumbers("TrelvioUI", &smallest, &largest));
}

TEST_F(LogTest, TheClientResumesInTheApplicationDataFolder) {
  ASSERT_EQ(0u, DDM_LogInit());
  ASSERT_EQ(0u, DDM_InitByName("TrelvioUI"));
  const std::string folder = DDM_GetLogFolder();
  ASSERT_GE(folder.size(), 13u);
  EXPECT_EQ("\\Trelvio\\log\\", folder.substr(folder.size() - 13));
#ifndef _WIN32
  // One application-data folder for the log and the fault report: the per-user root's.
  EXPECT_EQ(std::string(std::getenv("TRELVIO_PROFILE_ROOT")) + "/AppData/Roaming/Trelvio/log/", hostForm(folder));
#endif
  EXPECT_EQ(folder, Dump_GetDumpDir());
  for (uint32_t n : {0xFFFFFFEu, 0xFFFFFFFu, 0u, 1u, 2u}) writeFile(hostForm(folder) + logName(n, "TrelvioUI"), "");
  ASSERT_EQ(0u, DDM_InitByName("TrelvioUI"));
  EXPECT_EQ(2u, DDM_GetCurrentNumber());
  const std::string resumed = readFile(hostForm(folder) + logName(2, "TrelvioUI"));
  EXPECT_NE(std::string::npos,
            resumed.find("] [ddm log init][TrelvioUI, start log number is 2, pid is " +
                         std::to_string(trelvio::test::processId()) + "]\r\n"));
  for (uint32_t n : {0xFFFFFFEu, 0xFFFFFFFu, 0u, 1u, 2u}) fs::remove(hostForm(folder) + logName(n, "TrelvioUI"));
}

TEST_F(LogTest, TheUpdaterKeepsTheProgramsFolderAndNumber) {
  ASSERT_EQ(0u, DDM_LogInit());
  const std::string programFolder = DDM_GetLogFolder();
  // The test program lies in no folder named Trelvio: the log folder is beside it.
  const std::string errors = initErrors(work_);
  EXPECT_NE(std::string::npos, errors.find(" find Trelvio\\ fail]\n")) << errors;
  ASSERT_GE(programFolder.size(), 5u);
  EXPECT_EQ("\\log\\", programFolder.substr(programFolder.size() - 5));
  EXPECT_TRUE(fs::is_directory(hostForm(programFolder)));
  ddmTestingSetCurrentNumber(7);
  ASSERT_EQ(0u, DDM_InitByName("TrelvioUpdate"));
  EXPECT_EQ(programFolder, DDM_GetLogFolder());
  EXPECT_EQ(7u, DDM_GetCurrentNumber());
  EXPECT_EQ(1u, DDM_InitByName(nullptr));
}

TEST_F(LogTest, FolderRulesAndStartUpFailureTexts) {
  start();
  EXPECT_EQ(hostForm(folder_ + "\\"), hostForm(DDM_GetLogFolder()));
  EXPECT_EQ(1u, DDM_SetLogDir(nullptr));
  ASSERT_EQ(0u, DDM_SetLogDir(""));
  EXPECT_EQ("", DDM_GetLogFolder());
  EXPECT_EQ("[ddm log init failed][reason:dir is NULL]\n[ddm log init failed][reason:dir is empty]\n",
            initErrors(folder_));

  // A folder that cannot be made: the line and the failure text go to the current folder.
  writeFile(folder_ + "/plain", "a file");
  ASSERT_EQ(0u, DDM_SetLogDir((folder_ + "/plain/sub").c_str()));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "still written");
  EXPECT_NE(std::string::npos, readFile(work_ + "/" + logName(0)).find("still written"));
  EXPECT_NE(std::string::npos, initErrors(work_).find("[ddm log init failed][reason:mkdir "));
  EXPECT_NE(std::string::npos, initErrors(work_).find("plain/sub failed]\n"));
  EXPECT_EQ(1u, DDM_MakeDir(nullptr));
  EXPECT_EQ(0u, DDM_MakeDir(""));
}

TEST_F(LogTest, AFileDeletedWhileRunningIsMadeAgain) {
  start();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "first");
  ASSERT_TRUE(fs::remove(folder_ + "/" + logName(0)));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "second");
  EXPECT_EQ(1u, countLines(file(0)));
  EXPECT_NE(std::string::npos, file(0).find("second"));
}

TEST_F(LogTest, SetUserAndDirMovesTheLogBelowTheFolder) {
  start();
  EXPECT_EQ(1u, DDM_SetUserAndDir("", folder_.c_str()));
  EXPECT_EQ(1u, DDM_SetUserAndDir(nullptr, folder_.c_str()));
  const std::string base = freshDir("log-user");
  ASSERT_EQ(0u, DDM_SetUserAndDir("bob", base.c_str()));
  const std::string folder = DDM_GetLogFolder();
  EXPECT_EQ(hostForm(base + "\\log\\"), hostForm(folder));
  EXPECT_EQ(folder, Dump_GetDumpDir());
  const std::string text = readFile(hostForm(folder) + logName(0));
  EXPECT_NE(std::string::npos, text.find("][bob] [ddm log init][" + folder +
                                         " ,ddm log set user  succeed, start log number is 0]\r\n"))
      << text;
}

TEST_F(LogTest, EntryTableLookup) {
  int32_t table[4 * 5] = {};
  const int32_t ids[4] = {3, 9, 0, -1};
  for (int i = 0; i < 4; ++i) {
    table[i * 5 + 1] = ids[i];
    table[i * 5 + 2] = 100 + i;
  }
  EXPECT_EQ(&table[1 * 5 + 2], DDM_FindEntryById(table, 9));
  EXPECT_EQ(&table[2 * 5 + 2], DDM_FindEntryById(table, 0));
  EXPECT_EQ(nullptr, DDM_FindEntryById(table, 4));
  EXPECT_EQ(nullptr, DDM_FindEntryById(nullptr, 4));
  EXPECT_EQ(static_cast<uint32_t>(trelvio::test::processId()), DDM_GetPid());
}

}  // namespace

namespace {

const char kChildOutVariable[] = "TRELVIO_LOG_CHILD_OUT";

// The child: started from a copy of this program, it reports the folder its start-up chose.
TEST(LogChild, WritesItsFolder) {
  const char* out = std::getenv(kChildOutVariable);
  if (out == nullptr) GTEST_SKIP() << "runs only as the child of ProgramInAProductFolder";
  ddmTestingReset();
  ASSERT_EQ(0u, DDM_LogInit());
  writeFile(out, DDM_GetLogFolder());
}

int runCopy(const std::string& program, const std::string& out) {
#ifdef _WIN32
  SetEnvironmentVariableA(kChildOutVariable, out.c_str());
  std::string command = "\"" + program + "\" --gtest_filter=LogChild.WritesItsFolder";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA(kChildOutVariable, nullptr);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
#else
  setenv(kChildOutVariable, out.c_str(), 1);
  const int status = std::system(("'" + program + "' --gtest_filter=LogChild.WritesItsFolder >/dev/null").c_str());
  unsetenv(kChildOutVariable);
  return status;
#endif
}

std::string ownProgram() {
#ifdef _WIN32
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
#else
  return fs::read_symlink("/proc/self/exe").string();
#endif
}

TEST(LogFolders, AProgramInAProductFolderLogsIntoItsLogFolder) {
  // The last folder named Trelvio on the program's path holds the log folder.
  const std::string base = freshDir("log-product");
  const std::string bin = base + "/Trelvio/Trelvio/bin";
  fs::create_directories(bin);
  const std::string copy = bin + "/" + fs::path(ownProgram()).filename().string();
  fs::copy_file(ownProgram(), copy);
  const std::string out = base + "/folder.txt";
  ASSERT_EQ(0, runCopy(copy, out));
  std::string folder = readFile(out);
  EXPECT_TRUE(fs::is_directory(hostForm(folder)));
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  EXPECT_EQ(base + "/Trelvio/Trelvio/log/", folder);
}

}  // namespace
