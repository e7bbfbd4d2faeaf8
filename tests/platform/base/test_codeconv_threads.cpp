// Conversions from several threads at once, the first lookup included: the tables are
// shared and every buffer belongs to its call.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vos_codeconv.h"
#include "xkr_mem.h"

TEST(CodeConvThreadsTest, ConcurrentConversionsAgree) {
  const std::string utf8 = "C:\\Users\\\xE5\xBC\xA0\xE4\xB8\x89\\\xE9\x85\x8D\xE7\xBD\xAE \xE2\x82\xAC";
  const std::string gbk = "C:\\Users\\\xD5\xC5\xC8\xFD\\\xC5\xE4\xD6\xC3 \xA2\xE3";
  std::atomic<bool> go{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < 200; ++i) {
        char* out = nullptr;
        uint32_t length = 0;
        if (VOS_Utf8ToGbk(utf8.data(), static_cast<uint32_t>(utf8.size()), &out, &length) != 0 ||
            std::string(out, length) != gbk)
          mismatches.fetch_add(1);
        if (out != nullptr) VOS_Free(out);
        out = nullptr;
        if (VOS_GbkToUnicodeAlloc(gbk.data(), static_cast<uint32_t>(gbk.size()), &out, &length) != 0 ||
            std::string(out, length) != utf8)
          mismatches.fetch_add(1);
        if (out != nullptr) VOS_Free(out);
      }
    });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}
