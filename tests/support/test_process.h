// Starting a helper program of the tests on either leg, and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace trelvio::test {

// The folder of the running test program (host form on Linux, Windows form under Wine).
std::string ownFolder();

class ChildProcess {
 public:
  // Starts `program` (a path) with `args` in a new working folder below the test's own;
  // running() tells whether it started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return started_; }
  // Waits for the end; the exit code, or -1 when it could not be had.
  int wait();
  // The same, at most `milliseconds`: kStillRunning when the child has not ended by then
  // (it is left running; the destructor ends it).
  static constexpr int kStillRunning = -2;
  int waitFor(int milliseconds);

 private:
  bool started_ = false;
  bool ended_ = false;
  int exitCode_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
};

// Waits until `path` exists, at most `milliseconds`.
bool waitForFile(const std::string& path, int milliseconds);

}  // namespace trelvio::test
