// VOS_snprintf_s against the C library's snprintf on the texts the log writes most.
#include <cstdio>

#include "bench_ratio.h"
#include "vos_print.h"

namespace {

char g_out[512];

// Keeps the compiler from folding the peer's call on constant arguments.
template <typename T>
T opaque(T value) {
  benchmark::DoNotOptimize(value);
  return value;
}

#define PRINT_PAIR(name, format, ...)                                                        \
  void vos_##name(benchmark::State& state) {                                                 \
    for (auto _ : state) {                                                                   \
      benchmark::DoNotOptimize(VOS_snprintf_s(g_out, sizeof g_out, sizeof g_out - 1, format, __VA_ARGS__)); \
      benchmark::ClobberMemory();                                                            \
    }                                                                                        \
  }                                                                                          \
  void peer_##name(benchmark::State& state) {                                                \
    for (auto _ : state) {                                                                   \
      benchmark::DoNotOptimize(std::snprintf(g_out, sizeof g_out, format, __VA_ARGS__));     \
      benchmark::ClobberMemory();                                                            \
    }                                                                                        \
  }                                                                                          \
  BENCHMARK(vos_##name)->Name("vos/" #name);                                                 \
  BENCHMARK(peer_##name)->Name("peer/" #name);

PRINT_PAIR(log_head, "[ %-6s %-6s %s ]", opaque("ZARVO"), opaque("INFO"), opaque("connection to the gateway is up"))
PRINT_PAIR(log_time, "%04u-%02u-%02u %02u:%02u:%02u.%06ld", opaque(2026u), opaque(12u), opaque(21u), opaque(13u),
           opaque(7u), opaque(31u), opaque(123456L))
PRINT_PAIR(mix_s_d_u_x_p, "%s %d %u %x %p", opaque("gateway"), opaque(-123456), opaque(4000000000u),
           opaque(0xBEEFu), opaque(static_cast<void*>(g_out)))
PRINT_PAIR(float_2f, "%.2f", opaque(3.14159))
PRINT_PAIR(float_e, "%e", opaque(123.456))

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.0); }
