// Queue throughput, one producer and one consumer and 4 by 4, against a bounded ring of
// the same capacity under std::mutex and std::condition_variable. Each iteration moves
// kMessages messages of four pointer-sized words; "allocations" counts library blocks
// taken during the run (goal 0: nothing is allocated per message).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "vos_queue.h"
#include "vos_rescb.h"
#include "vos_task.h"
#include "xkr_mem_testing.h"

namespace {

constexpr uint32_t kCapacity = 4096;
constexpr uint32_t kMessages = 200000;
constexpr uintptr_t kStop = ~uintptr_t{0};

class PeerRing {
 public:
  explicit PeerRing(size_t capacity) : slots_(capacity) {}
  void push(const VosQueueMsg& m) {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [&] { return count_ < slots_.size(); });
    slots_[tail_] = m;
    tail_ = (tail_ + 1) % slots_.size();
    ++count_;
    notEmpty_.notify_one();
  }
  VosQueueMsg pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    notEmpty_.wait(lock, [&] { return count_ > 0; });
    const VosQueueMsg m = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    notFull_.notify_one();
    return m;
  }

 private:
  std::vector<VosQueueMsg> slots_;
  size_t head_ = 0, tail_ = 0, count_ = 0;
  std::mutex mutex_;
  std::condition_variable notEmpty_, notFull_;
};

// Both sides run on library tasks, so the task module starts whichever side runs first
// (a filtered run of the peer alone would otherwise wait for a task forever).
void libraryTasks() {
  static const bool started = [] {
    (void)vosRescbinit();
    (void)VOS_TaskInit(0);
    return true;
  }();
  (void)started;
}

VosQueueId libraryQueue() {
  static VosQueueId id = [] {
    libraryTasks();
    (void)vosQueueInit();
    (void)vosQueueNameRegInit();
    VosQueueId q = 0;
    (void)VOS_QueCreate("BNCH", kCapacity, 10, &q);
    return q;
  }();
  return id;
}

// The queue's callers are library tasks; the bench's threads are too, so each operation
// finds its task ID as a task does.
std::function<void()> g_bodies[16];
std::atomic<int> g_running{0};
void taskBody(uint32_t index, uint32_t, uint32_t, uint32_t) {
  g_bodies[index]();
  g_running.fetch_sub(1);
}
struct TaskGroup {
  int next = 0;
  void emplace_back(std::function<void()> body) {
    const int index = next++;
    g_bodies[index] = std::move(body);
    g_running.fetch_add(1);
    VosTaskId id = 0;
    const uint32_t args[4] = {static_cast<uint32_t>(index), 0, 0, 0};
    static uint32_t serial = 0;
    char name[16];
    std::snprintf(name, sizeof name, "B%u", ++serial);
    while (vosTaskDirectCreate(name, &id, &taskBody, 100, 0, 0, args) != 0) std::this_thread::yield();
  }
};
void joinAll(int remaining) {
  while (g_running.load() > remaining) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Runs `producers` x `consumers` tasks over push/pop until every message has passed.
template <typename Push, typename Pop>
void moveMessages(int producers, int consumers, Push push, Pop pop) {
  TaskGroup threads;
  for (int c = 0; c < consumers; ++c) {
    threads.emplace_back([&] {
      for (;;) {
        const VosQueueMsg m = pop();
        if (m.words[0] == kStop) return;
        benchmark::DoNotOptimize(m.words[1]);
      }
    });
  }
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (uint32_t n = 0; n < kMessages / producers; ++n) push(VosQueueMsg{{static_cast<uintptr_t>(p), n, 0, 0}});
    });
  }
  joinAll(consumers);
  for (int c = 0; c < consumers; ++c) push(VosQueueMsg{{kStop, 0, 0, 0}});
  joinAll(0);
}

void runOurs(benchmark::State& state, int producers, int consumers) {
  const VosQueueId id = libraryQueue();
  const long blocksBefore = vosMemTestingLiveBlocks();
  for (auto _ : state) {
    moveMessages(
        producers, consumers, [id](const VosQueueMsg& m) { (void)VOS_QueWrite(id, &m, VOS_QUE_FLAG_WAIT, 0); },
        [id] {
          VosQueueMsg m{};
          (void)VOS_QueRead(id, &m, VOS_QUE_FLAG_WAIT, 0);
          return m;
        });
  }
  state.counters["allocations"] = static_cast<double>(vosMemTestingLiveBlocks() - blocksBefore);
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void runPeer(benchmark::State& state, int producers, int consumers) {
  libraryTasks();
  PeerRing ring(kCapacity);
  for (auto _ : state) {
    moveMessages(
        producers, consumers, [&ring](const VosQueueMsg& m) { ring.push(m); }, [&ring] { return ring.pop(); });
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_Ours1x1(benchmark::State& state) { runOurs(state, 1, 1); }
void BM_Peer1x1(benchmark::State& state) { runPeer(state, 1, 1); }
void BM_Ours4x4(benchmark::State& state) { runOurs(state, 4, 4); }
void BM_Peer4x4(benchmark::State& state) { runPeer(state, 4, 4); }

}  // namespace

BENCHMARK(BM_Ours1x1)->Name("vos/1x1")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer1x1)->Name("peer/1x1")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours4x4)->Name("vos/4x4")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer4x4)->Name("peer/4x4")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.2); }
