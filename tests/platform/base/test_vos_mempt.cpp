// Partitions over DLM: the system partition, creation, append, give-back, deletion, the
// growth settings, the look-ups and the notices with the locks they run under.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_mempt.h"
#include "print_capture.h"
#include "vos_print.h"

namespace {


// Memory the test owns, at a 16-byte boundary.
struct Owned {
  explicit Owned(size_t size) : storage(size / 16 + 1) {}
  char* at(size_t offset = 0) { return reinterpret_cast<char*>(storage.data()) + offset; }
  std::vector<max_align_t> storage;
};

class Partitions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(vosMemPtInit(), 0u); }
  void SetUp() override {
    trelvio::test::printCaptureStart();
  }
  void TearDown() override { vosHookTableReset(); }
  static std::string lastText() { return trelvio::test::printCaptureLast(); }
  static VosPtNo create(const char* name, uint32_t size, void* memory = nullptr) {
    VosPtNo no = 0x77;
    EXPECT_EQ(VOS_MemPtCreateEx(name, "DLM", nullptr, memory, size, &no), 0u) << lastText();
    return no;
  }
};

TEST_F(Partitions, SystemPartitionAndASecondStart) {
  VosPtNo no = 0x77;
  ASSERT_EQ(VOS_MemPtNoGet("SYSPT", &no), 0u);
  EXPECT_EQ(no, 0u);
  EXPECT_EQ(m_ucSysPtNo.load(), 0u);
  EXPECT_EQ(VOS_MemPtTotalSizeGet(0), VOS_MEMPT_SYS_SIZE);
  EXPECT_STREQ(m_pstPtCb[0].szAlgoName, "DLM");
  EXPECT_EQ(m_pstPtCb[0].uiFlag, 0u);
  uint32_t types = 0;
  ASSERT_EQ(VOS_MemPtTypeNumGet(0, &types), 0u);
  EXPECT_EQ(types, 86u);
  const uint32_t free0 = VOS_MemPtFreeSizeGet(0);
  EXPECT_GT(free0, VOS_MEMPT_SYS_SIZE - 8192u);
  EXPECT_EQ(vosMemPtInit(), VOS_ERR_MEMPT_NAME_EXISTS);  // and its 32 MB go back to the heap
  EXPECT_EQ(VOS_MemPtFreeSizeGet(0), free0);
  char name[VOS_MEMPT_NAME_LEN];
  ASSERT_EQ(VOS_MemPtNameGetByPtNo(0, name), 0u);
  EXPECT_STREQ(name, "SYSPT");
}

TEST_F(Partitions, CreationRefusals) {
  VosPtNo no = 0x77;
  EXPECT_EQ(VOS_MemPtCreateEx("small", "DLM", nullptr, nullptr, 32767, &no), VOS_ERR_MEMPT_SIZE);
  EXPECT_EQ(no, 0x77);  // untouched
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtCreateEx]:pszPtName(small), Inval Param uvSize(32767) < 32k.");
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEMPT_SIZE);
  const VosPtNo ok = create("smallest", 32768);
  EXPECT_EQ(ok, 1u);
  // Equal in the first 15 characters is the same name; the heap memory goes back.
  ASSERT_EQ(VOS_MemPtDelete(ok), 0u);
  const VosPtNo longName = create("fifteen.chars.AAAA", 40000);
  EXPECT_EQ(VOS_MemPtCreateEx("fifteen.chars.ABBB", "DLM", nullptr, nullptr, 40000, &no), VOS_ERR_MEMPT_NAME_EXISTS);
  EXPECT_EQ(no, VOS_MEMPT_NONE);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtCreateEx]: Partition(fifteen.chars.ABBB) already exists.");
  EXPECT_EQ(VOS_MemPtCreateEx("other", "NOALGO", nullptr, nullptr, 40000, &no), VOS_ERR_MEMPT_NO_ALGO);
  EXPECT_EQ(VOS_MemPtCreateEx(nullptr, "DLM", nullptr, nullptr, 40000, &no), VOS_ERR_MEMPT_PARAM);
  EXPECT_EQ(VOS_MemPtCreateEx("x", "DLM", nullptr, nullptr, 40000, nullptr), VOS_ERR_MEMPT_PARAM);
  // An algorithm that formats nothing: the heap memory goes back, the table stays.
  VosMemAlgo noFormat = g_dlmAlgoTable;
  noFormat.pfnFormat = [](void*, uint32_t, const void*) -> void* { return nullptr; };
  ASSERT_EQ(VOS_MemAlgoReg("NOFORMAT", &noFormat), 0u);
  EXPECT_EQ(VOS_MemPtCreateEx("fmt", "NOFORMAT", nullptr, nullptr, 40000, &no), VOS_ERR_MEMPT_FORMAT);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemPtCreateEx]: Format fail (pfnFormat=0x", 0), 0u);
  EXPECT_EQ(VOS_MemPtIsInstalled(1), 1u);  // longName's slot, and nothing else new
  EXPECT_EQ(VOS_MemPtIsInstalled(2), 0u);
  ASSERT_EQ(VOS_MemPtDelete(longName), 0u);
}

