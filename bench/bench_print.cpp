// VOS_snprintf_s against the C library's snprintf on the texts the log writes most. Before
// timing, each pair checks that both sides print the intended text: the same text where
// the two formats agree, the same digits where ours differs by rule (%p without "0x" in
// upper case, %e with a three-digit exponent).
#include <cctype>
#include <cstdio>
#include <string>

#include "bench_checks.h"
#include "bench_ratio.h"
#include "vos_print.h"

namespace {

using trelvio::bench::expectSame;
using trelvio::bench::opaque;

char g_out[512];
char g_address[1];  // the %p argument

// The peer's text in our spelling: "0x" hex digits as ours prints a pointer, two-digit
// exponents as three.
std::string inOurSpelling(const std::string& peer) {
  std::string out;
  for (size_t i = 0; i < peer.size();) {
    if (peer.compare(i, 2, "0x") == 0) {
      size_t end = i + 2;
      while (end < peer.size() && std::isxdigit(static_cast<unsigned char>(peer[end])) != 0) ++end;
      std::string digits = peer.substr(i + 2, end - i - 2);
      for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
      out += digits;
      i = end;
    } else if ((peer[i] == 'e') && i + 4 == peer.size() && (peer[i + 1] == '+' || peer[i + 1] == '-')) {
      out += peer.substr(i, 2) + "0" + peer.substr(i + 2);
      i = peer.size();
    } else {
      out += peer[i++];
    }
  }
  return out;
}

#define PRINT_PAIR(name, expected, format, ...)                                                              \
  void vos_##name(benchmark::State& state) {                                                                 \
    (void)VOS_snprintf_s(g_out, sizeof g_out, sizeof g_out - 1, format, __VA_ARGS__);                        \
    if (!expectSame(state, "ours", g_out, expected)) return;                                                 \
    for (auto _ : state) {                                                                                   \
      benchmark::DoNotOptimize(VOS_snprintf_s(g_out, sizeof g_out, sizeof g_out - 1, format, __VA_ARGS__));  \
      benchmark::ClobberMemory();                                                                            \
    }                                                                                                        \
  }                                                                                                          \
  void peer_##name(benchmark::State& state) {                                                                \
    (void)std::snprintf(g_out, sizeof g_out, format, __VA_ARGS__);                                           \
    if (!expectSame(state, "the peer", inOurSpelling(g_out), expected)) return;                              \
    for (auto _ : state) {                                                                                   \
      benchmark::DoNotOptimize(std::snprintf(g_out, sizeof g_out, format, __VA_ARGS__));                     \
      benchmark::ClobberMemory();                                                                            \
    }                                                                                                        \
  }                                                                                                          \
  BENCHMARK(vos_##name)->Name("vos/" #name);                                                                 \
  BENCHMARK(peer_##name)->Name("peer/" #name);

std::string addressText() {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g_address)));
  return digits;
}

PRINT_PAIR(log_head, "[ ZARVO  INFO   connection to the gateway is up ]", "[ %-6s %-6s %s ]", opaque("ZARVO"),
           opaque("INFO"), opaque("connection to the gateway is up"))
PRINT_PAIR(log_time, "2026-12-21 13:07:31.123456", "%04u-%02u-%02u %02u:%02u:%02u.%06ld", opaque(2026u), opaque(12u),
           opaque(21u), opaque(13u), opaque(7u), opaque(31u), opaque(123456L))
PRINT_PAIR(mix_s_d_u_x_p, "gateway -123456 4000000000 beef " + addressText(), "%s %d %u %x %p", opaque("gateway"),
           opaque(-123456), opaque(4000000000u), opaque(0xBEEFu), opaque(static_cast<void*>(g_address)))
PRINT_PAIR(float_2f, "3.14", "%.2f", opaque(3.14159))
PRINT_PAIR(float_e, "1.234560e+002", "%e", opaque(123.456))

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.0); }
