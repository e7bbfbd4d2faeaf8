// Runs a scenario in a process of its own: the service client's start-up happens once per
// process and a broken link or the orderly exit has no way back. The child is a fresh run of
// the test program (GoogleTest's death-test machinery); its assertion failures are printed
// to its standard error, which the parent shows when the child fails.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <windows.h>

#include "ddm_log.h"
#include "test_env.h"

namespace trelvio::test {

template <class Body>
[[noreturn]] void runScenarioAndExit(Body body) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  for (int i = 0; i < results.size(); ++i) {
    const testing::TestPartResult& r = results.GetTestPartResult(i);
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() != nullptr ? r.file_name() : "?", r.line_number(),
                 r.message());
  }
  std::fflush(stderr);
  // The tasks of the client still run: leave without running destructors under them.
  std::error_code ec;
#ifdef _WIN32
  // Windows keeps the current folder from being removed.
  std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
#endif
  // Elsewhere the current folder goes with the private one: a task logging after its log
  // folder went falls back to the current folder, which must not be the caller's.
  std::filesystem::remove_all(tempRoot(), ec);
  std::_Exit(results.size() == 0 ? 0 : 1);
}

// What the client's log folder holds (on Windows: from this process's start-up on).
inline std::string clientLogText() {
  std::string all;
  std::error_code ec;
#ifdef _WIN32
  const std::string folder = DDM_GetLogFolder();
#else
  const std::string folder = Win32StandinHostPath(DDM_GetLogFolder().c_str());
#endif
  for (const auto& file : std::filesystem::directory_iterator(folder, ec)) {
    all += readFile(file.path().string());
  }
#ifdef _WIN32
  // The folder lies in the one Windows profile every test process shares: take the text
  // from this process's own start line on.
  const size_t start = all.find("pid is " + std::to_string(GetCurrentProcessId()) + "]");
  return start == std::string::npos ? std::string() : all.substr(start);
#else
  return all;
#endif
}

}  // namespace trelvio::test

// Runs the statements in a child process; the test fails when any check there failed.
#define TRELVIO_IN_OWN_PROCESS(...)                                                                 \
  do {                                                                                              \
    auto scenario = [&] { __VA_ARGS__; };                                                           \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                 \
    EXPECT_EXIT(::trelvio::test::runScenarioAndExit(scenario), ::testing::ExitedWithCode(0), "");   \
  } while (0)
