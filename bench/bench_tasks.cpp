// Tasks, events and semaphores against their nearest standard peers, in the same run:
//   event ping-pong between two tasks      vs  ping-pong over two POSIX sem_t, and over
//                                              two std::binary_semaphore (this target is
//                                              C++20 for that peer alone)
//   VOS_SemaV + VOS_SemaAsynP              vs  sem_post + sem_trywait
//   task create to exit                    vs  std::thread create and join
//   VOS_TaskCurrentIdGet (2, 100, 1000 tasks; from a task and from a plain thread)
//                                          vs  a thread_local read
// Compare items_per_second (and, for ping-pong, the time per 1000 round trips). Before
// timing, each side's first round of work is checked to have done what it claims: every
// ping answered, the one V taken by the first P and not by the second.
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <string>
#include <thread>

#include "bench_checks.h"
#include "os_sema.h"
#include "vos_rescb.h"
#include "vos_task.h"

namespace {

constexpr uint32_t kEnd = 0x80000000u;
constexpr int kRoundsPerIteration = 1000;

void initOnce() {
  static const bool done = [] {
    (void)vosRescbinit();
    (void)VOS_TaskInit(0);
    vosStartedSet();
    return true;
  }();
  (void)done;
}

void waitForNoTasks() {
  while (VOS_TaskNumGet() != 0) std::this_thread::yield();
}

// ---- event ping-pong ----

// Answers received by the serving side in the run; each side's first iteration, untimed,
// must see all kRoundsPerIteration of its round trips answered.
std::atomic<int> g_answers{0};

bool allAnswered(benchmark::State& state, const char* side) {
  return trelvio::bench::expectSame(state, side, std::to_string(g_answers.exchange(0)) + " answers",
                                    std::to_string(kRoundsPerIteration) + " answers");
}

std::atomic<VosTaskId> g_ping{0}, g_pong{0};
sem_t g_iterationDone;

// arg1: 1 for the serving task. Each 0x2 event starts kRoundsPerIteration round trips;
// kEnd ends the task.
void pingPongBody(uint32_t serves, uint32_t, uint32_t, uint32_t) {
  for (;;) {
    uint32_t events = 0;
    if (serves != 0) {
      (void)VOS_EvRead(0x2 | kEnd, &events, VOS_EV_WAIT | VOS_EV_ANY, 0);
      if ((events & kEnd) != 0) return;
      for (int i = 0; i < kRoundsPerIteration; ++i) {
        (void)VOS_EvWrite(g_pong.load(std::memory_order_relaxed), 0x1);
        if (VOS_EvRead(0x1, &events, VOS_EV_WAIT, 0) == 0 && events == 0x1) g_answers.fetch_add(1, std::memory_order_relaxed);
      }
      sem_post(&g_iterationDone);
    } else {
      (void)VOS_EvRead(0x1 | kEnd, &events, VOS_EV_WAIT | VOS_EV_ANY, 0);
      if ((events & kEnd) != 0) return;
      (void)VOS_EvWrite(g_ping.load(std::memory_order_relaxed), 0x1);
    }
  }
}

void BM_EventPingPong(benchmark::State& state) {
  initOnce();
  sem_init(&g_iterationDone, 0, 0);
  const uint32_t serve[4] = {1, 0, 0, 0};
  const uint32_t answer[4] = {0, 0, 0, 0};
  VosTaskId ping = 0, pong = 0;
  (void)vosTaskDirectCreate("bping", &pong, &pingPongBody, 100, 0, 0, answer);
  g_pong.store(pong);
  (void)vosTaskDirectCreate("bpong", &ping, &pingPongBody, 100, 0, 0, serve);
  g_ping.store(ping);
  g_answers.store(0);
  (void)VOS_EvWrite(ping, 0x2);
  sem_wait(&g_iterationDone);
  (void)allAnswered(state, "event ping-pong");  // a failed check skips the loop
  for (auto _ : state) {
    (void)VOS_EvWrite(ping, 0x2);
    sem_wait(&g_iterationDone);
  }
  state.SetItemsProcessed(state.iterations() * kRoundsPerIteration);
  (void)VOS_EvWrite(ping, kEnd);
  (void)VOS_EvWrite(pong, kEnd);
  waitForNoTasks();
  sem_destroy(&g_iterationDone);
}

void BM_SemPingPong(benchmark::State& state) {
  sem_t toPong, toPing, go, done;
  sem_init(&toPong, 0, 0);
  sem_init(&toPing, 0, 0);
  sem_init(&go, 0, 0);
  sem_init(&done, 0, 0);
  std::atomic<bool> stop{false};
  std::thread ponger([&] {
    for (;;) {
      sem_wait(&toPong);
      if (stop.load(std::memory_order_relaxed)) return;
      sem_post(&toPing);
    }
  });
  std::thread pinger([&] {
    for (;;) {
      sem_wait(&go);
      if (stop.load(std::memory_order_relaxed)) return;
      for (int i = 0; i < kRoundsPerIteration; ++i) {
        sem_post(&toPong);
        if (sem_wait(&toPing) == 0) g_answers.fetch_add(1, std::memory_order_relaxed);
      }
      sem_post(&done);
    }
  });
  g_answers.store(0);
  sem_post(&go);
  sem_wait(&done);
  (void)allAnswered(state, "sem_t ping-pong");  // a failed check skips the loop
  for (auto _ : state) {
    sem_post(&go);
    sem_wait(&done);
  }
  state.SetItemsProcessed(state.iterations() * kRoundsPerIteration);
  stop.store(true);
  sem_post(&go);
  sem_post(&toPong);
  pinger.join();
  ponger.join();
  sem_destroy(&toPong);
  sem_destroy(&toPing);
  sem_destroy(&go);
  sem_destroy(&done);
}

// The same two threads over the standard library's binary semaphores.
void BM_BinarySemaphorePingPong(benchmark::State& state) {
  std::binary_semaphore toPong{0}, toPing{0}, go{0}, done{0};
  std::atomic<bool> stop{false};
  std::thread ponger([&] {
    for (;;) {
      toPong.acquire();
      if (stop.load(std::memory_order_relaxed)) return;
      toPing.release();
    }
  });
  std::thread pinger([&] {
    for (;;) {
      go.acquire();
      if (stop.load(std::memory_order_relaxed)) return;
      for (int i = 0; i < kRoundsPerIteration; ++i) {
        toPong.release();
        toPing.acquire();
        g_answers.fetch_add(1, std::memory_order_relaxed);
      }
      done.release();
    }
  });
  g_answers.store(0);
  go.release();
  done.acquire();
  (void)allAnswered(state, "std::binary_semaphore ping-pong");  // a failed check skips the loop
  for (auto _ : state) {
    go.release();
    done.acquire();
  }
  state.SetItemsProcessed(state.iterations() * kRoundsPerIteration);
  stop.store(true);
  go.release();
  toPong.release();
  pinger.join();
  ponger.join();
}

// ---- V and asynchronous P ----

void BM_SemaVAsynP(benchmark::State& state) {
  VosSema sema = nullptr;
  (void)VOS_SemaCreate("bench", 0, 0, &sema);
  (void)VOS_SemaV(sema);
  const uint32_t first = VOS_SemaAsynP(sema);
  const uint32_t second = VOS_SemaAsynP(sema);
  // A failed check skips the loop.
  (void)trelvio::bench::expectSame(state, "VOS_SemaAsynP", std::to_string(first) + (second != 0 ? " then refused" : " then taken"),
                                   "0 then refused");
  for (auto _ : state) {
    (void)VOS_SemaV(sema);
    benchmark::DoNotOptimize(VOS_SemaAsynP(sema));
  }
  (void)VOS_SemaDelete(sema);
}

void BM_SemPostTryWait(benchmark::State& state) {
  sem_t s;
  sem_init(&s, 0, 0);
  sem_post(&s);
  const int first = sem_trywait(&s);
  const int second = sem_trywait(&s);
  // A failed check skips the loop.
  (void)trelvio::bench::expectSame(state, "sem_trywait", std::to_string(first) + (second != 0 ? " then refused" : " then taken"),
                                   "0 then refused");
  for (auto _ : state) {
    sem_post(&s);
    benchmark::DoNotOptimize(sem_trywait(&s));
  }
  sem_destroy(&s);
}

// ---- create to exit ----

void emptyBody(uint32_t, uint32_t, uint32_t, uint32_t) {}

void BM_TaskCreateToExit(benchmark::State& state) {
  initOnce();
  const uint32_t args[4] = {};
  for (auto _ : state) {
    VosTaskId id = 0;
    (void)vosTaskDirectCreate("bchurn", &id, &emptyBody, 100, 0, 0, args);
    waitForNoTasks();
  }
}

void BM_StdThreadCreateJoin(benchmark::State& state) {
  for (auto _ : state) {
    std::thread t([] {});
    t.join();
  }
}

// ---- current task ID ----

// Calls from a task: the task runs batches of kIdBatch calls on request and times them
// itself; the benchmark reports the batch time it measured (manual time).
constexpr int kIdBatch = 1000;
std::atomic<int64_t> g_batchNanoseconds{0};
sem_t g_batchDone;
void currentIdBatchBody(uint32_t, uint32_t, uint32_t, uint32_t) {
  for (;;) {
    uint32_t events = 0;
    (void)VOS_EvRead(0x1 | kEnd, &events, VOS_EV_WAIT | VOS_EV_ANY, 0);
    if ((events & kEnd) != 0) return;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIdBatch; ++i) benchmark::DoNotOptimize(VOS_TaskCurrentIdGet());
    g_batchNanoseconds.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    sem_post(&g_batchDone);
  }
}

