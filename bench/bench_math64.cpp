// The word-pair functions against native uint64_t arithmetic.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vos_math64.h"

namespace {

uint32_t g_a[256][2];
uint32_t g_factor[256];

struct Fill {
  Fill() {
    uint32_t x = 12345;
    for (int i = 0; i < 256; ++i) {
      x = x * 1664525u + 1013904223u;
      g_a[i][0] = x >> 8;
      x = x * 1664525u + 1013904223u;
      g_a[i][1] = x;
      g_factor[i] = (x >> 20) | 1;
    }
  }
} g_fill;

uint64_t native(int i) { return static_cast<uint64_t>(g_a[i][0]) << 32 | g_a[i][1]; }

void BM_WordPairAdd(benchmark::State& state) {
  uint32_t high = 0, low = 0;
  int i = 0;
  for (auto _ : state) {
    VOS_64Add(g_a[i][0], g_a[i][1], &high, &low);
    i = (i + 1) & 255;
  }
  benchmark::DoNotOptimize(high + low);
}
void BM_NativeAdd(benchmark::State& state) {
  uint64_t sum = 0;
  int i = 0;
  for (auto _ : state) {
    sum += native(i);
    benchmark::DoNotOptimize(sum);
    i = (i + 1) & 255;
  }
}

void BM_WordPairMulti32(benchmark::State& state) {
  uint32_t high = 0, low = 0;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Multi32(0, g_a[i][1], g_factor[i], &high, &low));
    i = (i + 1) & 255;
  }
}
void BM_NativeMultiply(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(static_cast<uint64_t>(g_a[i][1]) * g_factor[i]);
    i = (i + 1) & 255;
  }
}

void BM_WordPairDiv64(benchmark::State& state) {
  uint32_t qh, ql, rh, rl;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Div64(g_a[i][0], g_a[i][1], 0, g_factor[i], &qh, &ql, &rh, &rl));
    i = (i + 1) & 255;
  }
}
void BM_NativeDivide(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const uint64_t a = native(i);
    benchmark::DoNotOptimize(a / g_factor[i]);
    benchmark::DoNotOptimize(a % g_factor[i]);
    i = (i + 1) & 255;
  }
}

void BM_WordPairDiv32Round(benchmark::State& state) {
  uint32_t qh, ql;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Div32Round(g_a[i][0], g_a[i][1], g_factor[i], &qh, &ql));
    i = (i + 1) & 255;
  }
}

}  // namespace

BENCHMARK(BM_WordPairAdd);
BENCHMARK(BM_NativeAdd);
BENCHMARK(BM_WordPairMulti32);
BENCHMARK(BM_NativeMultiply);
BENCHMARK(BM_WordPairDiv64);
BENCHMARK(BM_NativeDivide);
BENCHMARK(BM_WordPairDiv32Round);

BENCHMARK_MAIN();
