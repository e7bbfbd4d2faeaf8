// PLACEHOLDER until the memory partitions land: VOS_Malloc/VOS_Free over the C heap,
// counting live blocks so tests can prove nothing leaks (xkr_mem_testing.h).
#include <atomic>
#include <cstdlib>

#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {
std::atomic<long> g_liveBlocks{0};
std::atomic<long> g_failAfter{-1};
}  // namespace

void* VOS_Malloc(VosMid, uint32_t size) {
  if (size == 0) return nullptr;
  long budget = g_failAfter.load();
  if (budget == 0) return nullptr;
  if (budget > 0) g_failAfter.fetch_sub(1);
  void* block = std::malloc(size);
  if (block != nullptr) g_liveBlocks.fetch_add(1);
  return block;
}

VosResult VOS_Free(void* block) {
  if (block == nullptr) return 22;
  g_liveBlocks.fetch_sub(1);
  std::free(block);
  return 0;
}

long vosMemTestingLiveBlocks() { return g_liveBlocks.load(); }
void vosMemTestingFailAfter(long allocations) { g_failAfter.store(allocations); }
