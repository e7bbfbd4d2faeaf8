// The module-ID memory API: the handle rule with and without the module-ID table, the
// allocation family, the release family with the free hook, reallocation and the test
// seam's counts on the real allocator. The tests that need the table absent come first:
// once created it stays for the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_memblk.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {

uint32_t tagBefore(const void* p) {
  uint32_t w;
  std::memcpy(&w, static_cast<const char*>(p) - 4, sizeof w);
  return w;
}

class XkrMem : public ::testing::Test {
 protected:
  void TearDown() override {
    vosHookTableReset();
    vosMemTestingFailAfter(-1);
  }
};

TEST_F(XkrMem, MallocBeforeAnyStartUpComesFromTheSystemPartition) {
  void* p = VOS_Malloc(0, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tagBefore(p), 0xB000000Du);
  VosPtNo no = VOS_MEMPT_NONE;
  ASSERT_EQ(VOS_MemPtNoGet("SYSPT", &no), 0u);
  EXPECT_EQ(no, 0u);
  EXPECT_EQ(VOS_Free(p), 0u);
}

TEST_F(XkrMem, HandleRuleWithoutTheTable) {
  EXPECT_EQ(VOS_ConverMIDTOHandle(0), 0u);
  EXPECT_EQ(VOS_ConverMIDTOHandle(0x00010002), 0x00020001u);
  void* p = VOS_Malloc(0x00010002, 32);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vosMemTagHandle(tagBefore(p)), 0x0001u);
  void* q = VOS_MallocMid_F(0x00010002, 32, "m.c", 4);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(vosMemTagHandle(tagBefore(q)), 0x0002u);
  EXPECT_EQ(VOS_Free(p), 0u);
  EXPECT_EQ(VOS_Free_F(q, "m.c", 5), 0u);
  uint32_t handle = 7;
  uint16_t mid = 7;
  VOS_ErrorNoSet(0);
  EXPECT_EQ(VOS_GetHandleByMid(0x00010000, &handle), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetMidByHandle(3, &mid), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetHandleByMid(0x00010000, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetMidByHandle(3, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(handle, 7u);
  EXPECT_EQ(mid, 7u);
  EXPECT_EQ(vosMemStatHandleGet(0x1234, &handle), 0u);
  EXPECT_EQ(handle, 0x1234u);
  EXPECT_EQ(vosMemStatHandleGet(0xFFFFFFFFu, &handle), 0u);
  EXPECT_EQ(handle, 0xFFFFFFFFu);
  EXPECT_EQ(vosMemStatHandleGet(0x00050000, &handle), VOS_ERR_INVAL);
}

TEST_F(XkrMem, AllocationFamily) {
  struct Fixed {
    void* (*fn)(VosMid);
    uint32_t size;
  } fixed[] = {{VOS_Malloc32, 32},     {VOS_Malloc64, 64},     {VOS_Malloc128, 128},   {VOS_Malloc256, 256},
               {VOS_Malloc512, 512},   {VOS_Malloc1024, 1024}, {VOS_Malloc2048, 2048}, {VOS_Malloc4096, 4096}};
  for (const Fixed& f : fixed) {
    void* p = f.fn(0);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(VOS_MemUsableSizeGet(0, p), f.size);
    EXPECT_EQ(tagBefore(p), 0xB000000Du);
    EXPECT_EQ(VOS_Free(p), 0u);
  }
  for (int round = 0; round < 4; ++round) {
    auto* z = static_cast<unsigned char*>(VOS_MallocZero(0, 0xDEAD, 300));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(z[i], 0) << i;
    std::memset(z, 0xFF, 300);  // the next round may get the same block back
    EXPECT_EQ(VOS_Free(z), 0u);
  }
  auto* zf = static_cast<unsigned char*>(VOS_MallocZero_F(0, 0, 70, "z.c", 1));
  ASSERT_NE(zf, nullptr);
  EXPECT_EQ(zf[69], 0);
  EXPECT_EQ(VOS_Free(zf), 0u);
  EXPECT_EQ(VOS_MallocZero(0, 0, 0), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_Malloc(0, 0), nullptr);
  for (void* p : {VOS_Malloc_F(0, 40, "a.c", 1), VOS_MallocEx_F(0, 0, 40, "a.c", 2), VOS_MallocAlt(0, 0, 40),
                  VOS_MallocAux(0, 40), VOS_MallocAlignN_F(0, 40, 64, "a.c", 3)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VOS_Free(p), 0u);
  }
  void* aligned = VOS_MallocAlignN_F(0, 40, 128, "a.c", 3);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
  EXPECT_EQ(VOS_Free(aligned), 0u);
  EXPECT_EQ(vosMemMidHooksReset(), 0u);
}

TEST_F(XkrMem, ReleaseFamily) {
  EXPECT_EQ(VOS_Free(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_Free_X(nullptr, 0, 0), VOS_ERR_INVAL);
  void* none = nullptr;
  EXPECT_EQ(VOS_Free_X(&none, 0, 0), VOS_ERR_INVAL);
  EXPECT_EQ(none, nullptr);
  void* p = VOS_Malloc(0, 50);
  void* copy = p;
  EXPECT_EQ(VOS_Free_X(&p, 0, 0), 0u);
  EXPECT_EQ(p, nullptr);
  p = copy;  // released already: the failure keeps the caller's pointer
  EXPECT_EQ(VOS_Free_X(&p, 0, 0), VOS_ERR_MEM_REFREE);
  EXPECT_EQ(p, copy);
  EXPECT_EQ(VOS_Free(copy), VOS_ERR_MEM_REFREE);
  int onStack = 0;
  EXPECT_EQ(VOS_Free(&onStack), VOS_ERR_INVAL);
}

void* g_hookSwap = nullptr;
TEST_F(XkrMem, FreeHookDisposesOrHandsOnAnotherPointer) {
  const long live = vosMemTestingLiveBlocks();
  void* p = VOS_Malloc(0, 16);
  ASSERT_NE(p, nullptr);
  VOS_FreeHookReg(+[](void**) -> uint32_t { return 0; });
  EXPECT_EQ(VOS_Free(p), 0u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live + 1) << "the hook kept the block";
  void* other = VOS_Malloc(0, 16);
  g_hookSwap = other;
  VOS_FreeHookReg(+[](void** pointer) -> uint32_t {
    *pointer = g_hookSwap;
    return 1;
  });
  EXPECT_EQ(VOS_Free(p), 0u);  // releases the pointer the hook left
  EXPECT_EQ(VOS_MemTagCheck(p), 0u);
  EXPECT_EQ(VOS_Free_F(other, "h.c", 1), VOS_ERR_MEM_REFREE) << "no hook on the file variant";
  VOS_FreeHookReg(nullptr);
  EXPECT_EQ(VOS_Free(p), 0u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
}

TEST_F(XkrMem, ReallocGrowthChainKeepsTheBytes) {
  const long live = vosMemTestingLiveBlocks();
  auto* p = static_cast<unsigned char*>(VOS_Realloc(nullptr, 8));
  ASSERT_NE(p, nullptr);
  uint32_t filled = 8;
  for (uint32_t i = 0; i < filled; ++i) p[i] = static_cast<unsigned char>(i);
  for (uint32_t size = 16; size <= 65536; size *= 2) {
    p = static_cast<unsigned char*>(VOS_Realloc(p, size));
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < filled; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << size;
    for (uint32_t i = filled; i < size; ++i) p[i] = static_cast<unsigned char>(i);
    filled = size;
  }
  EXPECT_EQ(vosMemTestingLiveBlocks(), live + 1);
  EXPECT_EQ(VOS_Realloc(p, 0), nullptr);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
}

TEST_F(XkrMem, SeamCountsAndInjectsFailure) {
  const long live = vosMemTestingLiveBlocks();
  void* a = VOS_Malloc(0, 1);
  void* b = VOS_Malloc(0, 100000);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live + 2);
  vosMemTestingFailAfter(1);
  void* c = VOS_Malloc(0, 8);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(VOS_Malloc(0, 8), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_EXHAUSTED);
  EXPECT_EQ(VOS_Realloc(a, 500), nullptr) << "reallocation sees the injected failure too";
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(VOS_Free(a), 0u);
  EXPECT_EQ(VOS_Free(b), 0u);
  EXPECT_EQ(VOS_Free(c), 0u);
  EXPECT_EQ(VOS_Free(c), VOS_ERR_MEM_REFREE);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live) << "a refused release counts nothing";
}

// From here on the module-ID table exists.
TEST_F(XkrMem, HandleRuleWithTheTableRoundTrips) {
  static const bool handlesReady = vosHandleInit() == 0;
  ASSERT_TRUE(handlesReady);
  ASSERT_EQ(vosMemMidBitMapCreate(), 0u);
  EXPECT_EQ(vosMemMidBitMapCreate(), 0u) << "a second call keeps the table";
  EXPECT_EQ(VOS_ConverMIDTOHandle(0x00000005), 5u) << "module number 0: the ID itself";
  const uint32_t handle = VOS_ConverMIDTOHandle(0x00010002);
  EXPECT_LT(handle, 0x10000u);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(VOS_ConverMIDTOHandle(0x00010009), handle) << "one handle per module number";
  char name[VOS_HANDLE_NAME_LEN];
  ASSERT_EQ(VOS_HandleNameGet(handle, name), 0u);
  EXPECT_STREQ(name, "XKRS.MID.1");
  uint32_t got = 0;
  EXPECT_EQ(VOS_GetHandleByMid(0x00010000, &got), 0u);
  EXPECT_EQ(got, handle);
  uint16_t mid = 0;
  EXPECT_EQ(VOS_GetMidByHandle(handle, &mid), 0u);
  EXPECT_EQ(mid, 1u);
  EXPECT_EQ(vosMemStatHandleGet(0x00010000, &got), 0u);
  EXPECT_EQ(got, handle);
  void* p = VOS_Malloc(0x00010002, 24);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vosMemTagHandle(tagBefore(p)), handle);
  EXPECT_EQ(VOS_Free(p), 0u);
  // Hexadecimal module numbers, and a name registered by someone else: looked up, not stored.
  const uint32_t abc = VOS_ConverMIDTOHandle(0x0ABC0000);
  EXPECT_EQ(VOS_GetMidByHandle(abc, &mid), 0u);
  EXPECT_EQ(mid, 0x0ABCu);
  VosHandle taken = 0;
  ASSERT_EQ(VOS_HandleInitialize("XKRS.MID.77", &taken), 0u);
  EXPECT_EQ(VOS_ConverMIDTOHandle(0x00770000), taken);
  EXPECT_EQ(VOS_GetHandleByMid(0x00770000, &got), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetHandleByMid(0x00000001, &got), VOS_ERR_INVAL) << "module number 0";
  EXPECT_EQ(VOS_GetHandleByMid(0x00330000, &got), VOS_ERR_INVAL) << "never allocated";
  VosHandle plain = 0;
  ASSERT_EQ(VOS_HandleInitialize("plain.handle", &plain), 0u);
  EXPECT_EQ(VOS_GetMidByHandle(plain, &mid), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetMidByHandle(0xFFF0, &mid), VOS_ERR_INVAL);
}

}  // namespace
