#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vos_bounds.h"
#include "vos_print.h"

// Every buffer belongs to its call: threads formatting at once each get their own text.
TEST(PrintConcurrentTest, ThreadsFormatAtTheSameTimeWithoutSharing) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      char text[128];
      char copy[128];
      for (int i = 0; i < 2000; ++i) {
        const int n = VOS_snprintf_s(text, sizeof text, sizeof text - 1, "%d|%.3f|%s|%.200e", t * 100000 + i,
                                     t + 0.5, "w", static_cast<double>(i));
        const std::string expected = std::to_string(t * 100000 + i) + "|" + std::to_string(t) + ".500|w|";
        if (n != -1 || std::strncmp(text, expected.c_str(), expected.size()) != 0) wrong.fetch_add(1);
        if (VOS_strcpy_s(copy, sizeof copy, text) != 0 || std::strcmp(copy, text) != 0) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