TEST_F(Partitions, NinthPartitionAndOverlap) {
  std::vector<VosPtNo> made;
  for (int i = 1; i < 8; ++i) made.push_back(create(("pt" + std::to_string(i)).c_str(), 32768));
  VosPtNo no = 0;
  EXPECT_EQ(VOS_MemPtCreateEx("ninth", "DLM", nullptr, nullptr, 32768, &no), VOS_ERR_MEMPT_NO_FREE_CB);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtCreateEx]: No free PtCB m_ucMaxPtNum(8).");
  for (VosPtNo n : made) ASSERT_EQ(VOS_MemPtDelete(n), 0u);

  Owned memory(200000);
  const VosPtNo first = create("caller.a", 100000, memory.at());
  EXPECT_EQ(VOS_MemPtCreateEx("caller.b", "DLM", nullptr, memory.at(99984), 50000, &no), VOS_ERR_MEMPT_OVERLAP);
  EXPECT_EQ(VOS_MemPtAppend(first, memory.at(50000), 8192), VOS_ERR_MEMPT_OVERLAP);
  const VosPtNo second = create("caller.b", 50000, memory.at(100000));
  ASSERT_EQ(VOS_MemPtDelete(second), 0u);
  ASSERT_EQ(VOS_MemPtDelete(first), 0u);
}

TEST_F(Partitions, AppendShrinkAndTheirLimits) {
  const VosPtNo no = create("appends", 65536);
  EXPECT_EQ(VOS_MemPtAppend(no, nullptr, 4095), VOS_ERR_MEMPT_PIECE_SMALL);
  EXPECT_EQ(VOS_MemPtAppend(8, nullptr, 8192), VOS_ERR_MEMPT_PARAM);
  EXPECT_EQ(VOS_MemPtAppend(0xFF, nullptr, 8192), VOS_ERR_MEMPT_PARAM);
  EXPECT_EQ(VOS_MemPtAppend(7, nullptr, 8192), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtAppend]:MemPt(7) is not installed.");
  Owned caller(8192);
  ASSERT_EQ(VOS_MemPtAppend(no, caller.at(), 8192), 0u);
  EXPECT_EQ(m_pstPtCb[no].uiFlag, VOS_MEMPT_FLAG_APPENDED);
  EXPECT_EQ(VOS_MemPtTotalSizeGet(no), 65536u + 8192u);
  for (uint32_t i = 1; i < VOS_MEMPT_MAX_APPEND_NUM; ++i) ASSERT_EQ(VOS_MemPtAppend(no, nullptr, 4096), 0u) << i;
  EXPECT_EQ(VOS_MemPtAppend(no, nullptr, 4096), VOS_ERR_MEMPT_APPEND_FULL);
  EXPECT_EQ(lastText(),
            "[ZARVO-VOS_MemPtAppend]:the current used append num in MemPtNo(" + std::to_string(no) +
                ") is 128, it has exceed the max mem append num(128)");
  // Heap pieces are not given back; an idle caller piece is.
  void* heapPiece = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(VOS_MemPtPieceStartAddrGet(no, reinterpret_cast<char*>(m_pstPtCb[no].stPieceList.next), &heapPiece, &size), 0u);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(VOS_MemPtShrink(no, heapPiece), 0u);
  const uint32_t total = VOS_MemPtTotalSizeGet(no);
  EXPECT_EQ(VOS_MemPtShrink(no, caller.at()), 1u);
  EXPECT_EQ(VOS_MemPtTotalSizeGet(no), total - 8192u);
  EXPECT_EQ(VOS_MemPtShrink(no, caller.at()), 0u);
  EXPECT_EQ(VOS_MemPtShrink(no, nullptr), 0u);
  EXPECT_EQ(VOS_MemPtShrink(0xFF, caller.at()), 0u);
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);  // the heap pieces go back to the heap
}