void idleBody(uint32_t, uint32_t, uint32_t, uint32_t) {
  uint32_t events = 0;
  (void)VOS_EvRead(kEnd, &events, VOS_EV_WAIT, 0);
}

// Runs `measure` with `count` tasks alive (the measuring task included when it is one).
template <typename Measure>
void withTasks(int count, Measure measure) {
  initOnce();
  const uint32_t args[4] = {};
  VosTaskId ids[1000];
  for (int n = 0; n < count; ++n) (void)vosTaskDirectCreate(("idle" + std::to_string(n)).c_str(), &ids[n], &idleBody, 100, 0, 0, args);
  measure();
  for (int n = 0; n < count; ++n) (void)VOS_EvWrite(ids[n], kEnd);
  waitForNoTasks();
}

void BM_CurrentIdFromTask(benchmark::State& state) {
  withTasks(static_cast<int>(state.range(0)) - 1, [&] {
    sem_init(&g_batchDone, 0, 0);
    const uint32_t args[4] = {};
    VosTaskId id = 0;
    (void)vosTaskDirectCreate("bcurrent", &id, &currentIdBatchBody, 100, 0, 0, args);
    for (auto _ : state) {
      (void)VOS_EvWrite(id, 0x1);
      sem_wait(&g_batchDone);
      state.SetIterationTime(static_cast<double>(g_batchNanoseconds.load()) * 1e-9);
    }
    state.SetItemsProcessed(state.iterations() * kIdBatch);
    (void)VOS_EvWrite(id, kEnd);
    while (VOS_TaskIdValidate(id) != 0) std::this_thread::yield();
    sem_destroy(&g_batchDone);
  });
}

