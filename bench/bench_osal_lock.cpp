// OSAL_LockP/OSAL_LockV against std::recursive_mutex: alone in a process that has never
// run a second thread (where the C library's mutex skips its atomic operations), with 4
// threads, and alone again once the process has run threads, as the library's always has.
#include <mutex>
#include <thread>

#include "bench_ratio.h"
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

// The C library keeps a process it has seen start a thread a threaded one for good.
void runOneThreadFirst(const benchmark::State&) {
  static const bool ran = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)ran;
}

void vosLock(benchmark::State& state) {
  for (auto _ : state) {
    const uint32_t word = OSAL_LockP(&g_lock);
    benchmark::DoNotOptimize(++g_counter);
    OSAL_LockV(&g_lock, word);
  }
}

void peerLock(benchmark::State& state) {
  for (auto _ : state) {
    g_peer.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_peer.unlock();
  }
}

void vosLockThreaded(benchmark::State& state) {
  runOneThreadFirst(state);
  vosLock(state);
}
void peerLockThreaded(benchmark::State& state) {
  runOneThreadFirst(state);
  peerLock(state);
}

}  // namespace

BENCHMARK(vosLock)->Name("vos/alone")->Setup(setUp)->Teardown(tearDown);
BENCHMARK(peerLock)->Name("peer/alone");
BENCHMARK(vosLock)->Name("vos/4_threads")->Setup(setUp)->Teardown(tearDown)->Threads(4)->UseRealTime();
BENCHMARK(peerLock)->Name("peer/4_threads")->Threads(4)->UseRealTime();
BENCHMARK(vosLockThreaded)->Name("vos/alone_threaded_process")->Setup(setUp)->Teardown(tearDown);
BENCHMARK(peerLockThreaded)->Name("peer/alone_threaded_process");

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.0); }
