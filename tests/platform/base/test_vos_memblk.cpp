// Tagged blocks: allocation, exhaustion and growth, release with its refusals and the
// give-back of emptied pieces, foreign addresses that must never be read, references,
// aligned blocks, the size queries and reallocation.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_memblk.h"
#include "vos_mempt.h"
#include "print_capture.h"
#include "vos_print.h"

namespace {


uint32_t tagBefore(const void* p) {
  uint32_t w;
  std::memcpy(&w, static_cast<const char*>(p) - 4, sizeof w);
  return w;
}

// Two pages of which the first cannot be read: an address at the start of the second has
// nothing readable in front of it.
class GuardedPage {
 public:
  GuardedPage() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_ + kExtra, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ != nullptr) VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 2 * page_ + kExtra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
    if (base_ != nullptr) mprotect(base_, page_, PROT_NONE);
#endif
  }
  ~GuardedPage() {
#ifdef _WIN32
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_ != nullptr) munmap(base_, 2 * page_ + kExtra);
#endif
  }
  // The first readable byte, and how many follow.
  char* start() const { return base_ + page_; }
  size_t size() const { return page_ + kExtra; }
  static constexpr size_t kExtra = 64 * 1024;

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

class Blocks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vosMemSysPtEnsure(); }
  void SetUp() override {
    trelvio::test::printCaptureStart();
  }
  void TearDown() override {
    vosHookTableReset();
    // Every test makes its own partitions; the table has room for eight.
    for (VosPtNo no = 1; no < VOS_MEMPT_MAX_PT_NUM; ++no) {
      if (vosMemPtIsInstalled(no) != 0) (void)VOS_MemPtDelete(no);
    }
  }
  static std::string lastText() { return trelvio::test::printCaptureLast(); }
  static VosPtNo create(const char* name, uint32_t size, void* memory = nullptr) {
    VosPtNo no = VOS_MEMPT_NONE;
    EXPECT_EQ(VOS_MemPtCreateEx(name, "DLM", nullptr, memory, size, &no), 0u) << lastText();
    return no;
  }
  static uint32_t used(VosPtNo no) { return m_pstPtCb[no].uvUsedSize; }
};

TEST_F(Blocks, TagAlignmentAndAccounting) {
  const uint32_t before = used(0);
  void* p = VOS_MemAlloc(0, 0, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tagBefore(p), 0xB000000Du);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % VOS_MEM_BLOCK_ALIGN, 0u);
  EXPECT_GT(used(0), before);
  EXPECT_EQ(VOS_MemTagCheck(p), 0u);
  const uint32_t usable = VOS_MemUsableSizeGet(0, p);
  EXPECT_GE(usable, 100u);
  std::memset(p, 0xA5, usable);  // the whole usable area belongs to the caller
  void* q = VOS_MemAlloc(0x1234ABCD, 0, 5000);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(tagBefore(q), vosMemTagMake(0, 0xABCD));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % VOS_MEM_BLOCK_ALIGN, 0u);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  EXPECT_EQ(VOS_MemFree(0, q), 0u);
  EXPECT_EQ(used(0), before);
}

TEST_F(Blocks, AllocationRefusals) {
  const uint32_t before = used(0);
  struct Case {
    VosPtNo no;
    uint32_t size;
    const char* text;
  } cases[] = {
      {0, 0, "[ZARVO-VOS_MemAlloc]:Invalid param ucPtNo(0) or uvSize(0)."},
      {8, 16, "[ZARVO-VOS_MemAlloc]:Invalid param ucPtNo(8) or uvSize(16)."},
      {0xFF, 16, "[ZARVO-VOS_MemAlloc]:Invalid param ucPtNo(255) or uvSize(16)."},
      {5, 16, "[ZARVO-VOS_MemAlloc]: MemPt(5) is not installed or PT may be damaged."},
      {0, VOS_MEM_MAX_REQUEST + 1, "[ZARVO-VOS_MemAlloc]: uvSize(4294967280) is too big."},
  };
  for (const Case& c : cases) {
    VOS_ErrorNoSet(0);
    EXPECT_EQ(VOS_MemAlloc(0, c.no, c.size), nullptr);
    EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
    EXPECT_EQ(lastText(), c.text);
  }
  EXPECT_EQ(VOS_MemAlloc_F(0, 5, 16, "f.c", 3), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAlloc_F]: MemPt(5) is not installed.");
  EXPECT_EQ(used(0), before);
}

