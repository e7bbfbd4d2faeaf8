// DLM_Alloc/DLM_Free on a private instance against glibc malloc/free, neither behind a
// lock: pairs (alone, and beside a resident block of the same size) and batches per size,
// and a mixed random workload with a bounded live set.
// After the run, each DLM figure is printed as a ratio to its glibc peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "v_dlmem.h"

namespace {

constexpr uint32_t kAreaSize = 64u << 20;

struct DlmHeap {
  DlmHeap() : storage(kAreaSize / 16), inst(DLM_Format(storage.data(), kAreaSize, nullptr)) {}
  void* alloc(uint32_t n) {
    uint32_t size = n;
    return DLM_Alloc(inst, &size);
  }
  void release(void* p) {
    uint32_t size = 0;
    DLM_Free(inst, p, &size);
  }
  std::vector<max_align_t> storage;
  void* inst;
};

DlmHeap& dlm() {
  static DlmHeap heap;
  return heap;
}

struct Glibc {
  void* alloc(uint32_t n) { return std::malloc(n); }
  void release(void* p) { std::free(p); }
};

template <typename Heap>
Heap& heapOf() {
  if constexpr (std::is_same_v<Heap, DlmHeap>) {
    return dlm();
  } else {
    static Glibc g;
    return g;
  }
}

template <typename Heap>
void Pair(benchmark::State& state) {
  Heap& heap = heapOf<Heap>();
  const auto n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = heap.alloc(n);
    benchmark::DoNotOptimize(p);
    heap.release(p);
  }
}

// The same pair beside one resident block of its size: for DLM the slice page stays, so
// this measures the slice path without a page made and given back on every pair.
template <typename Heap>
void PairResident(benchmark::State& state) {
  Heap& heap = heapOf<Heap>();
  const auto n = static_cast<uint32_t>(state.range(0));
  void* resident = heap.alloc(n);
  for (auto _ : state) {
    void* p = heap.alloc(n);
    benchmark::DoNotOptimize(p);
    heap.release(p);
  }
  heap.release(resident);
}

// Batches of 1000 bytes and more also measure glibc's heap growth: it moves its break
// twice per iteration and takes the page faults, which the label says beside the figure.
void labelHeapGrowth(benchmark::State& state, uint32_t size) {
  if (size >= 1000) state.SetLabel("with glibc heap growth and page faults");
}

template <typename Heap>
void Batch(benchmark::State& state) {
  Heap& heap = heapOf<Heap>();
  const auto n = static_cast<uint32_t>(state.range(0));
  labelHeapGrowth(state, n);
  std::vector<void*> blocks(256);
  for (auto _ : state) {
    for (auto& b : blocks) b = heap.alloc(n);
    benchmark::DoNotOptimize(blocks.data());
    for (auto b : blocks) heap.release(b);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}

template <typename Heap>
void Mixed(benchmark::State& state) {
  Heap& heap = heapOf<Heap>();
  std::mt19937 rng(7);
  std::vector<uint32_t> sizes(4096);
  for (auto& s : sizes) s = rng() % 8 == 0 ? 1024 + rng() % 12000 : 8 + rng() % 1000;
  std::vector<void*> live(512, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = live[rng() % live.size()];
    if (slot != nullptr) heap.release(slot);
    slot = heap.alloc(sizes[i++ % sizes.size()]);
    benchmark::DoNotOptimize(slot);
  }
  for (auto& p : live) {
    if (p != nullptr) heap.release(p);
    p = nullptr;
  }
}

#define SIZES Arg(16)->Arg(64)->Arg(256)->Arg(1000)->Arg(1100)->Arg(4000)->Arg(12000)
BENCHMARK_TEMPLATE(Pair, DlmHeap)->SIZES;
BENCHMARK_TEMPLATE(Pair, Glibc)->SIZES;
BENCHMARK_TEMPLATE(PairResident, DlmHeap)->SIZES;
BENCHMARK_TEMPLATE(PairResident, Glibc)->SIZES;
BENCHMARK_TEMPLATE(Batch, DlmHeap)->SIZES;
BENCHMARK_TEMPLATE(Batch, Glibc)->SIZES;
BENCHMARK_TEMPLATE(Mixed, DlmHeap);
BENCHMARK_TEMPLATE(Mixed, Glibc);

// Console output plus, at the end, DLM time / glibc time for each case.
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
    std::printf("\nratio DLM / glibc (goal: at most 1.0 for slices, 1.5 for large sizes)\n");
    for (const auto& [name, t] : times_) {
      const auto at = name.find("<DlmHeap>");
      if (at == std::string::npos) continue;
      std::string peer = name;
      peer.replace(at, 9, "<Glibc>");
      auto it = times_.find(peer);
      if (it != times_.end() && it->second > 0) std::printf("  %-28s %.2f %s\n", name.c_str(), t / it->second, labels_[name].c_str());
    }
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, std::string> labels_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
