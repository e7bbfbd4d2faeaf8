#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "v_dlmem.h"
#include "vos_errno.h"

namespace {

struct Area {
  explicit Area(size_t size) : storage(size / 16 + 1), size(static_cast<uint32_t>(size)) {}
  char* base() { return reinterpret_cast<char*>(storage.data()); }
  std::vector<max_align_t> storage;
  uint32_t size;
};

class Dlm : public ::testing::Test {
 protected:
  void* alloc(uint32_t n, uint32_t* charged = nullptr) {
    uint32_t size = n;
    void* p = DLM_Alloc(h, &size);
    if (charged != nullptr) *charged = size;
    return p;
  }
  uint32_t release(void* p) {
    uint32_t size = 0;
    return DLM_Free(h, p, &size);
  }
  uint32_t freeBytes() {
    uint32_t total = 0, free = 0;
    DLM_GetInfo(h, &total, &free);
    return free;
  }
  uint32_t totalBytes() {
    uint32_t total = 0, free = 0;
    DLM_GetInfo(h, &total, &free);
    return total;
  }
  uint32_t typeOf(void* p) {
    uint32_t type = 0, size = 0;
    EXPECT_EQ(DLM_MemGetTypeAndSize(p, &type, &size), 0u);
    return type;
  }
  uint32_t classTotal(uint32_t type) {
    uint32_t total = 0, free = 0;
    DLM_MemTypeInfoGet(h, type, &total, &free);
    return total;
  }
  static DlmPage* pageOf(void* block) {
    auto* s = reinterpret_cast<DlmSliceHead*>(static_cast<char*>(block) - DLM_TAG_SIZE);
    return reinterpret_cast<DlmPage*>(reinterpret_cast<char*>(s) - DLM_PAGE_HEAD - ((s->tag >> 4) & 0xFFF) * 4);
  }

