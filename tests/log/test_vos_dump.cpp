// ctest-labels: no-tsan -- half the stack overflows strike in the sanitizer's own hooks and never reach the handler
// Crash dumps: the folder rule, pruning to the ten newest, and a child process that
// really crashes and leaves its dump and exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_env.h"
#include "vos_dump.h"

#ifdef _WIN32
#include <windows.h>
#include <dbghelp.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using trelvio::test::freshDir;
using trelvio::test::writeFile;

std::vector<std::string> dumpsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) names.push_back(name);
  }
  return names;
}

// Gives a file the creation time `minutesAgo` minutes before now.
void backdate(const std::string& path, int minutesAgo) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  value.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
  FILETIME then;
  then.dwLowDateTime = value.LowPart;
  then.dwHighDateTime = value.HighPart;
  ASSERT_TRUE(SetFileTime(file, &then, nullptr, &then));
  CloseHandle(file);
#else
  // A dump is written once: its modification time is its creation time.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
#endif
}

TEST(Dump, FolderMustExistAndGetsATrailingBackslash) {
  const std::string folder = freshDir("dump-dir");
  ASSERT_EQ(0u, Dump_SetDumpDir(folder.c_str()));
  EXPECT_EQ(folder + "\\", Dump_GetDumpDir());
  ASSERT_EQ(0u, Dump_SetDumpDir((folder + "\\").c_str()));
  EXPECT_EQ(folder + "\\", Dump_GetDumpDir());
  writeFile(folder + "/plain", "x");
  EXPECT_EQ(1u, Dump_SetDumpDir((folder + "/plain").c_str()));
  EXPECT_EQ(1u, Dump_SetDumpDir((folder + "/missing").c_str()));
  EXPECT_EQ(1u, Dump_SetDumpDir(""));
  EXPECT_EQ(1u, Dump_SetDumpDir(nullptr));
  EXPECT_EQ(folder + "\\", Dump_GetDumpDir());
}

TEST(Dump, PruningKeepsTheTenNewest) {
  for (int present : {10, 12}) {
    const std::string folder = freshDir("dump-prune");
    ASSERT_EQ(0u, Dump_SetDumpDir(folder.c_str()));
    for (int i = 0; i < present; ++i) {
      const std::string path = folder + "/pid_" + std::to_string(100 + i) + "l_time_10_00_00.dmp";
      writeFile(path, "dump");
      backdate(path, 60 - i);  // pid_100 is the oldest
    }
    writeFile(folder + "/pid_1.dmp", "no time part");
    writeFile(folder + "/notes.txt", "no dump");
    backdate(folder + "/pid_1.dmp", 600);
    Dump_CleanOldFiles();
    EXPECT_EQ(static_cast<size_t>(std::min(present, 10) + 1), dumpsIn(folder).size()) << present;
    EXPECT_EQ(present <= 10, fs::exists(folder + "/pid_100l_time_10_00_00.dmp")) << present;
    EXPECT_EQ(present <= 10, fs::exists(folder + "/pid_101l_time_10_00_00.dmp")) << present;
    EXPECT_TRUE(fs::exists(folder + "/pid_102l_time_10_00_00.dmp"));
    EXPECT_TRUE(fs::exists(folder + "/pid_1.dmp"));
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
  }
}

TEST(Dump, TheFilterNamesTheFileAfterProcessAndTimeAndReplacesIt) {
  const std::string folder = freshDir("dump-filter");
  ASSERT_EQ(0u, Dump_SetDumpDir(folder.c_str()));
  EXPECT_EQ(1, vosExceptionDumpFilter(nullptr));
  EXPECT_EQ(1, vosExceptionDumpFilter(nullptr));
  const std::vector<std::string> dumps = dumpsIn(folder);
  // Two calls in one second give one file; the second may fall into the next second.
  ASSERT_GE(dumps.size(), 1u);
  ASSERT_LE(dumps.size(), 2u);
#ifdef _WIN32
  const std::string pid = std::to_string(GetCurrentProcessId());
#else
  const std::string pid = std::to_string(getpid());
#endif
  EXPECT_TRUE(std::regex_match(dumps[0], std::regex("pid_" + pid + R"(l_time_\d\d_\d\d_\d\d\.dmp)"))) << dumps[0];
  EXPECT_EQ(0u, fs::file_size(folder + "/" + dumps[0]));
#ifndef _WIN32
  struct stat status;
  ASSERT_EQ(0, stat((folder + "/" + dumps[0]).c_str(), &status));
  EXPECT_EQ(0600u, status.st_mode & 0777u);
#endif
}

