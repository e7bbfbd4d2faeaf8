#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "v_dlmalloc.h"
#include "vos_errno.h"

namespace {

// A 16-byte aligned area the test owns.
struct Area {
  explicit Area(size_t size) : storage(size / 16 + 2), size(size) {}
  char* base() { return reinterpret_cast<char*>(storage.data()); }
  std::vector<max_align_t> storage;
  size_t size;
};

uint32_t chunkOf(void* mem) { return mspace_chunk_size(mem); }
MspaceChunk* headerOf(void* mem) {
  return reinterpret_cast<MspaceChunk*>(static_cast<char*>(mem) - MSPACE_CHUNK_HEADER);
}

class Mspace : public ::testing::Test {
 protected:
  Area area{1 << 20};
  mspace m = create_mspace_with_base(area.base(), area.size);
};

TEST(MspaceCreate, CapacityBoundsIncludeTheAlignmentOffset) {
  Area area(4096);
  VOS_ErrorNoSet(0);
  EXPECT_EQ(create_mspace_with_base(area.base(), MSPACE_MIN_CAPACITY - 1), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 1u);
  EXPECT_NE(create_mspace_with_base(area.base(), MSPACE_MIN_CAPACITY), nullptr);
  // A base one byte past a boundary loses 15 bytes to alignment; they count.
  EXPECT_EQ(create_mspace_with_base(area.base() + 1, MSPACE_MIN_CAPACITY + 14), nullptr);
  mspace m = create_mspace_with_base(area.base() + 1, MSPACE_MIN_CAPACITY + 15);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mspace_max_free_get(m), 0u);  // a top of one unit serves nothing
  EXPECT_EQ(mspace_malloc(m, 0), nullptr);
  EXPECT_EQ(create_mspace_with_base(area.base(), mspace_max_capacity()), nullptr);
  EXPECT_EQ(create_mspace_with_base(nullptr, 4096), nullptr);
}

TEST_F(Mspace, RequestSizesAndAlignment) {
  ASSERT_NE(m, nullptr);
  struct {
    uint32_t n, chunk;
  } cases[] = {{0, 64}, {1, 64}, {12, 64}, {13, 80}, {1000, 1056}};
  for (auto c : cases) {
    void* mem = mspace_malloc(m, c.n);
    ASSERT_NE(mem, nullptr) << c.n;
    EXPECT_EQ(chunkOf(mem), c.chunk) << c.n;
    EXPECT_EQ((reinterpret_cast<uintptr_t>(mem) + 8) % 16, 0u) << c.n;
  }
  VOS_ErrorNoSet(0);
  EXPECT_EQ(mspace_malloc(m, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 1u);
}

TEST_F(Mspace, LargestRequestOfAFreshAreaFitsExactly) {
  const uint32_t most = mspace_max_free_get(m);
  const uint32_t top = static_cast<uint32_t>(area.size - MSPACE_STATE_CHUNK - MSPACE_TOP_FOOT) & ~15u;
  EXPECT_EQ(most, ((top - 1) & ~15u) - MSPACE_CHUNK_OVERHEAD);
  EXPECT_EQ(mspace_malloc(m, most + 1), nullptr);
  EXPECT_NE(mspace_malloc(m, most), nullptr);
}

// A free chunk of `size` bytes ends up in a tree bin; a following request of nb bytes
// makes the rest the dv.
TEST_F(Mspace, DvIsSplitOnlyForARemainderOf256) {
  for (uint32_t rest : {240u, 256u}) {
    void* big = mspace_malloc(m, 4000);
    void* guard = mspace_malloc(m, 100);
    ASSERT_EQ(mspace_free(m, big), 0u);
    const uint32_t size = chunkOf(big);
    const uint32_t first = 1024;
    void* a = mspace_malloc(m, first - MSPACE_CHUNK_OVERHEAD);  // takes 1024, the rest is the dv
    ASSERT_EQ(a, big);
    const uint32_t dv = size - first;
    void* b = mspace_malloc(m, dv - rest - MSPACE_CHUNK_OVERHEAD);
    ASSERT_EQ(static_cast<char*>(b), static_cast<char*>(a) + first);
    EXPECT_EQ(chunkOf(b), rest < 256 ? dv : dv - rest) << rest;
    mspace_free(m, a);
    mspace_free(m, b);
    mspace_free(m, guard);
  }
}

TEST_F(Mspace, DoubleFreeAndOverwrittenMagicAreRefused) {
  void* a = mspace_malloc(m, 200);
  void* b = mspace_malloc(m, 200);
  ASSERT_EQ(mspace_free(m, a), 0u);
  const uint32_t before = mspace_max_free_get(m);
  VOS_ErrorNoSet(0);
  EXPECT_EQ(mspace_free(m, a), 1u);
  EXPECT_EQ(VOS_ErrorNoGet(), 1u);
  EXPECT_EQ(mspace_max_free_get(m), before);
  headerOf(b)->magic = 0x12345678;
  EXPECT_EQ(mspace_free(m, b), 1u);
  headerOf(b)->magic = CHUNK_MAGIC;  // still allocated: restoring the magic lets it go
  EXPECT_EQ(mspace_free(m, b), 0u);
  EXPECT_EQ(mspace_free(m, nullptr), 1u);
  int foreign = 0;
  EXPECT_EQ(mspace_free(m, &foreign), 1u);
}

// A chunk merged into its lower neighbour must not be freeable again.
TEST_F(Mspace, SecondFreeOfAMergedChunkIsRefused) {
  void* a = mspace_malloc(m, 300);
  void* b = mspace_malloc(m, 300);
  void* guard = mspace_malloc(m, 300);
  const uint32_t size = chunkOf(a);
  ASSERT_EQ(mspace_free(m, a), 0u);
  ASSERT_EQ(mspace_free(m, b), 0u);  // joins a
  EXPECT_EQ(mspace_free(m, b), 1u);
  void* again = mspace_malloc(m, 2 * size - MSPACE_CHUNK_OVERHEAD);
  EXPECT_EQ(again, a);
  void* other = mspace_malloc(m, 300);
  EXPECT_NE(other, b);  // b's memory is inside `again`, never handed out twice
  mspace_free(m, guard);
}

TEST_F(Mspace, NeighbourWithDamagedMagicIsNotMerged) {
  void* a = mspace_malloc(m, 300);
  void* b = mspace_malloc(m, 300);
  void* c = mspace_malloc(m, 300);
  void* guard = mspace_malloc(m, 300);
  headerOf(b)->magic = 0;
  ASSERT_EQ(mspace_free(m, a), 0u);
  ASSERT_EQ(mspace_free(m, c), 0u);
  // Neither a nor c swallowed b: no request returns memory that overlaps b.
  char* bLo = static_cast<char*>(b) - MSPACE_CHUNK_HEADER + 4;  // a's memory ends on b's first word
  char* bHi = bLo + chunkOf(b);
  for (int i = 0; i < 4; ++i) {
    char* p = static_cast<char*>(mspace_malloc(m, 300));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p + 300 <= bLo || p >= bHi);
  }
  mspace_free(m, guard);
}