TEST_F(Blocks, LargestRequestReachesTheAlgorithmAndEndsExhausted) {
  const VosPtCb& cb = m_pstPtCb[0];
  const uint32_t before = used(0);
  EXPECT_EQ(VOS_MemAlloc(0, 0, VOS_MEM_MAX_REQUEST), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_EXHAUSTED);
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                "[ZARVO-VOS_MemAlloc]:alloc size(4294967279) failed info.\r\nPtNo=0,PtName=SYSPT,PtTotalSize=%u,"
                "PtFreeSize=%u\r\nAppendSwitch=0,AppendNum=0,AppendedSize=0\r\nHandle=0,HandleName=null,"
                "AllocFile[Line]=null[0]",
                cb.uvTotalSize, cb.uvTotalSize - cb.uvUsedSize);
  EXPECT_EQ(lastText(), expected);
  EXPECT_EQ(used(0), before);
  EXPECT_EQ(VOS_MemAlloc_F(7, 0, 0xFFFFFFF0u, "where.c", 12), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAlloc_F]: uvSize(4294967280) is too big.");
}

TEST_F(Blocks, ExhaustionWithoutGrowthAndItsHooks) {
  const VosPtNo no = create("tiny", 32768);
  static std::vector<uint32_t> codes;
  static std::vector<uint32_t> failSizes;
  codes.clear();
  failSizes.clear();
  VOS_MemFailHookReg(reinterpret_cast<VosHookFunc>(+[](VosPtNo, const void*, uint32_t, uint32_t code) {
    codes.push_back(code);
  }));
  VOS_MemAllocFailHookReg(reinterpret_cast<VosHookFunc>(
      +[](VosPtNo, uint32_t, uint32_t size, const char*, uint32_t) { failSizes.push_back(size); }));
  const uint32_t before = used(no);
  EXPECT_EQ(VOS_MemAlloc_F(3, no, 40000, "grow.c", 77), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_EXHAUSTED);
  const std::string text = lastText();
  const std::string head =
      "[ZARVO-VOS_MemAlloc_F]:alloc size(40000) failed info.\r\nPtNo=" + std::to_string(no) + ",PtName=tiny,";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("AppendSwitch=0,AppendNum=0,AppendedSize=0\r\nHandle=3,HandleName=null,AllocFile[Line]=grow.c[77]"),
            std::string::npos)
      << text;
  EXPECT_EQ(codes, std::vector<uint32_t>{VOS_ERR_MEM_EXHAUSTED});
  EXPECT_EQ(failSizes, std::vector<uint32_t>{40000});
  EXPECT_EQ(used(no), before);
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 0u);
}

// The exhaustion report reaches the print hook with the partition unlocked: another
// thread can take the partition's lock while the hook runs.
VosPtNo g_watchedPt = VOS_MEMPT_NONE;
std::vector<bool> g_lockFreeDuringReport;
void reportWithLockProbe(uint32_t, uint16_t, uint16_t, const char*, uint32_t, const char*, ...) {
  bool taken = false;
  std::thread probe([&] {
    taken = OSAL_LockTryP(&m_pstPtCb[g_watchedPt].stLock) == 0;
    if (taken) OSAL_LockV(&m_pstPtCb[g_watchedPt].stLock);
  });
  probe.join();
  g_lockFreeDuringReport.push_back(taken);
}

