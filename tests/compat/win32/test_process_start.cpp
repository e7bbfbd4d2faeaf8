// Starting programs: a command line split back into the same arguments, the standard
// handles given to the child, its exit code, ending it, waiting with a time limit, and
// the failures. The same checks pass against the stand-in and against Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_env.h"
#include "test_process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using trelvio::test::readFile;

constexpr DWORD kEndMs = 20000;

std::string peerProgram() {
#ifdef _WIN32
  return trelvio::test::ownFolder() + "\\win32_child_peer.exe";
#else
  return trelvio::test::ownFolder() + "/win32_child_peer";
#endif
}

// One argument as a Windows program's runtime reads it back.
std::string quoted(const std::string& arg) {
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char ch : arg) {
    if (ch == '\\') {
      ++backslashes;
      continue;
    }
    text.append(ch == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    text += ch;
  }
  text.append(backslashes * 2, '\\');
  return text + "\"";
}

std::string commandLine(const std::vector<std::string>& args) {
  std::string line = quoted(peerProgram());
  for (const std::string& arg : args) line += " " + quoted(arg);
  return line;
}

HANDLE openOutput(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class ProcessStart : public testing::Test {
 protected:
  void SetUp() override { folder_ = trelvio::test::freshDir("process-start"); }
  void TearDown() override {
    for (HANDLE handle : handles_) CloseHandle(handle);
  }

  std::string path(const char* name) const { return folder_ + "/" + name; }

  // Starts `program` (the peer when null) with `line`, its output and error into `out`
  // and `in` as its standard input.
  bool start(std::string line, HANDLE out, PROCESS_INFORMATION* info, const char* program = nullptr,
             HANDLE in = nullptr, DWORD flags = CREATE_NO_WINDOW) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    const std::string module = program != nullptr ? program : peerProgram();
    *info = PROCESS_INFORMATION{};
    if (!CreateProcessA(module.c_str(), &line[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, info)) {
      return false;
    }
    handles_.push_back(info->hProcess);
    handles_.push_back(info->hThread);
    return true;
  }

  // Runs the peer to its end with its output into a new file; the file's content.
  std::string run(const std::vector<std::string>& args, DWORD* exitCode = nullptr, HANDLE in = nullptr) {
    const std::string file = path("out.txt");
    HANDLE out = openOutput(file, GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_NE(INVALID_HANDLE_VALUE, out);
    PROCESS_INFORMATION info;
    const bool started = start(commandLine(args), out, &info, nullptr, in);
    CloseHandle(out);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return {};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    if (exitCode != nullptr) *exitCode = code;
    return readFile(file);
  }

  std::string folder_;
  std::vector<HANDLE> handles_;
};

TEST_F(ProcessStart, ArgumentsArriveWholeAndOutputAndErrorReachTheFile) {
  const std::vector<std::string> args = {
      "plain", "with  two spaces", "a & b", "%PATH% %%", "say \"hi\"", "\"", "", "C:\\folder\\", "back\\\\\\\"slash", "x|y>z",
  };
  std::vector<std::string> line = {"echo"};
  std::string expected;
  for (const std::string& arg : args) {
    line.push_back(arg);
    expected += "[" + arg + "]\n";
  }
  DWORD code = 1;
  EXPECT_EQ(expected + "end\n", run(line, &code));
  EXPECT_EQ(0u, code);
}

// A command line written by hand: backslashes count only before a quote.
TEST_F(ProcessStart, CommandLineSplitByTheWindowsRules) {
  HANDLE out = openOutput(path("out.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  PROCESS_INFORMATION info;
  const bool started =
      start(quoted(peerProgram()) + " echo a\\b  a\\\\\"b c\" \"x\\\"y\" e\"\"f \t tab", out, &info);
  CloseHandle(out);
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
  EXPECT_EQ("[a\\b]\n[a\\b c]\n[x\"y]\n[ef]\n[tab]\nend\n", readFile(path("out.txt")));
}

// Standard input from the null device reads nothing. So does a null standard input on
// Windows and the stand-in; Wine hands the child its own Unix standard input instead, on
// which the child would wait, so that case is left to the host.
TEST_F(ProcessStart, ExitCodeAndAnEmptyStandardInput) {
  DWORD code = 0;
  run({"exit", "42"}, &code);
  EXPECT_EQ(42u, code);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, in);
  EXPECT_EQ("stdin 0\n", run({"stdin"}, nullptr, in));
  CloseHandle(in);
#ifndef _WIN32
  EXPECT_EQ("stdin 0\n", run({"stdin"}));
#endif
}

TEST_F(ProcessStart, WaitWithATimeLimitAndTerminate) {
  HANDLE out = openOutput(path("out.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  PROCESS_INFORMATION info;
  // Without a console: Wine leaves the console host of a process it terminates behind, holding
  // the child's output file and folder (and the test's output) open after the test.
  ASSERT_TRUE(start(commandLine({"sleep", "20000"}), out, &info, nullptr, nullptr, DETACHED_PROCESS))
      << GetLastError();
  CloseHandle(out);
  EXPECT_NE(0u, info.dwProcessId);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hProcess, 50));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hThread, 0));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);

  ASSERT_TRUE(TerminateProcess(info.hProcess, 7));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hThread, kEndMs));
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(7u, code);
#ifndef _WIN32
  // An ended process cannot be ended again: Windows answers ERROR_ACCESS_DENIED, as the
  // stand-in does; Wine answers success.
  EXPECT_FALSE(TerminateProcess(info.hProcess, 8));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