TEST_F(Mspace, DamagedBinRootEmptiesTheBinOnTheNextInsert) {
  void* x = mspace_malloc(m, 2000);
  void* g1 = mspace_malloc(m, 100);
  void* y = mspace_malloc(m, 2000);
  void* g2 = mspace_malloc(m, 100);
  ASSERT_EQ(mspace_free(m, x), 0u);
  headerOf(x)->magic = 0xDEAD;  // the bin's root is damaged
  ASSERT_EQ(mspace_free(m, y), 0u);
  EXPECT_EQ(mspace_malloc(m, 2000), y);
  EXPECT_NE(mspace_malloc(m, 2000), x);
  mspace_free(m, g1);
  mspace_free(m, g2);
}

TEST_F(Mspace, AddedSegmentServesAndIsRemovedOnlyWhenIdle) {
  for (uint32_t n : {60000u, 3000u}) {
    while (mspace_malloc(m, n) != nullptr) {
    }
  }
  alignas(16) static char piece[4096];
  mspace_least_addr_lower(m, piece);
  mspace_segment_add(m, piece, sizeof piece, 0);
  void* p = mspace_malloc(m, 3000);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(static_cast<char*>(p) >= piece && static_cast<char*>(p) + 3000 <= piece + sizeof piece);
  EXPECT_EQ(mspace_segment_remove(m, piece), 0u);
  ASSERT_EQ(mspace_free(m, p), 0u);
  EXPECT_EQ(mspace_segment_remove(m, piece), sizeof piece);
  EXPECT_EQ(mspace_segment_remove(m, piece), 0u);
  EXPECT_EQ(mspace_malloc(m, 3000), nullptr);
}

// Seeded random run against a model of the live chunks.
TEST_F(Mspace, RandomRunAgainstAModel) {
  alignas(16) static char piece[64 * 1024];
  mspace_least_addr_lower(m, piece);
  mspace_segment_add(m, piece, sizeof piece, 0);
  const uint32_t start = mspace_max_free_get(m);
  std::mt19937 rng(20261221);
  std::map<char*, uint32_t> live;  // memory -> request
  auto inside = [&](char* p, uint32_t n) {
    return (p >= area.base() && p + n <= area.base() + area.size) || (p >= piece && p + n <= piece + sizeof piece);
  };
  for (int step = 0; step < 40000; ++step) {
    if (live.empty() || rng() % 100 < 55) {
      const uint32_t n = rng() % 4 == 0 ? rng() % 20000 : rng() % 600;
      char* p = static_cast<char*>(mspace_malloc(m, n));
      if (p == nullptr) continue;
      ASSERT_TRUE(inside(p, n));
      ASSERT_EQ((reinterpret_cast<uintptr_t>(p) + 8) % 16, 0u);
      ASSERT_GE(chunkOf(p) - MSPACE_CHUNK_OVERHEAD, n);
      auto next = live.lower_bound(p);
      ASSERT_TRUE(next == live.end() || p + n <= next->first);
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second, p);
      }
      std::memset(p, 0xA5, n);
      live[p] = n;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_EQ(mspace_free(m, it->first), 0u);
      live.erase(it);
    }
  }
  for (auto& [p, n] : live) ASSERT_EQ(mspace_free(m, p), 0u);
  EXPECT_EQ(mspace_max_free_get(m), start);
  EXPECT_EQ(mspace_segment_remove(m, piece), sizeof piece);
}

}  // namespace
