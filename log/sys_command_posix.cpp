// System programs on the Linux host: posix_spawn with the output file opened in the child
// as its standard output and error, standard input from /dev/null, and no other
// descriptor of the client (sockets, log files) handed on.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys_command.h"
#include "vos_host_path.h"

extern char** environ;

namespace {

const char* const kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
constexpr auto kPollStep = std::chrono::milliseconds(2);

std::mutex g_lock;
std::vector<pid_t> g_running;  // started and not yet reaped

std::string findProgram(const char* program) {
  if (program == nullptr || program[0] == '\0' || std::strchr(program, '/') != nullptr) return {};
  for (const char* folder : kProgramFolders) {
    const std::string path = std::string(folder) + "/" + program;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// True once the child has ended (reaped here) or is no child of ours any more.
bool reaped(pid_t pid) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  return got == pid || (got < 0 && errno != EINTR);
}

void reapEnded() {
  std::vector<pid_t> still;
  for (pid_t pid : g_running) {
    if (!reaped(pid)) still.push_back(pid);
  }
  g_running.swap(still);
}

pid_t spawn(const std::string& path, const char* const* args, const std::string& output, int openFlags) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const char* const* arg = args; arg != nullptr && *arg != nullptr; ++arg) argv.push_back(const_cast<char*>(*arg));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool ready = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), openFlags, 0644) == 0 &&
               posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#endif
  pid_t pid = -1;
  if (ready && ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

uint32_t SysCommand_Exists(const char* program) { return findProgram(program).empty() ? 0 : 1; }

uint32_t SysCommand_StartToFile(const char* program, const char* const* args, const char* outputPath,
                                SysCommandOutput output) {
  if (outputPath == nullptr) return 1;
  const std::string path = findProgram(program);
  if (path.empty()) return 1;
  const int flags = O_WRONLY | O_CREAT | (output == SYS_COMMAND_APPEND ? O_APPEND : O_TRUNC);
  std::lock_guard<std::mutex> guard(g_lock);
  reapEnded();
  const pid_t pid = spawn(path, args, vosHostPath(outputPath), flags);
  if (pid <= 0) return 1;
  g_running.push_back(pid);
  return 0;
}

uint32_t SysCommand_WaitAll(uint32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      reapEnded();
      if (g_running.empty()) return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) return 1;
    std::this_thread::sleep_for(kPollStep);
  }
}

uint32_t SysCommand_Run(const char* program, const char* const* args, uint32_t milliseconds) {
  const std::string path = findProgram(program);
  if (path.empty()) return 1;
  const pid_t pid = spawn(path, args, "/dev/null", O_WRONLY);
  if (pid <= 0) return 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!reaped(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (!reaped(pid)) std::this_thread::sleep_for(kPollStep);
      return 1;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return 0;
}

#endif  // !_WIN32
