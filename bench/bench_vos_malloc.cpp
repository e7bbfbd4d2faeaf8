// VOS_Malloc/VOS_Free and VOS_Realloc against glibc behind one std::recursive_mutex (the
// same one-lock discipline as the system partition), and against plain glibc: pairs and
// batches of slice and large sizes and a realloc growth chain, on 1, 4 and 8 threads.
// After the run each VOS figure is printed as a ratio to both peers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vos_memblk.h"
#include "xkr_mem.h"

namespace {

struct Vos {
  static void* alloc(uint32_t n) { return VOS_Malloc(0, n); }
  static void* grow(void* p, uint32_t n) { return VOS_Realloc(p, n); }
  static void release(void* p) { (void)VOS_Free(p); }
};

std::recursive_mutex g_glibcLock;
struct LockedGlibc {
  static void* alloc(uint32_t n) {
    std::lock_guard<std::recursive_mutex> hold(g_glibcLock);
    return std::malloc(n);
  }
  static void* grow(void* p, uint32_t n) {
    std::lock_guard<std::recursive_mutex> hold(g_glibcLock);
    return std::realloc(p, n);
  }
  static void release(void* p) {
    std::lock_guard<std::recursive_mutex> hold(g_glibcLock);
    std::free(p);
  }
};

struct Glibc {
  static void* alloc(uint32_t n) { return std::malloc(n); }
  static void* grow(void* p, uint32_t n) { return std::realloc(p, n); }
  static void release(void* p) { std::free(p); }
};

template <typename Heap>
void Pair(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  void* resident = Heap::alloc(n);  // keeps a slice page in place between pairs
  for (auto _ : state) {
    void* p = Heap::alloc(n);
    benchmark::DoNotOptimize(p);
    Heap::release(p);
  }
  Heap::release(resident);
}

// Batches of 1000 bytes and more also measure glibc's heap growth: it moves its break
// twice per iteration and takes the page faults, which the label says beside the figure.
void labelHeapGrowth(benchmark::State& state, uint32_t size) {
  if (size >= 1000) state.SetLabel("with glibc heap growth and page faults");
}

template <typename Heap>
void Batch(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  labelHeapGrowth(state, n);
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (auto& b : blocks) b = Heap::alloc(n);
    benchmark::DoNotOptimize(blocks.data());
    for (auto b : blocks) Heap::release(b);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}

template <typename Heap>
void ReallocChain(benchmark::State& state) {
  for (auto _ : state) {
    void* p = Heap::alloc(16);
    for (uint32_t size = 32; size <= 16384; size *= 2) p = Heap::grow(p, size);
    benchmark::DoNotOptimize(p);
    Heap::release(p);
  }
}

#define SIZES Arg(32)->Arg(256)->Arg(1000)->Arg(4000)->Arg(60000)
#define THREADS Threads(1)->Threads(4)->Threads(8)->UseRealTime()
BENCHMARK_TEMPLATE(Pair, Vos)->SIZES->THREADS;
BENCHMARK_TEMPLATE(Pair, LockedGlibc)->SIZES->THREADS;
BENCHMARK_TEMPLATE(Pair, Glibc)->SIZES->THREADS;
BENCHMARK_TEMPLATE(Batch, Vos)->SIZES->THREADS;
BENCHMARK_TEMPLATE(Batch, LockedGlibc)->SIZES->THREADS;
BENCHMARK_TEMPLATE(Batch, Glibc)->SIZES->THREADS;
BENCHMARK_TEMPLATE(ReallocChain, Vos)->THREADS;
BENCHMARK_TEMPLATE(ReallocChain, LockedGlibc)->THREADS;
BENCHMARK_TEMPLATE(ReallocChain, Glibc)->THREADS;

// Console output plus, at the end, VOS time / peer time for each case.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // With repetitions the medians count; single runs count as they are.
      std::string name = r.benchmark_name();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        name.resize(name.size() - std::string("_median").size());
      } else if (r.repetitions > 1) {
        continue;
      }
      times_[name] = r.GetAdjustedRealTime();
      labels_[name] = r.report_label;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratio VOS / glibc behind one lock (goal: 1.0 on one thread, 1.2 on 4 and 8) and VOS / plain glibc\n");
    for (const auto& [name, t] : times_) {
      const auto at = name.find("<Vos>");
      if (at == std::string::npos) continue;
      std::string locked = name, plain = name;
      locked.replace(at, 5, "<LockedGlibc>");
      plain.replace(at, 5, "<Glibc>");
      const auto l = times_.find(locked);
      const auto p = times_.find(plain);
      if (l == times_.end() || p == times_.end() || l->second <= 0 || p->second <= 0) continue;
      std::printf("  %-44s %6.2f %6.2f %s\n", name.c_str(), t / l->second, t / p->second, labels_[name].c_str());
    }
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, std::string> labels_;
};

}  // namespace

int main(int argc, char** argv) {
  vosMemSysPtEnsure();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
