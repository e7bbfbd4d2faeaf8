// The block engine from several threads: allocation and release through the module-ID
// API, exhaustion reports of two partitions at once, and module numbers converted for the
// first time by several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_memblk.h"
#include "print_capture.h"
#include "vos_print.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {


// First in the file: on a leg that runs the whole file in one process, nothing has set the
// memory module up before it.
TEST(BlockFirstUse, ThreadsAllocatingBeforeAnyStartUpAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failed] {
      for (int i = 0; i < 50; ++i) {
        void* p = VOS_Malloc(0, 40);
        if (p == nullptr || VOS_Free(p) != 0) failed.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
}

class BlockThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vosMemSysPtEnsure(); }
  void SetUp() override {
    trelvio::test::printCaptureStart();
  }
  void TearDown() override { vosHookTableReset(); }
};

TEST_F(BlockThreads, AllocateAndReleaseFromFourThreads) {
  const long live = vosMemTestingLiveBlocks();
  const uint32_t used = m_pstPtCb[0].uvUsedSize;
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &faults] {
      std::vector<unsigned char*> held;
      uint32_t seed = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t size = 1 + (seed >> 8) % (i % 10 == 0 ? 20000 : 600);
        auto* p = static_cast<unsigned char*>(VOS_Malloc(0, size));
        if (p == nullptr) {
          faults.fetch_add(1);
          continue;
        }
        std::memset(p, t + 1, size < 64 ? size : 64);
        held.push_back(p);
        if (held.size() > 40) {
          unsigned char* q = held[(seed >> 4) % held.size()];
          if (q[0] != t + 1) faults.fetch_add(1);
          if (VOS_Free(q) != 0) faults.fetch_add(1);
          held.erase(std::find(held.begin(), held.end(), q));
        }
      }
      for (unsigned char* q : held) {
        if (q[0] != t + 1 || VOS_Free(q) != 0) faults.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
  EXPECT_EQ(m_pstPtCb[0].uvUsedSize, used);
}

TEST_F(BlockThreads, TwoExhaustionsAtOnceKeepTheirOwnReports) {
  VosPtNo a = VOS_MEMPT_NONE, b = VOS_MEMPT_NONE;
  ASSERT_EQ(VOS_MemPtCreateEx("ptA", "DLM", nullptr, nullptr, 32768, &a), 0u);
  ASSERT_EQ(VOS_MemPtCreateEx("ptB", "DLM", nullptr, nullptr, 32768, &b), 0u);
  auto hammer = [](VosPtNo no, uint32_t size) {
    for (int i = 0; i < 200; ++i) EXPECT_EQ(VOS_MemAlloc(0, no, size), nullptr);
  };
  std::thread one(hammer, a, 111111u);
  std::thread two(hammer, b, 222222u);
  one.join();
  two.join();
  std::vector<std::string> reports;
  for (const std::string& text : trelvio::test::printCaptureTexts()) {
    if (text.find("failed info.") != std::string::npos) reports.push_back(text);
  }
  ASSERT_EQ(reports.size(), 400u);
  const std::string forA = "alloc size(111111) failed info.\r\nPtNo=" + std::to_string(a) + ",PtName=ptA,";
  const std::string forB = "alloc size(222222) failed info.\r\nPtNo=" + std::to_string(b) + ",PtName=ptB,";
  for (const std::string& text : reports) {
    const bool isA = text.find(forA) != std::string::npos;
    const bool isB = text.find(forB) != std::string::npos;
    EXPECT_TRUE(isA != isB) << text;
    EXPECT_NE(text.find("HandleName=null,AllocFile[Line]=null[0]"), std::string::npos) << text;
  }
  EXPECT_EQ(VOS_MemPtDelete(a), 0u);
  EXPECT_EQ(VOS_MemPtDelete(b), 0u);
}

TEST_F(BlockThreads, FirstConversionsOfModuleNumbersFromSeveralThreads) {
  ASSERT_EQ(vosHandleInit(), 0u);
  ASSERT_EQ(vosMemMidBitMapCreate(), 0u);
  std::vector<std::thread> threads;
  std::vector<std::vector<uint32_t>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (uint32_t module = 0x100; module < 0x140; ++module) {
        const uint32_t handle = VOS_ConverMIDTOHandle(module << 16);
        seen[t].push_back(handle);
        void* p = VOS_Malloc(module << 16, 32);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(VOS_Free(p), 0u);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]) << "one handle per module number";
  for (uint32_t i = 0; i < seen[0].size(); ++i) {
    uint16_t mid = 0;
    ASSERT_EQ(VOS_GetMidByHandle(seen[0][i], &mid), 0u);
    EXPECT_EQ(mid, 0x100 + i);
  }
}

}  // namespace