TEST_F(Partitions, ShrinkRefusesAPieceInUse) {
  const VosPtNo no = create("busy.piece", 32768);
  Owned caller(65536);
  ASSERT_EQ(VOS_MemPtAppend(no, caller.at(), 65536), 0u);
  VosPtCb* cb = &m_pstPtCb[no];
  uint32_t size = 40000;
  void* block = cb->stAlgoFunc.pfnAlloc(cb->pAlgoInst, &size);  // only the piece can hold it
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(VOS_MemPtShrink(no, caller.at()), 0u);
  ASSERT_EQ(cb->stAlgoFunc.pfnFree(cb->pAlgoInst, block, &size), 0u);
  EXPECT_EQ(VOS_MemPtShrink(no, caller.at()), 1u);
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);
}

TEST_F(Partitions, DeletionRefusals) {
  EXPECT_EQ(VOS_MemPtDelete(0), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtDelete]:Can't delete the system memory partition(0), inval param ucPtNo(0).");
  EXPECT_EQ(VOS_MemPtDelete(8), 22u);
  EXPECT_EQ(VOS_MemPtDelete(0xFF), 22u);
  EXPECT_EQ(VOS_MemPtDelete(6), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtDelete]:ucPtNo(6) is not installed.");
  const VosPtNo no = create("in.use", 32768);
  m_pstPtCb[no].uvUsedSize = 16;  // as the block side counts an allocated block
  EXPECT_EQ(VOS_MemPtDelete(no), VOS_ERR_MEMPT_USED);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtDelete]:ucPtNo(" + std::to_string(no) + ") have 16 Bytes used memory.");
  EXPECT_EQ(VOS_MemPtIsInstalled(no), 1u);
  m_pstPtCb[no].uvUsedSize = 0;
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);
  EXPECT_EQ(VOS_MemPtIsInstalled(no), 0u);
}

