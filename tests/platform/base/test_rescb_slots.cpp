// The slot array is the only shared state of the control-block tables: threads that create
// and destroy tables at once never share a slot, and every owner uses its table alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vos_rescb.h"
#include "xkr_mem_testing.h"

TEST(RescbSlotsTest, ConcurrentCreateAndDestroyNeverShareASlot) {
  ASSERT_EQ(vosRescbinit(), 0u);
  const long live = vosMemTestingLiveBlocks();
  std::atomic<int> owners[VOS_RESCB_TABLE_MAX] = {};
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 300; ++round) {
        uint32_t id = 0;
        if (VOS_RescbTableCreate(16, 2, 2, nullptr, &id) != 0) continue;  // all twelve taken
        if (id >= VOS_RESCB_TABLE_MAX || owners[id].fetch_add(1) != 0) ++faults;
        for (uint32_t n = 1; n <= 5; ++n) {
          void* data = nullptr;
          if (VOS_RescbAlloc(id, &data) != n) ++faults;
        }
        if (VOS_RescbUsedNumGet(id) != 5) ++faults;
        owners[id].fetch_sub(1);
        if (VOS_RescbTableDestroy(id) != 0) ++faults;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
}
