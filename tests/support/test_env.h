// Per-process test environment: every test executable runs with its own temporary
// folder as the per-user profile root and the named-mutex lock folder, so suites
// can run side by side without seeing each other's files.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace trelvio::test {

// The private folder made for this test process (host path, no trailing slash).
const std::string& tempRoot();

// A step to run before tempRoot() is removed at the end of the process: a layer whose threads
// may still write there stops them. It answers false when it could not.
void beforeTempRootRemoval(bool (*step)());

// Runs those steps, then removes tempRoot(), the current folder moved out of it first; false,
// with the reason on standard error, when a step failed or the folder is not gone.
bool removeTempRoot();

// A new empty folder below tempRoot(), named after `name` plus a counter.
std::string freshDir(const std::string& name);

// Writes `bytes` to `path` (host path), replacing the file.
void writeFile(const std::string& path, const std::string& bytes);

// The whole content of `path`, or an empty string when it cannot be read.
std::string readFile(const std::string& path);

// This process's number, as the log module and the registry names use it.
long processId();

// Polls `done` every millisecond for at most `limit`; its last answer.
template <typename Pred>
bool waitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace trelvio::test
