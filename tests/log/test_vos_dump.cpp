// ctest-labels: no-tsan -- half the stack overflows strike in the sanitizer's own hooks and never reach the handler
// Crash dumps: the folder rule, pruning to the ten newest, and a child process that
// really crashes and leaves its dump and exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include "vos_dump.h"

#ifdef _WIN32
#include <windows.h>
#include <dbghelp.h>
#else
#include <fcntl.h>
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

#ifdef _WIN32

// Gives a file the creation time `minutesAgo` minutes before now; false when it cannot.
bool backdate(const std::string& path, int minutesAgo) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  value.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
  FILETIME then;
  then.dwLowDateTime = value.LowPart;
  then.dwHighDateTime = value.HighPart;
  const bool set = SetFileTime(file, &then, nullptr, &then) != 0;
  CloseHandle(file);
  return set;
}

ULONGLONG creationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32 | data.ftCreationTime.dwLowDateTime;
}

// Writes the files `names` (in `folder`) oldest first, their creation times minutes apart.
void writeOldestFirst(const std::string& folder, const std::vector<std::string>& names, const std::string& bytes) {
  for (size_t i = 0; i < names.size(); ++i) {
    writeFile(folder + "/" + names[i], bytes);
    ASSERT_TRUE(backdate(folder + "/" + names[i], static_cast<int>(names.size() - i)));
  }
}

// Whether a file keeps its creation time when it is written to later (Wine's may follow the
// modification time).
bool creationTimesKept(const std::string& folder) {
  const std::string probe = folder + "/probe";
  writeFile(probe, "x");
  if (!backdate(probe, 60)) return false;
  const ULONGLONG before = creationTime(probe);
  Sleep(20);
  std::ofstream(probe, std::ios::app) << "y";
  const bool kept = before != 0 && creationTime(probe) == before;
  fs::remove(probe);
  return kept;
}

#else

// The birth time of `path` in nanoseconds, or -1 where the file system records none.
int64_t birthTime(const std::string& path) {
  struct statx status;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0 || (status.stx_mask & STATX_BTIME) == 0) return -1;
  return static_cast<int64_t>(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
}

// Writes the files `names` (in `folder`) oldest first. A birth time cannot be set: each file
// is made again until its birth time is later than the one before it (the file system's
// clock may be coarse). Where no birth time is recorded, modification times minutes apart
// stand in.
void writeOldestFirst(const std::string& folder, const std::vector<std::string>& names, const std::string& bytes) {
  int64_t previous = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 1000) << "the birth times do not advance";
      writeFile(path, bytes);
      const int64_t born = birthTime(path);
      if (born < 0) {
        fs::last_write_time(path, fs::file_time_type::clock::now() -
                                      std::chrono::minutes(static_cast<int>(names.size() - i)));
        break;
      }
      if (born > previous) {
        previous = born;
        break;
      }
      fs::remove(path);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool creationTimesKept(const std::string& folder) {
  const std::string probe = folder + "/probe";
  writeFile(probe, "x");
  const bool kept = birthTime(probe) >= 0;
  fs::remove(probe);
  return kept;
}

#endif

std::vector<std::string> dumpNames(int first, int count, const char* time = "10_00_00") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("pid_" + std::to_string(first + i) + "l_time_" + time + ".dmp");
  return names;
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
    // pid_1.dmp, the oldest, has no time part; pid_100 is the oldest dump.
    std::vector<std::string> names{"pid_1.dmp"};
    for (const std::string& name : dumpNames(100, present)) names.push_back(name);
    ASSERT_NO_FATAL_FAILURE(writeOldestFirst(folder, names, "dump"));
    writeFile(folder + "/notes.txt", "no dump");
    Dump_CleanOldFiles();
    EXPECT_EQ(static_cast<size_t>(std::min(present, 10) + 1), dumpsIn(folder).size()) << present;
    EXPECT_EQ(present <= 10, fs::exists(folder + "/pid_100l_time_10_00_00.dmp")) << present;
    EXPECT_EQ(present <= 10, fs::exists(folder + "/pid_101l_time_10_00_00.dmp")) << present;
    EXPECT_TRUE(fs::exists(folder + "/pid_102l_time_10_00_00.dmp"));
    EXPECT_TRUE(fs::exists(folder + "/pid_1.dmp"));
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
  }
}

TEST(Dump, AnOldDumpWrittenToLaterIsStillTheOldest) {
  const std::string folder = freshDir("dump-append");
  if (!creationTimesKept(folder)) {
    GTEST_SKIP() << "files in " << folder << " keep no creation time apart from their modification time";
  }
  ASSERT_EQ(0u, Dump_SetDumpDir(folder.c_str()));
  ASSERT_NO_FATAL_FAILURE(writeOldestFirst(folder, dumpNames(100, 12), "dump"));
  std::ofstream(folder + "/pid_100l_time_10_00_00.dmp", std::ios::app) << " and more";
  Dump_CleanOldFiles();
  EXPECT_EQ(10u, dumpsIn(folder).size());
  EXPECT_FALSE(fs::exists(folder + "/pid_100l_time_10_00_00.dmp"));
  EXPECT_FALSE(fs::exists(folder + "/pid_101l_time_10_00_00.dmp"));
  EXPECT_TRUE(fs::exists(folder + "/pid_102l_time_10_00_00.dmp"));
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
  ASSERT_NO_FATAL_FAILURE(writeOldestFirst(folder, dumpNames(1, 11, "01_00_00"), "old"));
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