#endif
}

TEST_F(ProcessStart, MissingProgramsFail) {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<UINT>(MAX_PATH));
  const std::string missing = std::string(system, length) + "\\trelvio-no-such-program.exe";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(missing.c_str()));
  const std::string elsewhere = folder_ + "\\no-such-program.exe";
  for (const std::string& program : {missing, elsewhere}) {
    PROCESS_INFORMATION info;
    EXPECT_FALSE(start(quoted(program), nullptr, &info, program.c_str())) << program;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << program;
  }
  char tiny[4];
  EXPECT_EQ(length + 1, GetSystemDirectoryA(tiny, sizeof tiny));
}

// The system folder's listing of the network adapters, by its full path.
TEST_F(ProcessStart, ASystemProgramRunsByItsPath) {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string program = std::string(system, length) + "\\ipconfig.exe";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(program.c_str()));
  HANDLE out = openOutput(path("adapters.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  PROCESS_INFORMATION info;
  const bool started = start(quoted(program) + " \"/all\"", out, &info, program.c_str());
  CloseHandle(out);
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
  EXPECT_FALSE(readFile(path("adapters.txt")).empty());
}

// The two ways the fault report opens its files: replacing, and appending after what the
// file holds.
TEST_F(ProcessStart, ReplacingAndAppendingOutputFiles) {
  const std::string file = path("listing.txt");
  trelvio::test::writeFile(file, "stale content\n");
  HANDLE out = openOutput(file, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  PROCESS_INFORMATION info;
  ASSERT_TRUE(start(commandLine({"echo", "one"}), out, &info));
  CloseHandle(out);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
  EXPECT_EQ("[one]\nend\n", readFile(file));

  for (const char* word : {"two", "three"}) {
    out = openOutput(file, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, out);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    ASSERT_TRUE(start(commandLine({"echo", word}), out, &info));
    CloseHandle(out);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, kEndMs));
  }
  EXPECT_EQ("[one]\nend\n[two]\nend\n[three]\nend\n", readFile(file));

  EXPECT_EQ(INVALID_HANDLE_VALUE, openOutput(path("missing/listing.txt"), GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  HANDLE fresh = openOutput(path("fresh.txt"), FILE_APPEND_DATA, OPEN_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, fresh);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  EXPECT_TRUE(CloseHandle(fresh));
  EXPECT_FALSE(CloseHandle(fresh));
}

#ifndef _WIN32
// No descriptor of the caller but the three standard ones reaches the child, not even
// an inheritable file handle or a host descriptor without close-on-exec.
TEST_F(ProcessStart, OnlyTheStandardDescriptorsReachTheChild) {
  HANDLE extra = openOutput(path("extra.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, extra);
  const int plain = ::open(path("plain.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(plain, 0);
  EXPECT_EQ("descriptors 0\n", run({"descriptors"}));
  ::close(plain);
  CloseHandle(extra);
}
#endif

}  // namespace
