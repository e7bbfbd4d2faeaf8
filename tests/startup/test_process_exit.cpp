// A process that started the library and ends with exit(0) while tasks wait in an event
// read and a queue read ends cleanly: no hang, no crash, no sanitizer report. Process-wide
// state is never destroyed, so the waiting threads find it intact to the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_process.h"

namespace {

std::string peerPath() {
#ifdef _WIN32
  return trelvio::test::ownFolder() + "\\startup_exit_peer.exe";
#else
  return trelvio::test::ownFolder() + "/startup_exit_peer";
#endif
}

TEST(ProcessExit, WithTasksBlockedInReads) {
#ifndef _WIN32
  // ThreadSanitizer lets a process linger a second at exit; a tenth keeps the runs short
  // while the waiting threads still run during the exit. Other runs ignore the word.
  const char* options = std::getenv("TSAN_OPTIONS");
  const std::string childOptions = std::string(options != nullptr ? options : "") + ":atexit_sleep_ms=100";
  setenv("TSAN_OPTIONS", childOptions.c_str(), 1);
#endif
  constexpr int kRuns = 12;
  constexpr int kLimitMs = 20000;  // a generous bound: a hang never ends
  for (int run = 0; run < kRuns; ++run) {
    trelvio::test::ChildProcess peer(peerPath(), {});
    ASSERT_TRUE(peer.running()) << peerPath();
    const int code = peer.waitFor(kLimitMs);
    ASSERT_NE(code, trelvio::test::ChildProcess::kStillRunning) << "run " << run << " hangs at exit";
    ASSERT_EQ(code, 0) << "run " << run;
  }
}

}  // namespace
