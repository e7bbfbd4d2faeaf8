// The scan engine and the string parsers beside the C library's equivalents, same inputs,
// same run: VOS_sscanf_s against sscanf (goal: at most 1.0 x) and strtoul/strtoull,
// VOS_StrICmp against strcasecmp, VOS_strtoul against strtoul (goal: at most 1.2 x).
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "vos_scan.h"
#include "vos_string.h"

namespace {

const char kHex[] = "7ffe4a3c";
const char kDecimal[] = "3141592653";
const char kDecimal64[] = "18446744073709551557";

void BM_VosSscanfHex(benchmark::State& state) {
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kHex, "%x", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfHex(benchmark::State& state) {
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kHex, "%x", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoulHex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoul(kHex, nullptr, 16));
}

void BM_VosSscanfU(benchmark::State& state) {
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kDecimal, "%u", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfU(benchmark::State& state) {
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kDecimal, "%u", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoulU(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoul(kDecimal, nullptr, 10));
}

void BM_VosSscanfLlu(benchmark::State& state) {
  unsigned long long v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kDecimal64, "%llu", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfLlu(benchmark::State& state) {
  unsigned long long v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kDecimal64, "%llu", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoullLlu(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoull(kDecimal64, nullptr, 10));
}

const char kNameA[] = "Trelvio_Gateway_Connection_Profile_01";
const char kNameB[] = "trelvio_gateway_connection_profile_02";

void BM_VosStrICmp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VOS_StrICmp(kNameA, kNameB));
}
void BM_LibStrcasecmp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(strcasecmp(kNameA, kNameB));
}

void BM_VosStrtoul(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VOS_strtoul(kDecimal, nullptr, 10));
}
void BM_LibStrtoul(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoul(kDecimal, nullptr, 10));
}

}  // namespace

BENCHMARK(BM_VosSscanfHex);
BENCHMARK(BM_LibSscanfHex);
BENCHMARK(BM_LibStrtoulHex);
BENCHMARK(BM_VosSscanfU);
BENCHMARK(BM_LibSscanfU);
BENCHMARK(BM_LibStrtoulU);
BENCHMARK(BM_VosSscanfLlu);
BENCHMARK(BM_LibSscanfLlu);
BENCHMARK(BM_LibStrtoullLlu);
BENCHMARK(BM_VosStrICmp);
BENCHMARK(BM_LibStrcasecmp);
BENCHMARK(BM_VosStrtoul);
BENCHMARK(BM_LibStrtoul);
BENCHMARK_MAIN();