TEST_F(Blocks, ExhaustionReportIsPrintedOutsideThePartitionLock) {
  g_watchedPt = create("probe", 32768);
  g_lockFreeDuringReport.clear();
  OSAL_PrintHookReg(&reportWithLockProbe);
  EXPECT_EQ(VOS_MemAlloc(0, g_watchedPt, 100000), nullptr);
  ASSERT_FALSE(g_lockFreeDuringReport.empty());
  EXPECT_TRUE(g_lockFreeDuringReport.back());
}

TEST_F(Blocks, GrowthAppendsOncePerCallAndGivesTheEmptiedPieceBack) {
  const VosPtNo no = create("grows", 32768);
  ASSERT_EQ(VOS_MemPtAutoFlexSetEx(no, 1, 0, nullptr, nullptr, nullptr), 0u);
  VosPtCb& cb = m_pstPtCb[no];
  const uint32_t total = cb.uvTotalSize;
  const uint32_t ptTotal = m_puvPtTotalSize[no];
  // Above half the creation size: the piece is the request rounded to 8 plus the overhead.
  for (uint32_t n : {40000u, 40001u, 65535u, 100003u}) {
    void* p = VOS_MemAlloc(0, no, n);
    ASSERT_NE(p, nullptr) << n << " " << lastText();
    EXPECT_EQ(cb.uiAppendNum, 1u);
    EXPECT_GT(m_puvPtTotalSize[no], ptTotal + n);
    EXPECT_LT(m_puvPtTotalSize[no], ptTotal + n + 512);
    EXPECT_EQ(tagBefore(p), vosMemTagMake(no, 0));
    EXPECT_EQ(VOS_MemFree(0, p), 0u);
    EXPECT_EQ(cb.uiAppendNum, 0u) << "no keep function: the emptied piece goes back at once";
    EXPECT_EQ(cb.uvTotalSize, total);
    EXPECT_EQ(m_puvPtTotalSize[no], ptTotal);
  }
  // With 128 pieces appended already there is no growth.
  const uint32_t appendedBefore = cb.uiAppendNum;
  cb.uiAppendNum = VOS_MEMPT_MAX_APPEND_NUM;
  EXPECT_EQ(VOS_MemAlloc(0, no, 40000), nullptr);
  EXPECT_NE(lastText().find("AppendSwitch=1,AppendNum=128,AppendedSize=0"), std::string::npos) << lastText();
  cb.uiAppendNum = appendedBefore;
}

TEST_F(Blocks, GrowthAppendsAtMostOncePerCall) {
  const VosPtNo no = create("once", 32768);
  // Pieces of 4096 bytes cannot hold a slice page: the grown partition still fails.
  ASSERT_EQ(VOS_MemPtAutoFlexSetEx(no, 1, 0, +[](VosPtNo) { return 4096u; }, nullptr, nullptr), 0u);
  void* all = VOS_MemAlloc(0, no, VOS_MaxUsableSizeGet(no));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(VOS_MemAlloc(9, no, 8), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_EXHAUSTED);
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 1u);
  const std::string text = lastText();
  EXPECT_NE(text.find("AppendSwitch=1,AppendNum=1,AppendedSize="), std::string::npos) << text;
  EXPECT_EQ(text.find("AppendedSize=0\r\n"), std::string::npos) << text;
  EXPECT_EQ(VOS_MemAlloc(9, no, 8), nullptr);
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 2u) << "each call grows once";
  EXPECT_EQ(VOS_MemFree(0, all), 0u);
}

TEST_F(Blocks, GrowthRefusedByTheLargestAppendGoesToTheErrorHook) {
  const VosPtNo no = create("capped", 32768);
  ASSERT_EQ(VOS_MemPtAutoFlexSetEx(no, 1, 0, nullptr, nullptr, +[](VosPtNo) { return 1000u; }), 0u);
  static std::vector<uint32_t> details;
  details.clear();
  OSAL_ErrorHookReg(+[](uint32_t, uint16_t detail, uint16_t module, const char* file, uint32_t, const void* record,
                        uint32_t length) {
    uint32_t code = 0;
    if (record != nullptr && length >= 4) std::memcpy(&code, record, sizeof code);
    details.push_back(code);
    EXPECT_EQ(module, 0x2118u);
    EXPECT_EQ(detail, 0x2737u);
    EXPECT_STREQ(file, "vos_mempt");
  });
  EXPECT_EQ(VOS_MemAlloc(0, no, 40000), nullptr);
  EXPECT_EQ(details, std::vector<uint32_t>{VOS_ERR_MEM_APPEND_REFUSED});
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 0u);
  EXPECT_NE(lastText().find("AppendSwitch=1,AppendNum=0,AppendedSize=0"), std::string::npos) << lastText();
}

