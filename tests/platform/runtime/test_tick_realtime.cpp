// ctest-labels: realtime
// The running tick against the host's monotonic clock: over 10 s with every core busy the
// library's milliseconds stay within 0.2 % + 20 ms, and the tick hooks see every tick
// (late passes are caught up, never lost).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "test_timing.h"
#include "vos_cputick.h"
#include "vos_hook.h"
#include "vos_rescb.h"
#include "vos_task.h"
#include "vos_tick.h"

namespace {

// The host counter runs in nanoseconds: 10 ms are 10 000 000 increments.
uint32_t hostBase() { return 10000000u; }

std::atomic<uint64_t> g_hookTicks{0};
void countTicks(uint32_t ticks) { g_hookTicks.fetch_add(ticks); }

int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t libraryMs() {
  uint32_t high = 0, low = 0;
  EXPECT_EQ(VOS_MillSecNow(&high, &low), VOS_OK);
  return static_cast<int64_t>((uint64_t{high} << 32) | low);
}
uint64_t tickNow() {
  uint32_t high = 0, low = 0;
  EXPECT_EQ(VOS_TickGet(&high, &low), VOS_OK);
  return (uint64_t{high} << 32) | low;
}

TEST(TickRealtime, NoDriftOverTenSecondsWithEveryCoreBusy) {
  ASSERT_EQ(vosRescbinit(), VOS_OK);
  ASSERT_EQ(VOS_TaskInit(0), VOS_OK);
  vosHookStore(VOS_HOOK_CPUTICK_RATE, &hostBase);
  ASSERT_EQ(VOS_CpuTickInit(), VOS_OK);
  ASSERT_EQ(vosTickCfgInit(), VOS_OK);
  ASSERT_EQ(vosTickTaskStart(0), VOS_OK);
  ASSERT_EQ(VOS_TickInit(), VOS_OK);
  ASSERT_EQ(vosTickHookListReg(), VOS_OK);
  ASSERT_EQ(vosTickHookAdd(&countTicks, 1), VOS_OK);

  // Wait for the count to move, then start measuring on a tick edge.
  const uint64_t first = tickNow();
  while (tickNow() == first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i) {
    busy.emplace_back([&] {
      volatile uint64_t sink = 0;
      while (!stop.load(std::memory_order_relaxed)) sink = sink + 1;
    });
  }
  const int64_t libStart = libraryMs();
  const int64_t monoStart = monotonicMs();
  const uint64_t hookStart = g_hookTicks.load();
  const uint64_t tickStart = tickNow();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const int64_t libSpan = libraryMs() - libStart;
  const int64_t monoSpan = monotonicMs() - monoStart;
  stop.store(true);
  for (auto& t : busy) t.join();
  EXPECT_NEAR(static_cast<double>(libSpan), static_cast<double>(monoSpan), monoSpan * 0.002 + 20.0 * trelvio::test::kSlowdown);
  // TICK may lag VCLK by a pass; give it a moment, then every tick has reached the hooks.
  std::this_thread::sleep_for(trelvio::test::stretched(std::chrono::milliseconds(100)));
  const uint64_t ticks = tickNow() - tickStart;
  const uint64_t hooked = g_hookTicks.load() - hookStart;
  EXPECT_LE(hooked, ticks + 2);
  EXPECT_GE(hooked + 2, ticks);
}

}  // namespace
