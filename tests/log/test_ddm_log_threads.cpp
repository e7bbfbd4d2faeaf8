// Lines from several threads never interleave and a file rolls exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"

namespace {

using trelvio::test::freshDir;
using trelvio::test::readFile;

TEST(LogThreads, LinesStayWholeAndTheRollHappensOnce) {
  ddmTestingReset();
  const std::string folder = freshDir("log-threads");
  ASSERT_EQ(0u, DDM_LogInit());
  ASSERT_EQ(0u, DDM_SetLogDir(folder.c_str()));
  DDM_SetUser("tester");
  // Some lines still fit into file 0, then the rest go to file 1.
  const size_t prefill = 1023 * 1024 - 4000;
  trelvio::test::writeFile(folder + "/Trelvio_TrelvioPromoteService_0.log", std::string(prefill, 'x'));
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "thread %d line %d", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::string text = readFile(folder + "/Trelvio_TrelvioPromoteService_0.log").substr(prefill) +
                           readFile(folder + "/Trelvio_TrelvioPromoteService_1.log");
  EXPECT_FALSE(std::filesystem::exists(folder + "/Trelvio_TrelvioPromoteService_2.log"));
  std::vector<int> seen(kThreads, 0);
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(std::string::npos, end);
    const std::string line = text.substr(at, end - at);
    ASSERT_EQ(0u, line.find("[ UI     INFO   ")) << line;
    int t = -1, i = -1;
    ASSERT_EQ(2, std::sscanf(line.c_str() + line.find("] thread ") + 2, "thread %d line %d", &t, &i)) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(seen[t], i) << "lines of one thread keep their order";
    seen[t] = i + 1;
    ++lines;
    at = end + 2;
  }
  EXPECT_EQ(static_cast<size_t>(kThreads * kLines), lines);
  EXPECT_EQ(1u, DDM_GetCurrentNumber());
  ddmTestingReset();
}

}  // namespace
