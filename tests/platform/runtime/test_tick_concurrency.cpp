// Eight readers of the tick count against VCLK's advance: every read is a value the count
// really held, never a mix of two values' halves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "osal_cputick_testing.h"
#include "vos_cputick.h"
#include "vos_tick.h"
#include "vos_tick_testing.h"

namespace {

std::atomic<uint64_t> g_counter{0};
uint64_t fakeCounter() { return g_counter.load(); }

TEST(TickReaders, NeverSeeATornCount) {
  vosCpuTickTestingReset();
  vosCpuTickTestingCounterSet(&fakeCounter);
  ASSERT_EQ(VOS_CpuTickBaseSet(1), VOS_OK);
  vosTickTestingReset(1);
  // At one increment per tick, each pass adds 2^28 ticks: the low word wraps every 16th
  // pass, so a read that mixes two values' halves breaks the pattern or the order.
  constexpr uint64_t kStep = uint64_t{1} << 28;
  g_counter.store(1);
  (void)vosTickTestingVclkPass();
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::atomic<uint64_t> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&] {
      uint64_t last = 0;
      while (!done.load(std::memory_order_relaxed)) {
        uint32_t high = 0, low = 0;
        (void)VOS_TickGet(&high, &low);
        const uint64_t value = (uint64_t{high} << 32) | low;
        if (value % kStep != 0 || value < last) faults.fetch_add(1);
        last = value;
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  // The passes start once the readers run, or a busy machine lets them all finish first.
  while (reads.load() < readers.size()) std::this_thread::yield();
  constexpr int kPasses = 20000;
  for (int i = 0; i < kPasses; ++i) {
    g_counter.fetch_add(kStep);
    (void)vosTickTestingVclkPass();
    vosTickTestingTickPass();
  }
  done.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GT(reads.load(), 0u);
  uint32_t high = 0, low = 0;
  ASSERT_EQ(VOS_TickGet(&high, &low), 0u);
  EXPECT_EQ((uint64_t{high} << 32) | low, kStep * kPasses);
  vosCpuTickTestingCounterSet(nullptr);
}

}  // namespace