void BM_CurrentIdFromPlainThread(benchmark::State& state) {
  withTasks(static_cast<int>(state.range(0)), [&] {
    for (auto _ : state) benchmark::DoNotOptimize(VOS_TaskCurrentIdGet());
    state.SetItemsProcessed(state.iterations());
  });
}

thread_local uint32_t t_peerId = 7;
__attribute__((noinline)) uint32_t peerThreadLocalRead() { return t_peerId; }

void BM_ThreadLocalRead(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kIdBatch; ++i) benchmark::DoNotOptimize(peerThreadLocalRead());
  }
  state.SetItemsProcessed(state.iterations() * kIdBatch);
}

}  // namespace

BENCHMARK(BM_EventPingPong)->UseRealTime();
BENCHMARK(BM_SemPingPong)->UseRealTime();
BENCHMARK(BM_BinarySemaphorePingPong)->UseRealTime();
BENCHMARK(BM_SemaVAsynP);
BENCHMARK(BM_SemPostTryWait);
BENCHMARK(BM_TaskCreateToExit)->UseRealTime();
BENCHMARK(BM_StdThreadCreateJoin)->UseRealTime();
BENCHMARK(BM_CurrentIdFromTask)->Arg(2)->Arg(100)->Arg(1000)->UseManualTime();
BENCHMARK(BM_CurrentIdFromPlainThread)->Arg(2)->Arg(100)->Arg(1000)->UseRealTime();
BENCHMARK(BM_ThreadLocalRead);

BENCHMARK_MAIN();