TEST_F(Partitions, LookupsByAddressNameAndNumber) {
  Owned memory(65536);
  const VosPtNo no = create("lookups", 65536, memory.at(8));
  VosPtNo found = 0x77;
  ASSERT_EQ(VOS_MemPtFind(memory.at(10), &found, VOS_MEMPT_NONE), 0u);  // inside the piece head
  EXPECT_EQ(found, no);
  ASSERT_EQ(VOS_MemPtFind(memory.at(100), &found, no), 0u);  // the caller holds its lock
  int outside = 0;
  EXPECT_EQ(VOS_MemPtFind(&outside, &found, VOS_MEMPT_NONE), 22u);
  EXPECT_EQ(VOS_MemAddrInZarvoRangeIs(memory.at(60000)), 1u);
  EXPECT_EQ(VOS_MemAddrInZarvoRangeIs(&outside), 0u);
  uint32_t len = 0;
  EXPECT_EQ(VOS_MemInZARVORange(memory.at(500), memory.at(500), &len), 1u);
  EXPECT_EQ(VOS_MemInZARVORange(memory.at(60000), memory.at(70000), &len), 0u);
  EXPECT_EQ(len, 65536u + 8u - 60000u);
  EXPECT_EQ(VOS_MemInZARVORange(memory.at(600), memory.at(500), &len), 0u);
  EXPECT_EQ(lastText().rfind("[ZARVO-VOS_MemInZARVORange]: begin address(0x", 0), 0u);
  void* start = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(VOS_MemPtPieceStartAddrGet(no, memory.at(300), &start, &size), 0u);
  EXPECT_EQ(start, memory.at(8));
  EXPECT_EQ(size, 65536u);
  EXPECT_EQ(vosMemPtAddrInPt(memory.at(300), no), 0u);
  EXPECT_EQ(vosMemPtAddrInPt(&outside, no), 22u);
  EXPECT_EQ(VOS_MemPtNoGet("nobody", &found), 0xFFFFFFFFu);
  EXPECT_EQ(found, VOS_MEMPT_NONE);
  trelvio::test::printCaptureClear();
  EXPECT_EQ(vosMemPtIsInstalled(0xFF), 0u);
  EXPECT_TRUE(trelvio::test::printCaptureTexts().empty());
  EXPECT_EQ(vosMemPtIsInstalled(8), 0u);
  EXPECT_EQ(lastText(), "[ZARVO-vosMemPtIsInstalled]:m_ucMaxPtNum(8), Inval Param ucPtNo(8).");
  // The two size queries share their opening; each still reports in its own name and text.
  struct SizeQueryCase {
    uint32_t (*query)(VosPtNo);
    VosPtNo no;
    const char* text;
  } sizeCases[] = {
      {&VOS_MemPtFreeSizeGet, 9, "[ZARVO-VOS_MemPtFreeSizeGet]:The Param ucPtNo(9) >= MaxPtNo(8)."},
      {&VOS_MemPtFreeSizeGet, 5, "[ZARVO-VOS_MemPtFreeSizeGet]:MemPtNo(5) is not created!"},
      {&VOS_MemPtTotalSizeGet, 9, "[ZARVO-VOS_MemPtTotalSizeGet]:The Param ucPtNo(9) >= MaxPtNo(8)."},
      {&VOS_MemPtTotalSizeGet, 5, "[ZARVO-VOS_MemPtTotalSizeGet]:MemPtNo(5) is not created."},
  };
  for (const SizeQueryCase& c : sizeCases) {
    EXPECT_EQ(c.query(c.no), 0xFFFFFFFFu) << c.text;
    EXPECT_EQ(lastText(), c.text);
  }
  char name[VOS_MEMPT_NAME_LEN];
  EXPECT_EQ(VOS_MemPtNameGetByPtNo(5, name), 22u);
  EXPECT_EQ(VOS_MemPtNameGetByPtNo(8, name), 22u);
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);
}