  Area area{2 << 20};
  void* h = DLM_Format(area.base(), area.size, nullptr);
};

TEST(DlmFormat, SmallestAreaAndConfiguration) {
  Area area(64 * 1024);
  VOS_ErrorNoSet(0);
  EXPECT_EQ(DLM_Format(area.base(), DLM_DEFAULT_MAX_SLICE + DLM_FORMAT_OVERHEAD - 1, nullptr), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(DLM_Format(area.base(), DLM_DEFAULT_MAX_SLICE + DLM_FORMAT_OVERHEAD, nullptr), area.base());
  EXPECT_EQ(DLM_Format(area.base() + 4, area.size, nullptr), nullptr);  // off the header's alignment

  struct {
    uint32_t page, slice, wantPage, wantSlice;
  } cases[] = {{0x10000 | 16384, 4096, 16384, 4096}, {4096, 100, 8192, 1024}, {8192, 256, 8192, 256}};
  for (auto c : cases) {
    DlmFormatConfig cfg{0xFFFFFFFF, c.page, c.slice};
    auto* h = static_cast<DlmHead*>(DLM_Format(area.base(), area.size, &cfg));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->pageSize, c.wantPage);
    EXPECT_EQ(h->maxSlice, c.wantSlice);
  }
}

TEST_F(Dlm, RequestsLandInTheirClass) {
  ASSERT_NE(h, nullptr);
  struct {
    uint32_t n, type, charged;
  } cases[] = {
      {0, 0, 16}, {8, 0, 16}, {9, 1, 32}, {1016, 63, 1024}, {1017, DLM_CLASS_NUM, 1088},
  };
  for (auto c : cases) {
    uint32_t charged = 0;
    void* p = alloc(c.n, &charged);
    ASSERT_NE(p, nullptr) << c.n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.n;
    EXPECT_EQ(typeOf(p), c.type) << c.n;
    EXPECT_EQ(charged, c.charged) << c.n;
    EXPECT_GE(DLM_GetUsrSize(p), c.n) << c.n;
  }
  uint32_t type = 0;
  DLM_SizeToType(h, 1024, &type);
  EXPECT_EQ(type, 63u);
  DLM_SizeToType(h, 1028, &type);
  EXPECT_EQ(type, DLM_CLASS_NUM);
  EXPECT_EQ(DLM_SizeByType(0), 16u);
  EXPECT_EQ(DLM_SizeByType(85), 4096u);
  EXPECT_EQ(DLM_SizeByType(200), 4096u);
  EXPECT_EQ(DLM_TypeNumGet(), 86u);
  EXPECT_EQ(DLM_TotalSizeGet(100), 108u);
  VOS_ErrorNoSet(0);
  EXPECT_EQ(alloc(0xFFFFFFFDu), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
}

TEST_F(Dlm, PagesOpenWhenFullAndCloseWhenEmpty) {
  const uint32_t perPage = DLM_DEFAULT_PAGE_SIZE / 16;
  const uint32_t total0 = totalBytes(), free0 = freeBytes();
  std::vector<void*> blocks;
  for (uint32_t i = 0; i < perPage; ++i) blocks.push_back(alloc(1));
  EXPECT_EQ(classTotal(0), perPage);
  EXPECT_EQ(totalBytes(), total0 - DLM_PAGE_HEAD);
  EXPECT_EQ(freeBytes(), free0 - DLM_PAGE_HEAD - perPage * 16);
  void* extra = alloc(1);  // the first past one page's slices
  EXPECT_EQ(classTotal(0), 2 * perPage);
  EXPECT_NE(pageOf(extra), pageOf(blocks[0]));
  // A slice freed from the full page puts that page in front: it serves next.
  ASSERT_EQ(release(blocks[7]), 0u);
  EXPECT_EQ(alloc(1), blocks[7]);
  ASSERT_EQ(release(extra), 0u);  // the second page falls empty and goes back
  EXPECT_EQ(classTotal(0), perPage);
  for (void* b : blocks) ASSERT_EQ(release(b), 0u);
  EXPECT_EQ(classTotal(0), 0u);
  EXPECT_EQ(totalBytes(), total0);
  EXPECT_EQ(freeBytes(), free0);
}

TEST_F(Dlm, ReferenceCounts) {
  for (uint32_t n : {40u, 5000u}) {
    void* p = alloc(n);
    uint32_t count = 0;
    ASSERT_EQ(DLM_IncRef(p), 0u);
    ASSERT_EQ(DLM_GetRef(p, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(release(p), 1u);
    EXPECT_EQ(release(p), 0u);
    EXPECT_EQ(release(p), 2u);
    EXPECT_EQ(DLM_IncRef(p), DLM_ERR_REF_ZERO);
  }
  void* p = alloc(40);
  for (int i = 1; i < 255; ++i) ASSERT_EQ(DLM_IncRef(p), 0u);
  uint32_t count = 0;
  EXPECT_EQ(DLM_IncRef(p), DLM_ERR_REF_OVERLOAD);
  DLM_GetRef(p, &count);
  EXPECT_EQ(count, 255u);
  int foreign[4] = {};
  EXPECT_EQ(DLM_IncRef(&foreign[2]), 22u);
  EXPECT_EQ(DLM_GetRef(&foreign[2], &count), 22u);
}

TEST_F(Dlm, DamageIsCountedAndSetAside) {
  const uint32_t damage0 = m_uiMemDamageCnt.load();
  // An overwritten tag.
  void* a = alloc(40);
  uint32_t* tag = reinterpret_cast<uint32_t*>(static_cast<char*>(a) - 8);
  const uint32_t saved = *tag;
  *tag = 0x11111111;
  EXPECT_EQ(release(a), DLM_ERR_TAG_DAMAGED);
  EXPECT_EQ(m_uiMemDamageCnt.load(), damage0 + 1);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(DLM_MemGetTypeAndSize(a, &type, &size), DLM_ERR_HEAD);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  EXPECT_EQ(DLM_GetUsrSize(a), 0xFFFFFFFFu);
  *tag = saved;

  // A damaged page is skipped; its class opens another page.
  DlmPage* page = pageOf(a);
  page->magic = 0;
  void* b = alloc(40);
  EXPECT_EQ(VOS_ErrorNoGet(), DLM_ERR_PAGE_DAMAGED);
  EXPECT_EQ(m_uiMemDamageCnt.load(), damage0 + 2);
  EXPECT_NE(pageOf(b), page);
  EXPECT_EQ(release(a), DLM_ERR_PAGE_DAMAGED);  // the block stays allocated
  EXPECT_EQ(m_uiMemDamageCnt.load(), damage0 + 3);
  uint32_t count = 0;
  DLM_GetRef(a, &count);
  EXPECT_EQ(count, 1u);

  // A damaged free slice at the head of a page sets that page aside.
  DlmPage* second = pageOf(b);
  second->freeHead->tag = 0;
  void* c = alloc(40);
  EXPECT_EQ(m_uiMemDamageCnt.load(), damage0 + 4);
  EXPECT_NE(pageOf(c), second);
  EXPECT_EQ(release(b), 0u);  // blocks of a page set aside still free
  void* d = alloc(40);
  EXPECT_NE(pageOf(d), second);

  // A large block freed twice; and one whose chunk header was overwritten keeps its count.
  void* big = alloc(3000);
  ASSERT_EQ(release(big), 0u);
  EXPECT_EQ(release(big), 2u);
  void* large = alloc(3000);
  auto* chunk = reinterpret_cast<MspaceChunk*>(static_cast<char*>(large) - DLM_TAG_SIZE - MSPACE_CHUNK_HEADER);
  chunk->magic = 0;
  EXPECT_EQ(release(large), DLM_ERR_TAG_DAMAGED);
  DLM_GetRef(large, &count);
  EXPECT_EQ(count, 1u);
  chunk->magic = CHUNK_MAGIC;
  EXPECT_EQ(release(large), 0u);
}

TEST_F(Dlm, AppendedPiecesServeAndLeaveWhenIdle) {
  std::vector<max_align_t> store(64 * 1024 / 16);
  char* piece = reinterpret_cast<char*>(store.data());
  const uint32_t least = DLM_DEFAULT_MAX_SLICE + DLM_PIECE_OVERHEAD;
  VOS_ErrorNoSet(0);
  EXPECT_EQ(DLM_Append(h, piece, least - 1), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  const uint32_t total0 = totalBytes();
  ASSERT_EQ(DLM_Append(h, piece, 64 * 1024), 0u);
  EXPECT_EQ(totalBytes(), total0 + 64 * 1024 - DLM_PIECE_RECORD);
  // Use up the area, then a block must come from the piece.
  std::vector<void*> fill;
  void* inPiece = nullptr;
  while (void* p = alloc(20000)) {
    if (static_cast<char*>(p) >= piece && static_cast<char*>(p) < piece + 64 * 1024) {
      inPiece = p;
      break;
    }
    fill.push_back(p);
  }
  ASSERT_NE(inPiece, nullptr);
  EXPECT_EQ(DLM_UnAppend(h, piece), 22u);
  ASSERT_EQ(release(inPiece), 0u);
  EXPECT_EQ(DLM_UnAppend(h, piece), 0u);
  EXPECT_EQ(totalBytes(), total0);
  EXPECT_EQ(DLM_UnAppend(h, piece), 22u);
  EXPECT_EQ(DLM_UnAppend(h, nullptr), 22u);
  for (void* p : fill) release(p);
  EXPECT_EQ(DLM_Append(h, piece + 16 * 1024, least), 0u);
}

TEST_F(Dlm, LargestUsableSizeCanBeAllocated) {
  void* s = alloc(2);
  ASSERT_NE(s, nullptr);
  const uint32_t most = DLM_MaxUsableSizeGet(h);
  EXPECT_EQ(alloc(most + 16), nullptr);
  void* p = alloc(most);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(DLM_MaxUsableSizeGet(nullptr), 0u);
  // With the chunks used up, the largest slice with room answers.
  EXPECT_EQ(DLM_MaxUsableSizeGet(h), 16u - 8u);
  uint32_t bytes = 0, count = 0;
  DLM_MemUsedBlockGet(h, &bytes, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bytes, mspace_chunk_size(static_cast<char*>(p) - 8) + 16);
  VosMemAlgoUsage usage{7, 0, 0};
  DLM_MemInfoGet(h, &usage);
  EXPECT_EQ(usage.uiReserved, 7u);
  EXPECT_EQ(usage.uiTotalBlocks, DLM_DEFAULT_PAGE_SIZE / 16 + 1);
  EXPECT_EQ(usage.uiUsedBlocks, 2u);
}

// Partitions count damage under their own locks, so two instances in two threads count
// into the one counter at once.
TEST(DlmDamageCount, CountsFromTwoThreadsAtOnce) {
  const uint32_t before = m_uiMemDamageCnt.load();
  constexpr int kPerThread = 2000;
  auto run = [] {
    Area area(64 * 1024);
    void* h = DLM_Format(area.base(), area.size, nullptr);
    uint32_t size = 40;
    void* p = DLM_Alloc(h, &size);
    uint32_t* tag = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 8);
    *tag = 0x12345678;
    for (int i = 0; i < kPerThread; ++i) DLM_Free(h, p, &size);
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(m_uiMemDamageCnt.load(), before + 2 * kPerThread);
}

// Seeded random run against a model of the live blocks, over the area and two pieces.
TEST_F(Dlm, RandomRunAgainstAModel) {
  std::vector<max_align_t> store1(96 * 1024 / 16), store2(40 * 1024 / 16);
  char* p1 = reinterpret_cast<char*>(store1.data());
  char* p2 = reinterpret_cast<char*>(store2.data());
  ASSERT_EQ(DLM_Append(h, p1, 96 * 1024), 0u);
  ASSERT_EQ(DLM_Append(h, p2, 40 * 1024), 0u);
  const uint32_t total0 = totalBytes(), free0 = freeBytes();
  const uint32_t damage0 = m_uiMemDamageCnt.load();
  struct Live {
    uint32_t request, usable, refs;
  };
  std::map<char*, Live> live;
  std::mt19937 rng(4242);
  auto inside = [&](char* p, uint32_t n) {
    auto in = [&](char* lo, size_t len) { return p >= lo && p + n <= lo + len; };
    return in(area.base(), area.size) || in(p1, 96 * 1024) || in(p2, 40 * 1024);
  };
  for (int step = 0; step < 60000; ++step) {
    const uint32_t roll = rng() % 100;
    if (live.empty() || roll < 52) {
      uint32_t n;
      switch (rng() % 4) {
        case 0: n = rng() % 64; break;
        case 1: n = rng() % 1100; break;
        case 2: n = 1000 + rng() % 40; break;
        default: n = rng() % 30000; break;
      }
      char* p = static_cast<char*>(alloc(n));
      if (p == nullptr) continue;
      const uint32_t usable = DLM_GetUsrSize(p);
      ASSERT_GE(usable, n);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      ASSERT_TRUE(inside(p, usable));
      auto next = live.lower_bound(p);
      ASSERT_TRUE(next == live.end() || p + usable <= next->first);
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second.usable, p);
      }
      std::memset(p, 0x5A, usable);
      live[p] = {n, usable, 1};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      if (roll < 56) {
        ASSERT_EQ(DLM_IncRef(it->first), 0u);
        it->second.refs++;
        continue;
      }
      const uint32_t r = release(it->first);
      if (--it->second.refs == 0) {
        ASSERT_EQ(r, 0u);
        live.erase(it);
      } else {
        ASSERT_EQ(r, 1u);
      }
    }
  }
  for (auto& [p, l] : live) {
    for (uint32_t i = 1; i < l.refs; ++i) ASSERT_EQ(release(p), 1u);
    ASSERT_EQ(release(p), 0u);
  }
  EXPECT_EQ(freeBytes(), free0);
  EXPECT_EQ(totalBytes(), total0);
  uint32_t bytes = 1, count = 1;
  DLM_MemUsedBlockGet(h, &bytes, &count);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DLM_UnAppend(h, p2), 0u);
  EXPECT_EQ(DLM_UnAppend(h, p1), 0u);
  EXPECT_EQ(m_uiMemDamageCnt.load(), damage0);
}

}  // namespace
