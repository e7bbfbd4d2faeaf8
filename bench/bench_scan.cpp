// The scan engine and the string parsers beside the C library's equivalents, same inputs,
// same run: VOS_sscanf_s against sscanf (goal: at most 1.0 x) and strtoul/strtoull,
// VOS_StrICmp against strcasecmp, VOS_strtoul against strtoul (goal: at most 1.2 x).
// Before timing, each side's answer is checked against the value the text holds.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_checks.h"
#include "vos_scan.h"
#include "vos_string.h"

namespace {

const char kHex[] = "7ffe4a3c";
const char kDecimal[] = "3141592653";
const char kDecimal64[] = "18446744073709551557";
constexpr unsigned long long kHexValue = 0x7ffe4a3cu;
constexpr unsigned long long kDecimalValue = 3141592653u;
constexpr unsigned long long kDecimal64Value = 18446744073709551557ull;

bool answers(benchmark::State& state, const char* side, unsigned long long got, unsigned long long wanted) {
  return trelvio::bench::expectSame(state, side, std::to_string(got), std::to_string(wanted));
}

// One scan of `text` with `format` into a fresh value, checked before timing.
template <typename T, typename Scan>
bool scansTo(benchmark::State& state, const char* side, Scan scan, const char* text, const char* format,
             unsigned long long wanted) {
  T v = 0;
  const int fields = scan(text, format, &v);
  return trelvio::bench::expectSame(state, side, std::to_string(fields) + " " + std::to_string(v),
                                    "1 " + std::to_string(wanted));
}
const auto kVosScan = [](const char* t, const char* f, auto* v) { return VOS_sscanf_s(t, f, v); };
const auto kLibScan = [](const char* t, const char* f, auto* v) { return std::sscanf(t, f, v); };

void BM_VosSscanfHex(benchmark::State& state) {
  if (!scansTo<unsigned>(state, "ours", kVosScan, kHex, "%x", kHexValue)) return;
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kHex, "%x", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfHex(benchmark::State& state) {
  if (!scansTo<unsigned>(state, "sscanf", kLibScan, kHex, "%x", kHexValue)) return;
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kHex, "%x", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoulHex(benchmark::State& state) {
  if (!answers(state, "strtoul", std::strtoul(kHex, nullptr, 16), kHexValue)) return;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoul(kHex, nullptr, 16));
}

void BM_VosSscanfU(benchmark::State& state) {
  if (!scansTo<unsigned>(state, "ours", kVosScan, kDecimal, "%u", kDecimalValue)) return;
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kDecimal, "%u", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfU(benchmark::State& state) {
  if (!scansTo<unsigned>(state, "sscanf", kLibScan, kDecimal, "%u", kDecimalValue)) return;
  unsigned v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kDecimal, "%u", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoulU(benchmark::State& state) {
  if (!answers(state, "strtoul", std::strtoul(kDecimal, nullptr, 10), kDecimalValue)) return;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoul(kDecimal, nullptr, 10));
}

void BM_VosSscanfLlu(benchmark::State& state) {
  if (!scansTo<unsigned long long>(state, "ours", kVosScan, kDecimal64, "%llu", kDecimal64Value)) return;
  unsigned long long v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_sscanf_s(kDecimal64, "%llu", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibSscanfLlu(benchmark::State& state) {
  if (!scansTo<unsigned long long>(state, "sscanf", kLibScan, kDecimal64, "%llu", kDecimal64Value)) return;
  unsigned long long v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(kDecimal64, "%llu", &v));
    benchmark::DoNotOptimize(v);
  }
}
void BM_LibStrtoullLlu(benchmark::State& state) {
  if (!answers(state, "strtoull", std::strtoull(kDecimal64, nullptr, 10), kDecimal64Value)) return;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtoull(kDecimal64, nullptr, 10));
}

const char kNameA[] = "Trelvio_Gateway_Connection_Profile_01";
const char kNameB[] = "trelvio_gateway_connection_profile_02";

void BM_VosStrICmp(benchmark::State& state) {
  if (!answers(state, "ours", VOS_StrICmp(kNameA, kNameB) < 0, 1)) return;
  for (auto _ : state) benchmark::DoNotOptimize(VOS_StrICmp(kNameA, kNameB));
}
void BM_LibStrcasecmp(benchmark::State& state) {
  if (!answers(state, "strcasecmp", strcasecmp(kNameA, kNameB) < 0, 1)) return;
  for (auto _ : state) benchmark::DoNotOptimize(strcasecmp(kNameA, kNameB));
}

void BM_VosStrtoul(benchmark::State& state) {
  if (!answers(state, "ours", VOS_strtoul(kDecimal, nullptr, 10), kDecimalValue)) return;
  for (auto _ : state) benchmark::DoNotOptimize(VOS_strtoul(kDecimal, nullptr, 10));
}
void BM_LibStrtoul(benchmark::State& state) {
  if (!answers(state, "strtoul", std::strtoul(kDecimal, nullptr, 10), kDecimalValue)) return;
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