// Runs in a child process only: installs the handler and crashes.
[[noreturn]] void crashNow(const std::string& folder, bool overflow) {
  Dump_SetDumpDir(folder.c_str());
  Dump_InstallFilter();
  if (overflow) {
    struct Recurse {
      // Deeper than any stack: the limit only keeps the compiler from calling it endless.
      static int deeper(int depth) {
        static volatile int limit = 1 << 30;
        volatile char pad[512];
        pad[0] = static_cast<char>(depth);
        if (depth > limit) return 0;
        return deeper(depth + 1) + pad[0];
      }
    };
    std::exit(Recurse::deeper(0));
  }
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}

#ifdef _WIN32

const char kChildFolderVariable[] = "TRELVIO_DUMP_CHILD_DIR";

// The child: the same test program started again with the folder in its environment.
TEST(DumpCrashChild, Crash) {
  const char* folder = std::getenv(kChildFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "runs only as the crashing child";
  crashNow(folder, false);
}

DWORD runCrashingChild(const std::string& folder, bool) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  SetEnvironmentVariableA(kChildFolderVariable, folder.c_str());
  std::string command = std::string("\"") + program + "\" --gtest_filter=DumpCrashChild.Crash";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA(kChildFolderVariable, nullptr);
  if (!started) return 0;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

#else

int runCrashingChild(const std::string& folder, bool overflow) {
  const pid_t child = fork();
  if (child == 0) crashNow(folder, overflow);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

#endif

TEST(Dump, ACrashingChildLeavesItsDumpAndAFailureStatus) {
  const std::string folder = freshDir("dump-crash");
  // Eleven older dumps: after the crash its own dump is one of the ten left.
  for (int i = 0; i < 11; ++i) {
    const std::string path = folder + "/pid_" + std::to_string(1 + i) + "l_time_01_00_00.dmp";
    writeFile(path, "old");
    backdate(path, 60 - i);
  }
  const auto status = runCrashingChild(folder, false);
#ifdef _WIN32
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), status);
#else
  EXPECT_EQ(128 + SIGSEGV, status);
#endif
  const std::vector<std::string> dumps = dumpsIn(folder);
  EXPECT_EQ(10u, dumps.size());
  std::string fresh;
  for (const std::string& name : dumps) {
    if (fs::file_size(folder + "/" + name) != 3) fresh = name;
  }
  ASSERT_FALSE(fresh.empty()) << "the crash's own dump is missing";
  EXPECT_TRUE(std::regex_match(fresh, std::regex(R"(pid_\d+l_time_\d\d_\d\d_\d\d\.dmp)"))) << fresh;
  EXPECT_FALSE(fs::exists(folder + "/pid_1l_time_01_00_00.dmp"));
  EXPECT_FALSE(fs::exists(folder + "/pid_2l_time_01_00_00.dmp"));
#ifdef _WIN32
  // A minidump of the thread stacks and thread information, never the whole memory.
  const std::string dump = trelvio::test::readFile(folder + "/" + fresh);
  ASSERT_EQ(0u, dump.find("MDMP"));
  // The stream directory: the threads present (Wine writes no thread-information stream),
  // no full-memory list.
  auto word = [&](size_t at) {
    uint32_t value = 0;
    if (at + 4 <= dump.size()) std::memcpy(&value, dump.data() + at, 4);
    return value;
  };
  const uint32_t streams = word(8);
  const uint32_t directory = word(12);
  bool threads = false;
  bool fullMemory = false;
  for (uint32_t i = 0; i < streams; ++i) {
    const uint32_t type = word(directory + i * 12);
    threads |= type == ThreadListStream;
    fullMemory |= type == Memory64ListStream;
  }
  EXPECT_TRUE(threads);
  EXPECT_FALSE(fullMemory);
#else
  const std::string report = trelvio::test::readFile(folder + "/" + fresh);
  EXPECT_EQ(0u, report.find("Trelvio crash report\nsignal 11 code "));
  EXPECT_NE(std::string::npos, report.find("fault address 0x0000000000000000\n"));
  EXPECT_NE(std::string::npos, report.find("\nbacktrace\n"));
  EXPECT_NE(std::string::npos, report.find("\nmodules\n"));
  struct stat info;
  ASSERT_EQ(0, stat((folder + "/" + fresh).c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777u);
#endif
}

#ifndef _WIN32
TEST(Dump, AStackOverflowIsReportedFromTheAlternateStack) {
  const std::string folder = freshDir("dump-overflow");
  EXPECT_EQ(128 + SIGSEGV, runCrashingChild(folder, true));
  const std::vector<std::string> dumps = dumpsIn(folder);
  ASSERT_EQ(1u, dumps.size());
  EXPECT_EQ(0u, trelvio::test::readFile(folder + "/" + dumps[0]).find("Trelvio crash report\nsignal 11"));
}
#endif

}  // namespace