TEST_F(Blocks, GrowthKeepsAPieceWhileTheKeepSizeAsksForIt) {
  const VosPtNo no = create("keeps", 32768);
  ASSERT_EQ(VOS_MemPtAutoFlexSetEx(no, 1, 0, nullptr, +[](VosPtNo) { return 0xFFFFFFFu; }, nullptr), 0u);
  void* p = VOS_MemAlloc(0, no, 50000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 1u);
  EXPECT_EQ(m_pstPtCb[no].uvUsedSize, 0u);
  void* again = VOS_MemAlloc(0, no, 50000);  // the kept piece serves without a new one
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(m_pstPtCb[no].uiAppendNum, 1u);
  EXPECT_EQ(VOS_MemFree(0, again), 0u);
}

TEST_F(Blocks, AnEmptiedPieceOfCallerMemoryIsReportedIdle) {
  const VosPtNo no = create("callers", 32768);
  std::vector<max_align_t> memory(100000 / sizeof(max_align_t));
  char* piece = reinterpret_cast<char*>(memory.data());
  ASSERT_EQ(VOS_MemPtAppend(no, piece, 100000), 0u);
  static std::vector<void*> idle;
  idle.clear();
  VOS_MemPieceIdleHookReg(reinterpret_cast<VosHookFunc>(+[](VosPtNo, void* start) { idle.push_back(start); }));
  void* p = VOS_MemAlloc(0, no, 60000);  // only the appended piece can hold it
  ASSERT_NE(p, nullptr);
  EXPECT_GE(static_cast<char*>(p), piece);
  EXPECT_LT(static_cast<char*>(p), piece + 100000);
  VosPtPiece* head = reinterpret_cast<VosPtPiece*>(reinterpret_cast<char*>(m_pstPtCb[no].stPieceList.next) -
                                                   offsetof(VosPtPiece, stNode));
  EXPECT_GT(head->uvUsedSize, 60000u);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  EXPECT_EQ(head->uvUsedSize, 0u);
  EXPECT_EQ(idle, std::vector<void*>{piece});
  EXPECT_EQ(VOS_MemPtShrink(no, piece), 1u);
}

