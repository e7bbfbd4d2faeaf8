#include "test_process.h"

#include "test_env.h"

#include <chrono>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace trelvio::test {

std::string ownFolder() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, n);
  const size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : full.substr(0, cut);
#else
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  std::string full(path, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t cut = full.rfind('/');
  return cut == std::string::npos ? std::string(".") : full.substr(0, cut);
#endif
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::string folder = freshDir("child");
  if (CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                     &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    started_ = true;
  }
#else
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  const std::string folder = freshDir("child");
  ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    pid_ = pid;
    started_ = true;
  }
  ::posix_spawn_file_actions_destroy(&actions);
#endif
}

ChildProcess::~ChildProcess() {
  if (started_ && !ended_) {
#ifdef _WIN32
    TerminateProcess(process_, 1);
#else
    ::kill(pid_, SIGKILL);
#endif
    wait();
  }
#ifdef _WIN32
  if (process_ != nullptr) CloseHandle(process_);
#endif
}

int ChildProcess::wait() {
  if (!started_) return -1;
  if (ended_) return exitCode_;
#ifdef _WIN32
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  exitCode_ = GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
#else
  int status = 0;
  if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
#endif
  ended_ = true;
  return exitCode_;
}

int ChildProcess::waitFor(int milliseconds) {
  if (!started_) return -1;
  if (ended_) return exitCode_;
#ifdef _WIN32
  if (WaitForSingleObject(process_, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return kStillRunning;
  return wait();
#else
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      ended_ = true;
      return exitCode_;
    }
    if (ended < 0) {
      ended_ = true;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
#endif
}

bool waitForFile(const std::string& path, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace trelvio::test
