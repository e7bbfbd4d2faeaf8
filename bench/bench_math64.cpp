// The word-pair functions against native uint64_t arithmetic. Before timing, each pair
// checks over all its inputs that both sides give the same numbers.
#include <cstdint>
#include <string>

#include "bench_checks.h"
#include "bench_ratio.h"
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
uint64_t joined(uint32_t high, uint32_t low) { return static_cast<uint64_t>(high) << 32 | low; }

// True when, for every input i, `answers(i)` gives the same text for both sides (result
// code and numbers); else the benchmark is marked failed at the first input that differs.
template <typename Answers>
bool sameOverAllInputs(benchmark::State& state, Answers answers) {
  for (int i = 0; i < 256; ++i) {
    const auto [ours, native] = answers(i);
    if (!trelvio::bench::expectSame(state, ("ours at input " + std::to_string(i)).c_str(), ours, native)) return false;
  }
  return true;
}

bool addAgrees(benchmark::State& state) {
  return sameOverAllInputs(state, [](int i) {
    uint32_t high = g_a[(i + 1) & 255][0], low = g_a[(i + 1) & 255][1];
    const uint64_t before = joined(high, low);
    const VosResult result = VOS_64Add(g_a[i][0], g_a[i][1], &high, &low);
    return std::pair{std::to_string(result) + " " + std::to_string(joined(high, low)),
                     "0 " + std::to_string(before + native(i))};
  });
}

bool multiplyAgrees(benchmark::State& state) {
  return sameOverAllInputs(state, [](int i) {
    uint32_t high = 0, low = 0;
    const VosResult result = VOS_64Multi32(0, g_a[i][1], g_factor[i], &high, &low);
    return std::pair{std::to_string(result) + " " + std::to_string(joined(high, low)),
                     "0 " + std::to_string(static_cast<uint64_t>(g_a[i][1]) * g_factor[i])};
  });
}

bool divideAgrees(benchmark::State& state) {
  return sameOverAllInputs(state, [](int i) {
    uint32_t qh = 0, ql = 0, rh = 0, rl = 0;
    const VosResult result = VOS_64Div64(g_a[i][0], g_a[i][1], 0, g_factor[i], &qh, &ql, &rh, &rl);
    return std::pair{std::to_string(result) + " " + std::to_string(joined(qh, ql)) + " " + std::to_string(joined(rh, rl)),
                     "0 " + std::to_string(native(i) / g_factor[i]) + " " + std::to_string(native(i) % g_factor[i])};
  });
}

// Rounded as documented: up by one when the remainder is at least half the divisor
// rounded down, for divisors of 2 and more.
bool roundedDivideAgrees(benchmark::State& state) {
  return sameOverAllInputs(state, [](int i) {
    uint32_t qh = 0, ql = 0;
    const VosResult result = VOS_64Div32Round(g_a[i][0], g_a[i][1], g_factor[i], &qh, &ql);
    const uint64_t quotient = native(i) / g_factor[i];
    const bool up = g_factor[i] >= 2 && native(i) % g_factor[i] >= g_factor[i] / 2;
    return std::pair{std::to_string(result) + " " + std::to_string(joined(qh, ql)),
                     "0 " + std::to_string(quotient + (up ? 1 : 0))};
  });
}

void vos_add(benchmark::State& state) {
  if (!addAgrees(state)) return;
  uint32_t high = 0, low = 0;
  int i = 0;
  for (auto _ : state) {
    VOS_64Add(g_a[i][0], g_a[i][1], &high, &low);
    i = (i + 1) & 255;
  }
  benchmark::DoNotOptimize(high + low);
}
void peer_add(benchmark::State& state) {
  if (!addAgrees(state)) return;
  uint64_t sum = 0;
  int i = 0;
  for (auto _ : state) {
    sum += native(i);
    benchmark::DoNotOptimize(sum);
    i = (i + 1) & 255;
  }
}

void vos_multiply(benchmark::State& state) {
  if (!multiplyAgrees(state)) return;
  uint32_t high = 0, low = 0;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Multi32(0, g_a[i][1], g_factor[i], &high, &low));
    i = (i + 1) & 255;
  }
}
void peer_multiply(benchmark::State& state) {
  if (!multiplyAgrees(state)) return;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(static_cast<uint64_t>(g_a[i][1]) * g_factor[i]);
    i = (i + 1) & 255;
  }
}

void vos_divide(benchmark::State& state) {
  if (!divideAgrees(state)) return;
  uint32_t qh, ql, rh, rl;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Div64(g_a[i][0], g_a[i][1], 0, g_factor[i], &qh, &ql, &rh, &rl));
    i = (i + 1) & 255;
  }
}
void peer_divide(benchmark::State& state) {
  if (!divideAgrees(state)) return;
  int i = 0;
  for (auto _ : state) {
    const uint64_t a = native(i);
    benchmark::DoNotOptimize(a / g_factor[i]);
    benchmark::DoNotOptimize(a % g_factor[i]);
    i = (i + 1) & 255;
  }
}

void vos_divide_rounded(benchmark::State& state) {
  if (!roundedDivideAgrees(state)) return;
  uint32_t qh, ql;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_64Div32Round(g_a[i][0], g_a[i][1], g_factor[i], &qh, &ql));
    i = (i + 1) & 255;
  }
}

// The rounded division's peer is the plain native division with its rounding step.
void peer_divide_rounded(benchmark::State& state) {
  if (!roundedDivideAgrees(state)) return;
  int i = 0;
  for (auto _ : state) {
    const uint64_t a = native(i);
    const uint32_t factor = g_factor[i];
    benchmark::DoNotOptimize(a / factor + (factor >= 2 && a % factor >= factor / 2 ? 1 : 0));
    i = (i + 1) & 255;
  }
}

BENCHMARK(vos_add)->Name("vos/add");
BENCHMARK(peer_add)->Name("peer/add");
BENCHMARK(vos_multiply)->Name("vos/multiply");
BENCHMARK(peer_multiply)->Name("peer/multiply");
BENCHMARK(vos_divide)->Name("vos/divide");
BENCHMARK(peer_divide)->Name("peer/divide");
BENCHMARK(vos_divide_rounded)->Name("vos/divide_rounded");
BENCHMARK(peer_divide_rounded)->Name("peer/divide_rounded");

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.0); }