TEST_F(Blocks, ReleaseRefusesForeignAddressesWithoutReadingThem) {
  void* block = VOS_MemAlloc(0, 0, 64);
  ASSERT_NE(block, nullptr);
  const uint32_t before = used(0);
  int onStack[8] = {};
  void* heap = std::malloc(64);
  GuardedPage page;
  ASSERT_NE(page.start(), nullptr);
  const void* foreign[] = {
      &onStack[4], heap, static_cast<char*>(block) + 16, static_cast<char*>(block) + 1, page.start(),
  };
  for (const void* a : foreign) {
    trelvio::test::printCaptureClear();
    EXPECT_EQ(VOS_MemFree(0, a), VOS_ERR_INVAL);
    EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemFree]: Inval Param pAddr(0x", 0), 0u) << lastText();
    EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_MemTagCheck(a), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_MemUsableSizeGet(0, a), 0xFFFFFFFFu);
    EXPECT_EQ(vosMemUsrSizeGet(0, a), 0xFFFFFFFFu);
    uint32_t count = 0;
    EXPECT_EQ(vosMemRefGet(a, &count, 0), VOS_ERR_INVAL);
  }
  EXPECT_EQ(VOS_MemFree(0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemFree]:The Param pAddr is null.");
  EXPECT_EQ(VOS_MemTagCheck(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_MemUsableSizeGet(0, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_MemUsableSizeGet(8, block), 0xFFFFFFFFu);
  EXPECT_EQ(used(0), before);
  std::free(heap);
  EXPECT_EQ(VOS_MemFree(0, block), 0u);
}

TEST_F(Blocks, ReleaseNamesTheAddressInItsText) {
  int onStack = 0;
  EXPECT_EQ(VOS_MemFree(0, &onStack), VOS_ERR_INVAL);
  const std::string text = lastText();
  EXPECT_EQ(text.rfind("[ZARVO-VOS_MemFree]: Inval Param pAddr(0x", 0), 0u) << text;
  EXPECT_EQ(VOS_MemFree_F(0, &onStack, "x.c", 1), VOS_ERR_INVAL);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemFree_F]: Inval Param pAddr(0x", 0), 0u);
}

TEST_F(Blocks, PartitionOnAMappedPageIsNeverReadBeforeItsStart) {
  GuardedPage page;
  ASSERT_NE(page.start(), nullptr);
  const VosPtNo no = create("mapped", static_cast<uint32_t>(page.size()), page.start());
  for (size_t offset : {0, 1, 4, 8, 16, 32, 48, 60}) {
    EXPECT_EQ(VOS_MemFree(0, page.start() + offset), VOS_ERR_INVAL) << offset;
    EXPECT_EQ(VOS_MemTagCheck(page.start() + offset), VOS_ERR_INVAL) << offset;
    EXPECT_EQ(VOS_MemRefInc(page.start() + offset), VOS_ERR_INVAL) << offset;
  }
  void* p = VOS_MemAlloc(0, no, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  EXPECT_EQ(VOS_MemPtDelete(no), 0u);
}

TEST_F(Blocks, ATagNamingAnotherPartitionIsRefused) {
  char* p = static_cast<char*>(VOS_MemAlloc(0, 0, 256));
  ASSERT_NE(p, nullptr);
  const uint32_t forged = vosMemTagMake(3, 0);
  std::memcpy(p + 60, &forged, sizeof forged);
  EXPECT_EQ(VOS_MemFree(0, p + 64), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_MemTagCheck(p + 64), VOS_ERR_INVAL);
  const uint32_t own = vosMemTagMake(0, 0);
  std::memcpy(p + 60, &own, sizeof own);
  EXPECT_EQ(VOS_MemTagCheck(p + 64), 0u) << "the tag test reads only the word";
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
}

TEST_F(Blocks, DoubleReleaseAndDamagedBlock) {
  void* keep = VOS_MemAlloc(0, 0, 24);  // keeps the slice page alive
  void* p = VOS_MemAlloc(0, 0, 24);
  ASSERT_NE(p, nullptr);
  static std::vector<uint32_t> codes;
  codes.clear();
  VOS_MemFailHookReg(reinterpret_cast<VosHookFunc>(+[](VosPtNo, const void*, uint32_t, uint32_t code) {
    codes.push_back(code);
  }));
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  const VosPtCb& cb = m_pstPtCb[0];
  const uint32_t before = used(0);
  EXPECT_EQ(VOS_MemFree(0, p), VOS_ERR_MEM_REFREE);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_REFREE_NOTICE);
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                ") repeatly free memory.\r\n                      Pt SYSPT has totalsize %u, freesize %u\r\n       "
                "               handle = 0, Handle Name = null, Ptno = 0,Refree File[line] = null[0]",
                cb.uvTotalSize, cb.uvTotalSize - cb.uvUsedSize);
  std::string text = lastText();
  EXPECT_EQ(text.rfind("[ZARVO-VOS_MemFree]:pAddress(0x", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.find(") repeatly")), expected);
  EXPECT_EQ(VOS_MemFree_F(0, p, "a.c", 9), VOS_ERR_MEM_REFREE);
  EXPECT_NE(lastText().find("handle = 0, Handle Name = null, Ptno = 0,\r\n                      Last free File[line] = "),
            std::string::npos)
      << lastText();
  EXPECT_NE(lastText().find("], Refree File[line] = null[0]"), std::string::npos);
  EXPECT_EQ(used(0), before);
  // A block whose algorithm head was overwritten is refused as damaged.
  char* q = static_cast<char*>(VOS_MemAlloc(0, 0, 24));
  ASSERT_NE(q, nullptr);
  const uint32_t junk = 0x12345678;
  std::memcpy(q - VOS_MEM_TAG_OVERHEAD - DLM_TAG_SIZE, &junk, sizeof junk);
  EXPECT_EQ(VOS_MemFree(0, q), VOS_ERR_MEM_DAMAGED);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEM_DAMAGED);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemFree]: memory free pAddress(0x", 0), 0u) << lastText();
  EXPECT_NE(lastText().find("Ptno = 0,Free File[line] = null[0]"), std::string::npos);
  EXPECT_EQ(codes, (std::vector<uint32_t>{VOS_ERR_MEM_REFREE_NOTICE, VOS_ERR_MEM_REFREE_NOTICE, VOS_ERR_MEM_DAMAGED}));
  EXPECT_EQ(VOS_MemFree(0, keep), 0u);
}