TEST_F(Partitions, GrowthSettings) {
  const VosPtNo no = create("growth", 32768);
  auto sizeFn = [](VosPtNo) -> uint32_t { return 4096; };
  EXPECT_EQ(VOS_MemPtAutoFlexSetEx(no, 1, 2, sizeFn, sizeFn, sizeFn), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtAutoFlexSetEx]:Inval Param enPosition(2).");
  ASSERT_EQ(VOS_MemPtAutoFlexSet(no, 1, 1, sizeFn, nullptr), 0u);
  EXPECT_EQ(m_pstPtCb[no].uiFlag, VOS_MEMPT_FLAG_AUTOFLEX);
  EXPECT_EQ(m_pstPtCb[no].enPosition, 0u);  // the position switch is off
  EXPECT_EQ(m_pstPtCb[no].pfnGetMaxAppendSize, m_pstPtCb[no].pfnGetAppendSize);
  ASSERT_EQ(VOS_MemPtAppend(no, nullptr, 4096), 0u);
  ASSERT_EQ(VOS_MemPtAutoFlexSetEx(no, 0, 7, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(m_pstPtCb[no].uiFlag, VOS_MEMPT_FLAG_APPENDED);
  EXPECT_EQ(VOS_MemPtAutoFlexSetEx(6, 1, 0, nullptr, nullptr, nullptr), 22u);
  VOS_MemPtAutoFlexPosSet(1);
  EXPECT_EQ(m_pstPtCb[no].enPosition, 0u);
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);
}

std::vector<std::string> g_notices;
VosPtNo g_watched = 0;
bool busyElsewhere(OsalLock* lock) {
  bool busy = false;
  std::thread other([&] {
    busy = OSAL_LockTryP(lock) != 0;
    if (!busy) OSAL_LockV(lock);
  });
  other.join();
  return busy;
}
void sizeNotice(VosPtNo no, uint32_t kind, uint32_t size) {
  g_notices.push_back("size " + std::to_string(no) + " " + std::to_string(kind) + " " + std::to_string(size) +
                      (busyElsewhere(&m_pstPtCb[g_watched].stLock) ? " pt-locked" : ""));
}
void createdNotice(VosPtNo no) { g_notices.push_back("created " + std::to_string(no)); }
void deleteStartNotice(VosPtNo no) {
  g_notices.push_back("delete-start " + std::to_string(no) + (busyElsewhere(&m_pstPtCb[no].stLock) ? " pt-locked" : ""));
}
void deletedNotice(VosPtNo no) {
  g_notices.push_back("deleted " + std::to_string(no) + (busyElsewhere(&m_stPtTblLock) ? " table-locked" : ""));
}

TEST_F(Partitions, NoticesInOrderWithTheirLocks) {
  vosHookStore(VOS_HOOK_MEMPT_SIZE_NOTICE, &sizeNotice);
  vosHookStore(VOS_HOOK_MEMPT_CREATED, &createdNotice);
  vosHookStore(VOS_HOOK_MEMPT_DELETE_START, &deleteStartNotice);
  vosHookStore(VOS_HOOK_MEMPT_DELETED, &deletedNotice);
  g_notices.clear();
  g_watched = 0;
  const VosPtNo no = create("noticed", 32768);
  g_watched = no;
  ASSERT_EQ(VOS_MemPtAppend(no, nullptr, 4096), 0u);
  ASSERT_EQ(VOS_MemPtDelete(no), 0u);
  const std::string n = std::to_string(no);
  EXPECT_EQ(g_notices, (std::vector<std::string>{"size " + n + " 1 0", "created " + n, "size " + n + " 0 4096",
                                                 "delete-start " + n + " pt-locked", "size " + n + " 2 0",
                                                 "deleted " + n + " table-locked"}));
}

TEST_F(Partitions, SystemMallocAndHeapPieces) {
  EXPECT_EQ(MEMPT_SysMalloc(0, nullptr), nullptr);
  uint32_t size = 0;
  EXPECT_EQ(MEMPT_SysMalloc(0, &size), nullptr);
  size = 0xFFFFFFFC;
  VOS_ErrorNoSet(0);
  EXPECT_EQ(MEMPT_SysMalloc(0, &size), nullptr);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  size = 100;
  auto* p = static_cast<char*>(MEMPT_SysMalloc(0, &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  uint32_t head = 0;
  std::memcpy(&head, p - 4, 4);
  EXPECT_EQ(head, VOS_MEMPT_SYSMALLOC_TAG);
  std::free(p - VOS_MEMPT_SYSMALLOC_HEAD);
  void* piece = reinterpret_cast<void*>(1);
  uint8_t source = 9;
  EXPECT_EQ(vosMemPtAlloc(0, &piece, &source), VOS_ERR_MEMPT_PARAM);
  EXPECT_EQ(piece, reinterpret_cast<void*>(1));
  ASSERT_EQ(vosMemPtAlloc(64, &piece, &source), 0u);
  EXPECT_EQ(source, VOS_MEMPT_SRC_HEAP);
  vosMemPtFree(piece, 64, source);
  EXPECT_EQ(VOS_MemPieceIdleHookReg(nullptr), 0u);
  EXPECT_EQ(VOS_MemFailHookReg(nullptr), 0u);
}

}  // namespace
