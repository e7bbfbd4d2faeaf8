// A helper program of the Linux host's tests, with a pipe to its standard input and one from
// its standard output, optionally started as another user.
#pragma once

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace trelvio::test {

// A program with a pipe to its standard input and one from its standard output, started in
// a new working folder below the test's own.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    const std::string folder = freshDir("child");
    pid_ = ::fork();
    if (pid_ == 0) {
      // A test that dies must not leave its program holding the test's output open.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }

  void say(const std::string& line) { ASSERT_TRUE(::write(input_, (line + "\n").data(), line.size() + 1) > 0); }

  // The next output line, or "" when none came within `ms`.
  std::string line(int ms = 3000) {
    for (;;) {
      const size_t nl = buffered_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return l;
      }
      pollfd p{output_, POLLIN, 0};
      char c = 0;
      if (::poll(&p, 1, ms) != 1 || ::read(output_, &c, 1) != 1) return "";
      buffered_.push_back(c);
    }
  }

  int stop() {
    ::close(input_);
    input_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string buffered_;
};

// Only root can start a program as another user (setpriv), as the tests do here and on CI.
inline bool canRunAsOtherUser() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

// The command line that runs `args` as user and group `id`, with no other groups.
inline std::vector<std::string> asUser(unsigned id, std::vector<std::string> args) {
  std::vector<std::string> line{"/usr/bin/setpriv", "--reuid=" + std::to_string(id), "--regid=" + std::to_string(id),
                                "--clear-groups"};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

}  // namespace trelvio::test
#endif