TEST_F(Blocks, ReferenceCounts) {
  void* p = VOS_MemAlloc(0, 0, 40);
  ASSERT_NE(p, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(VOS_MemRefGet(p, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(VOS_MemRefInc(p), 0u);
  const uint32_t before = used(0);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
  EXPECT_EQ(used(0), before) << "a raised count only drops one reference";
  EXPECT_EQ(VOS_MemRefGet(p, &count), 0u);
  EXPECT_EQ(count, 1u);
  for (int i = 0; i < 254; ++i) ASSERT_EQ(VOS_MemRefInc(p), 0u) << i;
  EXPECT_EQ(VOS_MemRefGet(p, &count), 0u);
  EXPECT_EQ(count, 255u);
  EXPECT_EQ(VOS_MemRefInc(p), VOS_ERR_MEM_REF_OVERLOAD);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemRefInc]:The slice reference overload.");
  for (int i = 0; i < 255; ++i) ASSERT_EQ(VOS_MemFree(0, p), 0u) << i;
  EXPECT_LT(used(0), before);
  EXPECT_EQ(VOS_MemRefGet(nullptr, &count), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_MemRefInc(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemRefInc]: Invalid address(", 0), 0u);
  int onStack = 0;
  EXPECT_EQ(VOS_MemRefInc(&onStack), VOS_ERR_INVAL);
  EXPECT_EQ(lastText().find("is damaged."), lastText().size() - 11);
  // A freed block beside a live one of its page reads count 0.
  void* live = VOS_MemAlloc(0, 0, 40);
  void* gone = VOS_MemAlloc(0, 0, 40);
  ASSERT_EQ(VOS_MemFree(0, gone), 0u);
  EXPECT_EQ(VOS_MemRefInc(gone), VOS_ERR_MEM_REF_ZERO);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemRefInc]:The slice reference is zero.");
  EXPECT_EQ(VOS_MemFree(0, live), 0u);
}

TEST_F(Blocks, AlignedBlocks) {
  EXPECT_EQ(VOS_MemAllocAlignN(0, 0, 64, 4), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAllocAlignN]:The Param ulAlignByte(4) is not correct! ");
  EXPECT_EQ(VOS_MemAllocAlignN_F(0, 0, 64, 256, "f", 1), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAllocAlignN_F]:The Param ulAlignByte(256) is not correct! ");
  EXPECT_EQ(VOS_MemAllocAlignN(0, 0, 0, 32), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAllocAlignN]:malloc 0 byte memory!");
  EXPECT_EQ(VOS_MemAllocAlignN(0, 0, 0xFFFFFFF0u, 32), nullptr);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemAllocAlignN]:The Param ulSize(4294967280) is too big!");
  const uint32_t before = used(0);
  for (uint32_t alignment : {8u, 16u, 32u, 64u, 128u}) {
    for (int round = 0; round < 8; ++round) {
      char* p = static_cast<char*>(VOS_MemAllocAlignN(0, 0, 100, alignment));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      const uint32_t word = tagBefore(p);
      if (vosMemTagValid(word)) {
        EXPECT_EQ(word, 0xB000000Du);
      } else {
        ASSERT_TRUE(vosMemAlignHeadValid(word)) << std::hex << word;
        const uint32_t shift = (word >> 12) & 0xFF;
        EXPECT_EQ(tagBefore(p - shift), 0xB000000Du);
        EXPECT_EQ(VOS_MemUsableSizeGet(0, p) + shift, VOS_MemUsableSizeGet(0, p - shift));
      }
      EXPECT_GE(VOS_MemUsableSizeGet(0, p), 100u);
      std::memset(p, 0x5A, 100);
      EXPECT_EQ(VOS_MemFree(0, p), 0u);
      EXPECT_EQ(used(0), before) << "the aligned address releases the whole block";
    }
  }
}

TEST_F(Blocks, SizeQueries) {
  uint32_t slice = 0;
  EXPECT_EQ(VOS_MemSliceByTypeGet(0, DLM_CLASS_NUM, &slice), 0u);
  EXPECT_EQ(VOS_MemSliceByTypeGet(0, 0, &slice), 0u);
  EXPECT_EQ(slice, 16u);
  EXPECT_EQ(VOS_MemSliceByTypeGet(0, DLM_CLASS_NUM + 1, &slice), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemSliceByTypeGet]:the param ulType(87) is larger than MaxType(86).");
  EXPECT_EQ(VOS_MemSliceByTypeGet(0, 1, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemSliceByTypeGet]: The parameters(puiSliceSize) is NULL!");
  EXPECT_EQ(VOS_MemSliceByTypeGet(8, 1, &slice), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemSliceByTypeGet]: Invalid PtNo(8).");
  EXPECT_EQ(VOS_MemSliceByTypeGet(6, 1, &slice), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemSliceByTypeGet]:MemPt(6) is not installed.");

  EXPECT_EQ(vosMemSizeUsrToTotal(0, 100), 100 + VOS_MEM_TAG_OVERHEAD + DLM_TAG_SIZE);
  EXPECT_EQ(vosMemSizeUsrToTotal(6, 100), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-vosMemSizeUsrToTotal]:MemPt(6) is not installed.");
  trelvio::test::printCaptureClear();
  EXPECT_EQ(VOS_MaxUsableSizeGet(6), 0u);
  EXPECT_TRUE(trelvio::test::printCaptureTexts().empty());
  const uint32_t largest = VOS_MaxUsableSizeGet(0);
  EXPECT_GT(largest, VOS_MEMPT_SYS_SIZE / 2);
  void* big = VOS_MemAlloc(0, 0, largest);
  ASSERT_NE(big, nullptr) << "the largest usable size can be allocated";
  EXPECT_EQ(VOS_MemFree(0, big), 0u);

  void* p = VOS_MemAlloc(0, 0, 5000);
  ASSERT_NE(p, nullptr);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(vosMemTypeAndSizeByAddrGet(p, &type, &size, 0), 0u);
  EXPECT_EQ(type, DLM_CLASS_NUM);
  EXPECT_GE(size, 5000u);
  EXPECT_EQ(vosMemUsrSizeGet(0, p), VOS_MemUsableSizeGet(0, p) + VOS_MEM_TAG_OVERHEAD);
  int onStack = 0;
  EXPECT_EQ(vosMemTypeAndSizeByAddrGet(&onStack, &type, &size, 0), VOS_ERR_INVAL);
  EXPECT_EQ(lastText().rfind("[ZARVO-vosMemTypeAndSizeByAddrGet]:VOS_MemPtFind(0x", 0), 0u);
  EXPECT_EQ(vosMemTypeAndSizeByAddrGet(nullptr, &type, &size, 0), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-vosMemTypeAndSizeByAddrGet]: The parameters(pTempAddr) is NULL!");
  EXPECT_EQ(VOS_MemFree(0, p), 0u);

  VosMemDbgInfo info{1, 1};
  EXPECT_EQ(VOS_MemDbgCBInfoGet(&info), 0u);
  void* raw = vosMemAllocNoDbgInfo(100);
  ASSERT_NE(raw, nullptr);
  VosMemDbgInfo after{};
  EXPECT_EQ(VOS_MemDbgCBInfoGet(&after), 0u);
  EXPECT_EQ(after.uiNum, info.uiNum + 1);
  EXPECT_GE(after.uiBytes, info.uiBytes + 100);
  vosMemFreeNoDbgInfo(raw);
  EXPECT_EQ(VOS_MemDbgCBInfoGet(&after), 0u);
  EXPECT_EQ(after.uiNum, info.uiNum);
  EXPECT_EQ(after.uiBytes, info.uiBytes);
  EXPECT_EQ(VOS_MemDbgCBInfoGet(nullptr), VOS_ERR_INVAL);
}

TEST_F(Blocks, Reallocation) {
  const VosPtNo other = create("other", 1 << 20);
  auto fill = [](void* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(i * 7 + 1);
  };
  auto same = [](const void* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(i * 7 + 1)) return false;
    }
    return true;
  };
  const uint32_t before0 = used(0);
  // Smaller: the new size is copied; larger: the old usable size; into the caller's partition.
  void* p = VOS_MemAlloc(0, 0, 3000);
  ASSERT_NE(p, nullptr);
  const uint32_t usable = VOS_MemUsableSizeGet(0, p);
  fill(p, usable);
  void* smaller = VOS_MemReAlloc(0, 0, p, 100);
  ASSERT_NE(smaller, nullptr);
  EXPECT_TRUE(same(smaller, 100));
  fill(smaller, VOS_MemUsableSizeGet(0, smaller));
  const uint32_t smallUsable = VOS_MemUsableSizeGet(0, smaller);
  void* larger = VOS_MemReAlloc(0, other, smaller, 9000);
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(vosMemTagPtNo(tagBefore(larger)), other);
  EXPECT_TRUE(same(larger, smallUsable));
  EXPECT_EQ(used(0), before0) << "the old block is released";
  // An aligned block is copied from its aligned address and released whole.
  char* aligned = static_cast<char*>(VOS_MemAllocAlignN(0, 0, 200, 128));
  ASSERT_NE(aligned, nullptr);
  fill(aligned, 200);
  void* moved = VOS_MemReAlloc(0, 0, aligned, 200);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(same(moved, 200));
  // Size 0 releases; a null old address allocates; a foreign one is refused.
  EXPECT_EQ(VOS_MemReAlloc(0, 0, moved, 0), nullptr);
  EXPECT_EQ(used(0), before0);
  void* fresh = VOS_MemReAlloc(0, 0, nullptr, 64);
  ASSERT_NE(fresh, nullptr);
  int onStack = 0;
  EXPECT_EQ(VOS_MemReAlloc(0, 0, &onStack, 64), nullptr);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemReAlloc]:pOldMemPtr(0x", 0), 0u);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  // A failed allocation keeps the old block.
  EXPECT_EQ(VOS_MemReAlloc_F(0, 0, fresh, 0xFFFFFFF8u, "r.c", 5), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_NOMEM);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemReAlloc_F]:MemPtNo(0), call VOS_MemAlloc fail! ");
  EXPECT_EQ(VOS_MemTagCheck(fresh), 0u);
  EXPECT_EQ(VOS_MemFree(0, fresh), 0u);
  EXPECT_EQ(VOS_MemFree(0, larger), 0u);
  EXPECT_EQ(used(0), before0);
  EXPECT_EQ(used(other), 0u);
}

}  // namespace
