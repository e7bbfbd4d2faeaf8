// Reading the time: VOS_TickGet against a plain atomic load, VOS_MillSecNow against
// clock_gettime (reported side by side). Then the VCLK pass interval's jitter (p50, p99
// of |interval - 10 ms|) against a plain 10 ms clock_nanosleep loop, over 2 s each.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "vos_cputick.h"
#include "vos_hook.h"
#include "vos_rescb.h"
#include "vos_task.h"
#include "vos_tick.h"

namespace {

int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

uint32_t hostBase() { return 10000000u; }  // the host counter runs in nanoseconds

void startTick() {
  static bool started = [] {
    (void)vosRescbinit();
    (void)VOS_TaskInit(0);
    vosHookStore(VOS_HOOK_CPUTICK_RATE, &hostBase);
    (void)VOS_CpuTickInit();
    (void)vosTickCfgInit();
    (void)vosTickTaskStart(0);
    (void)VOS_TickInit();
    (void)vosTickHookListReg();
    return true;
  }();
  (void)started;
}

void BM_TickGet(benchmark::State& state) {
  startTick();
  uint32_t high = 0, low = 0;
  for (auto _ : state) {
    (void)VOS_TickGet(&high, &low);
    benchmark::DoNotOptimize(low);
  }
}

std::atomic<uint64_t> g_peerCount{0};
void BM_AtomicLoad(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_peerCount.load(std::memory_order_acquire));
}

void BM_MillSecNow(benchmark::State& state) {
  startTick();
  uint32_t high = 0, low = 0;
  for (auto _ : state) {
    (void)VOS_MillSecNow(&high, &low);
    benchmark::DoNotOptimize(low);
  }
}

void BM_ClockGettime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nowNs());
}

constexpr int64_t kPeriodNs = 10000000;
constexpr int kPasses = 200;  // 2 s

void reportJitter(benchmark::State& state, std::vector<int64_t> stamps) {
  std::vector<double> deviationsUs;
  for (size_t i = 1; i < stamps.size(); ++i) {
    deviationsUs.push_back(std::fabs(static_cast<double>(stamps[i] - stamps[i - 1] - kPeriodNs)) / 1000.0);
  }
  if (deviationsUs.empty()) return;
  std::sort(deviationsUs.begin(), deviationsUs.end());
  state.counters["p50_us"] = deviationsUs[deviationsUs.size() / 2];
  state.counters["p99_us"] = deviationsUs[deviationsUs.size() * 99 / 100];
}

std::vector<int64_t> g_passStamps;
std::atomic<int> g_passCount{0};
void stampPass() {
  if (g_passCount.load() < kPasses) {
    g_passStamps.push_back(nowNs());
    g_passCount.fetch_add(1);
  }
}

void BM_VclkJitter(benchmark::State& state) {
  startTick();
  for (auto _ : state) {
    g_passStamps.clear();
    g_passStamps.reserve(kPasses);
    g_passCount.store(0);
    (void)VOS_VclkHookReg(&stampPass);
    while (g_passCount.load() < kPasses) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)VOS_VclkHookReg(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reportJitter(state, g_passStamps);
  }
}

void BM_NanosleepJitter(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> stamps;
    stamps.reserve(kPasses);
    for (int i = 0; i < kPasses; ++i) {
      const timespec sleep{0, kPeriodNs};
      clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr);
      stamps.push_back(nowNs());
    }
    reportJitter(state, stamps);
  }
}

}  // namespace

BENCHMARK(BM_TickGet)->Name("vos/tick_read");
BENCHMARK(BM_AtomicLoad)->Name("peer/tick_read");
BENCHMARK(BM_MillSecNow)->Name("vos/ms_now");
BENCHMARK(BM_ClockGettime)->Name("peer/ms_now");
BENCHMARK(BM_VclkJitter)->Name("vos/pass_jitter")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NanosleepJitter)->Name("peer/pass_jitter")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reads have no goal but the report; the jitter pair's ratio is that of the run times.
int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.2); }
