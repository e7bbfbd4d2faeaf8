// OSAL_LockP/OSAL_LockV against std::recursive_mutex, alone and with 4 threads.
#include <benchmark/benchmark.h>

#include <mutex>

#include "osal_lock.h"

namespace {

OsalLock g_lock = 0;
std::recursive_mutex g_peer;
long g_counter = 0;

void setUp(const benchmark::State& state) {
  if (state.thread_index() == 0) OSAL_LockCreate(&g_lock);
}
void tearDown(const benchmark::State& state) {
  if (state.thread_index() == 0) OSAL_LockDelete(&g_lock);
}

void BM_OsalLockPV(benchmark::State& state) {
  for (auto _ : state) {
    const uint32_t word = OSAL_LockP(&g_lock);
    benchmark::DoNotOptimize(++g_counter);
    OSAL_LockV(&g_lock, word);
  }
}

void BM_RecursiveMutex(benchmark::State& state) {
  for (auto _ : state) {
    g_peer.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_peer.unlock();
  }
}

}  // namespace

BENCHMARK(BM_OsalLockPV)->Setup(setUp)->Teardown(tearDown);
BENCHMARK(BM_RecursiveMutex);
BENCHMARK(BM_OsalLockPV)->Setup(setUp)->Teardown(tearDown)->Threads(4)->UseRealTime();
BENCHMARK(BM_RecursiveMutex)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
