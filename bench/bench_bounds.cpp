// The bounds-checked copies against the C library's plain ones at 8, 64 and 4096 bytes.
// Before timing, each side's first copy is checked to hold the bytes it was to copy.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "bench_ratio.h"
#include "vos_bounds.h"

namespace {

constexpr size_t kDestSize = 8192;

// Source and destination in one block, farther apart than the destination's size as
// independent buffers are, both 64-byte aligned and half a page apart in their offsets;
// left to the heap, their distance and alignment would vary from run to run.
struct Buffers {
  std::vector<char> block;
  char* src;
  char* dest;
  explicit Buffers(size_t n) : block(n + 4 * kDestSize, 'a') {
    src = block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64) % 64;
    src[n] = '\0';
    dest = src + (n + 1 + kDestSize + 4095) / 4096 * 4096 + 2048;
    std::memset(dest, 0, kDestSize);
    // Seen through, the shared block makes the compiler warn of overlaps no size can cause.
    src = trelvio::bench::opaque(src);
    dest = trelvio::bench::opaque(dest);
  }
};

// The destination's first `length` bytes after one copy, against what they should hold.
bool copied(benchmark::State& state, const char* side, const Buffers& b, size_t length, const std::string& wanted) {
  return trelvio::bench::expectSame(state, side, std::string(b.dest, length), wanted);
}

size_t sizeOf(const benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  benchmark::DoNotOptimize(n);
  return n;
}

void vos_memcpy_s(benchmark::State& state) {
  const size_t n = sizeOf(state);
  Buffers b(n);
  (void)VOS_memcpy_s(b.dest, kDestSize, b.src, n);
  if (!copied(state, "ours", b, n, std::string(b.src, n))) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_memcpy_s(b.dest, kDestSize, b.src, n));
    benchmark::ClobberMemory();
  }
}
void peer_memcpy_s(benchmark::State& state) {
  const size_t n = sizeOf(state);
  Buffers b(n);
  std::memcpy(b.dest, b.src, n);
  if (!copied(state, "memcpy", b, n, std::string(b.src, n))) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcpy(b.dest, b.src, n));
    benchmark::ClobberMemory();
  }
}

void vos_strcpy_s(benchmark::State& state) {
  Buffers b(sizeOf(state) - 1);
  (void)VOS_strcpy_s(b.dest, kDestSize, b.src);
  if (!copied(state, "ours", b, std::strlen(b.src) + 1, std::string(b.src) + '\0')) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_strcpy_s(b.dest, kDestSize, b.src));
    benchmark::ClobberMemory();
  }
}
void peer_strcpy_s(benchmark::State& state) {
  Buffers b(sizeOf(state) - 1);
  std::strcpy(b.dest, b.src);
  if (!copied(state, "strcpy", b, std::strlen(b.src) + 1, std::string(b.src) + '\0')) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strcpy(b.dest, b.src));
    benchmark::ClobberMemory();
  }
}

void vos_strncpy_s(benchmark::State& state) {
  const size_t n = sizeOf(state) - 1;
  Buffers b(2 * n);
  (void)VOS_strncpy_s(b.dest, kDestSize, b.src, n);
  if (!copied(state, "ours", b, n + 1, std::string(b.src, n) + '\0')) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VOS_strncpy_s(b.dest, kDestSize, b.src, n));
    benchmark::ClobberMemory();
  }
}
void peer_strncpy_s(benchmark::State& state) {
  const size_t n = sizeOf(state) - 1;
  Buffers b(2 * n);
  std::strncpy(b.dest, b.src, n);
  b.dest[n] = '\0';
  if (!copied(state, "strncpy", b, n + 1, std::string(b.src, n) + '\0')) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strncpy(b.dest, b.src, n));
    b.dest[n] = '\0';
    benchmark::ClobberMemory();
  }
}

// Appends to a two-character text, which each round cuts back.
void vos_strcat_s(benchmark::State& state) {
  Buffers b(sizeOf(state) - 3);
  std::memcpy(b.dest, "ab", 3);
  (void)VOS_strcat_s(b.dest, kDestSize, b.src);
  if (!copied(state, "ours", b, std::strlen(b.src) + 3, "ab" + std::string(b.src) + '\0')) return;
  for (auto _ : state) {
    b.dest[2] = '\0';
    benchmark::DoNotOptimize(VOS_strcat_s(b.dest, kDestSize, b.src));
    benchmark::ClobberMemory();
  }
}
void peer_strcat_s(benchmark::State& state) {
  Buffers b(sizeOf(state) - 3);
  std::memcpy(b.dest, "ab", 3);
  std::strcat(b.dest, b.src);
  if (!copied(state, "strcat", b, std::strlen(b.src) + 3, "ab" + std::string(b.src) + '\0')) return;
  for (auto _ : state) {
    b.dest[2] = '\0';
    benchmark::DoNotOptimize(std::strcat(b.dest, b.src));
    benchmark::ClobberMemory();
  }
}

#define BOUNDS_PAIR(name)                                             \
  BENCHMARK(vos_##name)->Name("vos/" #name)->Arg(8)->Arg(64)->Arg(4096); \
  BENCHMARK(peer_##name)->Name("peer/" #name)->Arg(8)->Arg(64)->Arg(4096);

BOUNDS_PAIR(memcpy_s)
BOUNDS_PAIR(strcpy_s)
BOUNDS_PAIR(strncpy_s)
BOUNDS_PAIR(strcat_s)

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.3); }
