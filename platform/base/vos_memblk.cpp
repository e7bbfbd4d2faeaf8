// Tagged blocks: allocation with automatic growth and the exhaustion report, release with
// the give-back of emptied heap pieces, and the look-up that finds a block's partition
// before any word in front of a caller's address is read.
#include "vos_memblk.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_print.h"
#include "xkr_mem_testing.h"

// Hands out and takes back memory blocks from numbered partitions, each served by an allocation
// algorithm reached through the function table in its control block. An allocation locks the
// partition, asks the algorithm, and writes a tag just before the address the caller gets; a miss
// may grow the partition by a heap piece and ask once more. A release starts from the bare
// address: the look-up finds the partition, checks the tag and returns with that partition locked,
// and the release unlocks it. Sizes, piece lists and live counts change under the partition's
// lock. Untagged blocks for debug records take a separate path through the system partition.
std::atomic<uint32_t> g_vosMemDbgNum{0};
// Sums the sizes the algorithm reported, not those requested, so that the release can subtract the
// same kind of figure.
std::atomic<uint32_t> g_vosMemDbgBytes{0};

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_MEMPT;
constexpr uint32_t kReportMax = VOS_MEMPT_SNAPSHOT_SIZE;

// Bytes a heap piece grown for a request needs beyond the request rounded to 8: the piece
// head at its 16-byte boundary and the area's rounding to 4, the algorithm's piece
// bookkeeping, the algorithm's block head with its roundings, and the tag overhead.
constexpr uint32_t kGrowthOverhead =
    ((VOS_MEMPT_PIECE_ALIGN - 1) + VOS_MEMPT_PIECE_HEAD + 3 + DLM_PIECE_OVERHEAD + 3 + DLM_TAG_SIZE +
     MSPACE_CHUNK_OVERHEAD + (MSPACE_ALIGN - 1) + VOS_MEM_TAG_OVERHEAD + 7) &
    ~7u;
// A request of n bytes fits a piece of n rounded to 8 plus the overhead: the chunk the
// algorithm cuts for it is no larger than what the piece's segment leaves free.
constexpr bool growthPieceHolds(uint64_t n) {
  // Repeats the size sum of vosMemAutoAppend in 64 bits, so that requests near the 32-bit limit do
  // not wrap during the check. The two must be changed together.
  const uint64_t piece = ((n + 7) & ~uint64_t(7)) + kGrowthOverhead;
  // Assumes the worst start address, where aligning the piece head costs VOS_MEMPT_PIECE_ALIGN - 1
  // bytes.
  const uint64_t area = (piece - (VOS_MEMPT_PIECE_ALIGN - 1) - VOS_MEMPT_PIECE_HEAD) & ~uint64_t(3);
  const uint64_t freeChunk = area - DLM_PIECE_OVERHEAD;
  const uint64_t dlmSize = ((n + VOS_MEM_TAG_OVERHEAD + 3) & ~uint64_t(3)) + DLM_TAG_SIZE;
  const uint64_t chunk = (dlmSize + MSPACE_CHUNK_OVERHEAD + MSPACE_ALIGN - 1) & ~uint64_t(MSPACE_ALIGN - 1);
  return chunk <= freeChunk;
}
// The samples include sizes that are no multiple of 8, to exercise the roundings. A changed
// constant that makes the overhead too small for one of them stops the build.
static_assert(growthPieceHolds(DLM_LARGEST_SLICE + 1) && growthPieceHolds(4097) && growthPieceHolds(65535) &&
                  growthPieceHolds(1u << 20) && growthPieceHolds(0xFFFF0001u),
              "a grown piece holds the request it is grown for");

// Test seam: live tagged blocks per partition, written under the partition's lock (so a
// plain store suffices) and summed by the reader; allocations left before injected failure.
std::atomic<long> g_liveBlocks[VOS_MEMPT_MAX_PT_NUM];
std::atomic<long> g_failAfter{-1};
// Set once the system partition exists (or the module was set up by its start-up): the
// module's own set-up mark is raised before the system partition is made.
std::atomic<bool> g_sysPtReady{false};

void countLive(VosPtNo no, long delta) {
  g_liveBlocks[no].store(g_liveBlocks[no].load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

bool injectedFailure() {
  long budget = g_failAfter.load(std::memory_order_relaxed);
  // With a budget of 2 two requests pass, taking it to 1 and 0, and later ones fail because 0 is
  // not lowered further. A negative budget skips the loop. A lost exchange reloads the budget and
  // tests it again.
  while (budget >= 0) {
    if (budget == 0) return true;
    if (g_failAfter.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed)) return false;
  }
  return false;
}

uint32_t wordAt(const char* p) {
  // Copied byte by byte because a caller's address may be unaligned for a 32-bit read.
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
void wordPut(char* p, uint32_t w) { std::memcpy(p, &w, sizeof w); }

// The range and null tests must precede the magic, which is read by index. Callers test once
// before locking, so as not to use the lock of a partition that is not there, and again once they
// hold it.
bool installed(VosPtNo no) {
  return no < VOS_MEMPT_MAX_PT_NUM && no < m_ucMaxPtNum && m_pstPtCb != nullptr &&
         m_pstPtCb[no].uiMagic.load(std::memory_order_acquire) == VOS_MEMPT_CB_MAGIC;
}
void lockPt(VosPtNo no) { (void)OSAL_LockP(&m_pstPtCb[no].stLock); }
void unlockPt(VosPtNo no) { (void)OSAL_LockV(&m_pstPtCb[no].stLock); }

VosPtPiece* pieceOf(VosPtListNode* n) {
  // Steps back from the embedded list node to its piece. The list head in the control block is not
  // part of a piece, so loops must stop before passing it here.
  return reinterpret_cast<VosPtPiece*>(reinterpret_cast<char*>(n) - offsetof(VosPtPiece, stNode));
}
bool pieceHolds(const VosPtPiece* piece, const void* x) {
  // The range is half open and starts at the raw memory address, which may lie before the aligned
  // piece head.
  const char* start = static_cast<const char*>(piece->pStartAddr);
  return start <= static_cast<const char*>(x) && static_cast<const char*>(x) < start + piece->uvSize;
}
// Adds (or takes) a block's bytes to the piece that holds it; the caller holds the lock.
VosPtPiece* pieceOfBlock(VosPtCb* cb, const void* block) {
  // The list is circular and ends when the walk returns to its head. Pieces without a valid magic
  // are passed over, and null means that no piece holds the block.
  for (VosPtListNode* it = cb->stPieceList.next; it != &cb->stPieceList; it = it->next) {
    VosPtPiece* piece = pieceOf(it);
    if (piece->uiMagic == VOS_MEMPT_PIECE_MAGIC && pieceHolds(piece, block)) return piece;
  }
  return nullptr;
}

void handleName(uint32_t handle, char* name) {
  if (VOS_HandleNameGet(handle, name) != 0) std::strcpy(name, "null");
}

void failNotice(VosPtNo no, const void* block, uint32_t handle, uint32_t code) {
  auto hook = vosHookGet<VosMemFailHook>(VOS_HOOK_MEM_FAIL);
  if (hook != nullptr) hook(no, block, handle, code);
}

// Records the block the algorithm took in the partition and its piece; lock held.
void accountAlloc(VosPtCb* cb, const void* block, uint32_t size) {
  cb->uvUsedSize += size;
  // With no flag set the first piece is charged without a search. Otherwise the piece is found by
  // address, and accountFree chooses by the same test so that the bytes come off where they were
  // added.
  if (cb->uiFlag == 0) {
    if (cb->stPieceList.next != &cb->stPieceList) pieceOf(cb->stPieceList.next)->uvUsedSize += size;
    return;
  }
  if (VosPtPiece* piece = pieceOfBlock(cb, block); piece != nullptr) piece->uvUsedSize += size;
}

// Takes a released block's bytes off the partition and its piece, and gives an emptied
// heap piece of automatic growth back; lock held.
void accountFree(VosPtNo no, VosPtCb* cb, const void* block, uint32_t size, bool idleHook) {
  cb->uvUsedSize -= size;
  if (cb->uiFlag == 0) {
    if (cb->stPieceList.next != &cb->stPieceList) pieceOf(cb->stPieceList.next)->uvUsedSize -= size;
    return;
  }
  // Taken after the released bytes were subtracted, so it already counts them as free.
  const uint32_t freeBytes = cb->uvTotalSize - cb->uvUsedSize;
  VosPtPiece* piece = pieceOfBlock(cb, block);
  if (piece == nullptr) return;
  piece->uvUsedSize -= size;
  if (piece->uvUsedSize != 0) return;
  auto unAppend = cb->stAlgoFunc.pfnUnAppend;
  if ((cb->uiFlag & VOS_MEMPT_FLAG_AUTOFLEX) != 0 && piece->uiPieceType == VOS_MEMPT_PIECE_HEAP &&
      unAppend != nullptr) {
    const uint32_t keep = cb->pfnGetKeepSize != nullptr ? cb->pfnGetKeepSize(no) : 0;
    // The piece stays if the free bytes left without it would not exceed the keep size. With 10000
    // free, a piece of 6000 and a keep size of 4096, only 4000 would remain, so it is kept. A keep
    // size of 0 sets no such limit.
    if (keep != 0 && keep >= static_cast<uint32_t>(freeBytes - piece->uvSize)) return;
    // The algorithm must let go of the area, at the address it was given in vosMemAutoAppend,
    // before the piece is unlinked. If it refuses, the piece stays listed with no bytes in use.
    if (unAppend(cb->pAlgoInst, reinterpret_cast<char*>(piece) + VOS_MEMPT_PIECE_HEAD) != 0) return;
    // The piece head lies inside the memory about to be freed, so its size is copied and its links
    // are undone first.
    const uint32_t pieceSize = piece->uvSize;
    piece->stNode.prev->next = piece->stNode.next;
    piece->stNode.next->prev = piece->stNode.prev;
    piece->uiMagic = 0;
    vosMemPtFree(piece->pStartAddr, pieceSize, piece->ucMemSrc);
    cb->uiAppendNum -= 1;
    // The flag stands for at least one grown piece and goes with the last of them.
    if (cb->uiAppendNum == 0) cb->uiFlag &= ~VOS_MEMPT_FLAG_APPENDED;
    // The algorithm's own total is preferred where it can give one; the plain subtraction is the
    // fallback. vosMemAutoAppend makes the same choice when it adds a piece.
    if (cb->stAlgoFunc.pfnGetInfo != nullptr) {
      uint32_t total = 0, unused = 0;
      (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &unused);
      cb->uvTotalSize = total;
    } else {
      cb->uvTotalSize -= pieceSize;
    }
    m_puvPtTotalSize[no] -= pieceSize;
  } else if (idleHook && (cb->uiFlag & VOS_MEMPT_FLAG_APPENDED) != 0 && piece->uiPieceType == VOS_MEMPT_PIECE_CALLER &&
             unAppend != nullptr && piece->ucMemSrc == VOS_MEMPT_SRC_CALLER) {
    // Memory supplied by the caller is not freed here; its owner is only told that the piece is
    // empty. The hook runs while the partition is still locked.
    auto hook = vosHookGet<VosMemPieceIdleHook>(VOS_HOOK_MEM_PIECE_IDLE);
    if (hook != nullptr) hook(no, piece->pStartAddr);
  }
}

// The texts of a partition that is not there; fileVariant picks them.
__attribute__((noinline)) void* refuseNotInstalled(const char* fn, bool fileVariant, VosPtNo no) {
  // The result is always null, so that an allocation can report and refuse in a single return.
  const char* notInstalled = fileVariant ? "[ZARVO-%s]: MemPt(%u) is not installed."
                                         : "[ZARVO-%s]: MemPt(%u) is not installed or PT may be damaged.";
  VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, notInstalled, static_cast<unsigned>(no));
  return nullptr;
}

// Asks the algorithm for a block of size plus the tag; lock held.
inline char* takeFromAlgorithm(VosPtCb* cb, uint32_t size, uint32_t* taken) {
  *taken = size + VOS_MEM_TAG_OVERHEAD;
  // The size goes in through taken, and whatever it holds after the call is what accountAlloc
  // charges. An injected failure skips the algorithm, so there is nothing to undo.
  return injectedFailure() ? nullptr : static_cast<char*>(cb->stAlgoFunc.pfnAlloc(cb->pAlgoInst, taken));
}

// Accounts and tags a block the algorithm gave, unlocks and hands out the caller's address.
inline void* handOut(VosPtCb* cb, VosPtNo no, uint32_t handle, char* block, uint32_t taken) {
  accountAlloc(cb, block, taken);
  // The tag fills the last bytes of the overhead, directly in front of the caller's address, where
  // vosMemBlockLocate reads it. It is written before the lock is released, so no look-up can find
  // the block accounted but untagged.
  wordPut(block + VOS_MEM_TAG_OVERHEAD - VOS_MEM_TAG_SIZE, vosMemTagMake(no, handle));
  countLive(no, 1);
  unlockPt(no);
  return block + VOS_MEM_TAG_OVERHEAD;
}

// The algorithm had no block: grow the partition once when it may grow and ask again, or
// report it exhausted. Entered with the lock held; leaves it released. Out of line, with
// the report's buffer, so the common path keeps a small frame.
__attribute__((noinline)) void* allocAfterMiss(const char* fn, bool fileVariant, uint32_t handle, VosPtNo no,
                                               uint32_t size, const char* file, uint32_t line) {
  VosPtCb* cb = &m_pstPtCb[no];
  uint32_t appended = 0;
  // Growth needs the automatic growth flag, an algorithm that can take further areas, and a piece
  // count still below the limit.
  if ((cb->uiFlag & VOS_MEMPT_FLAG_AUTOFLEX) != 0 && cb->stAlgoFunc.pfnAppend != nullptr &&
      cb->uiAppendNum < m_uiMaxAppendNum) {
    // The size is passed without the tag, since the growth overhead already includes it.
    if (vosMemAutoAppend(cb, no, size, &appended) == 0) {
      uint32_t taken = 0;
      if (char* block = takeFromAlgorithm(cb, size, &taken); block != nullptr) {
        // handOut releases the lock, so this path must not unlock again.
        return handOut(cb, no, handle, block, taken);
      }
    } else {
      // After a refused growth the report shows 0 bytes appended. If the growth worked but the
      // second request failed, the piece stays and its size is reported.
      appended = 0;
    }
  }
  // Exhausted: the report is formatted into this call's own buffer and printed once the
  // partition lock is released, so no log write runs under the allocation lock.
  char name[VOS_HANDLE_NAME_LEN];
  handleName(handle, name);
  char text[kReportMax];
  text[0] = '\0';
  // Keeps a null file name from reaching the %s conversion.
  const char* where = file != nullptr ? file : "null";
  if (fileVariant) {
    (void)VOS_sprintf_s(text, sizeof text,
                        "[ZARVO-%s]:alloc size(%lu) failed info.\r\nPtNo=%u,PtName=%s,PtTotalSize=%lu,PtFreeSize=%lu\r\n"
                        "AppendSwitch=%u,AppendNum=%u,AppendedSize=%lu\r\nHandle=%u,HandleName=%s,AllocFile[Line]=%s[%u]",
                        fn, static_cast<unsigned long>(size), static_cast<unsigned>(no), cb->szPtName,
                        static_cast<unsigned long>(cb->uvTotalSize),
                        static_cast<unsigned long>(cb->uvTotalSize - cb->uvUsedSize), cb->uiFlag & VOS_MEMPT_FLAG_AUTOFLEX,
                        cb->uiAppendNum, static_cast<unsigned long>(appended), handle, name, where, line);
  } else {
    (void)VOS_sprintf_s(text, sizeof text,
                        "[ZARVO-%s]:alloc size(%u) failed info.\r\nPtNo=%u,PtName=%s,PtTotalSize=%u,PtFreeSize=%u\r\n"
                        "AppendSwitch=%u,AppendNum=%u,AppendedSize=%u\r\nHandle=%u,HandleName=%s,AllocFile[Line]=%s[%u]",
                        fn, size, static_cast<unsigned>(no), cb->szPtName, cb->uvTotalSize,
                        cb->uvTotalSize - cb->uvUsedSize, cb->uiFlag & VOS_MEMPT_FLAG_AUTOFLEX, cb->uiAppendNum,
                        appended, handle, name, "null", 0u);
  }
  text[sizeof text - 1] = '\0';
  // The report text has read the partition's figures by now, so the lock can go. The print and the
  // hooks below run without it.
  unlockPt(no);
  VOS_ErrorNoSet(VOS_ERR_MEM_EXHAUSTED);
  // The finished text is passed as an argument to "%s", so a percent sign in a file or partition
  // name is not taken for a conversion.
  vosPrintHookGet()(VOS_REPORT_ERROR, static_cast<uint16_t>(VOS_ERR_MEM_EXHAUSTED & 0xFFFFu),
                    vosReportModule(VOS_ERR_MEM_EXHAUSTED, kSrc), vosSourceFileName(kSrc), __LINE__, "%s", text);
  failNotice(no, nullptr, handle, VOS_ERR_MEM_EXHAUSTED);
  if (auto hook = vosHookGet<VosMemAllocFailHook>(VOS_HOOK_MEM_ALLOC_FAIL); hook != nullptr) {
    hook(no, handle, size, file, line);
  }
  return nullptr;
}

// The allocation shared by VOS_MemAlloc and VOS_MemAlloc_F; fileVariant picks the texts.
inline void* allocBlock(const char* fn, bool fileVariant, uint32_t handle, VosPtNo no, uint32_t size, const char* file,
                        uint32_t line) {
  // Checked before anything is indexed by the partition number. A request for zero bytes is an
  // error, not an empty block.
  if (no >= VOS_MEMPT_MAX_PT_NUM || size == 0) {
    VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]:Invalid param ucPtNo(%u) or uvSize(%lu).",
                        static_cast<unsigned>(no), static_cast<unsigned long>(size));
    return nullptr;
  }
  // The flag spares later calls the once-only set-up.
  if (!g_sysPtReady.load(std::memory_order_acquire)) vosMemSysPtEnsure();
  if (!installed(no)) return refuseNotInstalled(fn, fileVariant, no);
  VosPtCb* cb = &m_pstPtCb[no];
  lockPt(no);
  // The partition may have gone while this call waited for the lock, so it is tested again before
  // its function table is used.
  if (!installed(no)) {
    unlockPt(no);
    return refuseNotInstalled(fn, fileVariant, no);
  }
  // Runs under the partition lock and before the size limit, so the hook also sees requests that
  // are then refused as too big. Its answer is ignored.
  if (auto start = vosHookGet<VosMemAllocStartHook>(VOS_HOOK_MEM_ALLOC_START); start != nullptr) {
    (void)start(no, handle, size, file, line);
  }
  if (size > VOS_MEM_MAX_REQUEST) {
    unlockPt(no);
    VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]: uvSize(%lu) is too big.",
                        static_cast<unsigned long>(size));
    return nullptr;
  }
  uint32_t taken = 0;
  // Both ways out give up the lock themselves: handOut on success, allocAfterMiss otherwise.
  if (char* block = takeFromAlgorithm(cb, size, &taken); block != nullptr) return handOut(cb, no, handle, block, taken);
  return allocAfterMiss(fn, fileVariant, handle, no, size, file, line);
}

// The release shared by VOS_MemFree and VOS_MemFree_F.
VosResult freeBlock(const char* fn, bool fileVariant, const void* address) {
  if (address == nullptr) {
    VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]:The Param pAddr is null.");
    return VOS_ERR_INVAL;
  }
  VosMemBlockAt at{};
  // Searches all partitions and undoes an alignment shift. Only kFound returns with the lock held,
  // so this refusal has nothing to unlock. An unknown address and a bad tag get the same answer.
  if (vosMemBlockLocate(address, VOS_MEMPT_NONE, true, &at) != VosMemLocate::kFound) {
    VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, fn, "[ZARVO-%s]: Inval Param pAddr(0x%p).", address);
    return VOS_ERR_INVAL;
  }
  const VosPtNo no = at.ptNo;
  VosPtCb* cb = &m_pstPtCb[no];
  char* block = at.user - VOS_MEM_TAG_OVERHEAD;
  uint32_t released = 0;
  // The answer steers the rest: 0 means released, 1 is accepted without touching the accounts, 2
  // is a repeated release, and other values are treated as damage.
  const uint32_t answer = cb->stAlgoFunc.pfnFree(cb->pAlgoInst, block, &released);
  if (answer == 0) {
    // May return the whole piece to its source, so the block must not be read after this call.
    accountFree(no, cb, block, released, true);
    countLive(no, -1);
    unlockPt(no);
    return 0;
  }
  if (answer == 1) {
    unlockPt(no);
    return 0;
  }
  // The figures of the report are read while the partition is still locked.
  char ptName[VOS_MEMPT_NAME_LEN];
  // Copied because the partition may change or go once it is unlocked, while the report is still
  // to be printed.
  std::memcpy(ptName, cb->szPtName, sizeof ptName);
  const unsigned long total = cb->uvTotalSize;
  const unsigned long freeBytes = static_cast<uint32_t>(cb->uvTotalSize - cb->uvUsedSize);
  unlockPt(no);
  // Uses the tag copied by the look-up, not the word in memory, which is no longer protected by
  // the lock.
  const uint32_t handle = vosMemTagHandle(at.tag);
  // The hook and the report carry the notice code for a repeated release, while the caller gets
  // VOS_ERR_MEM_REFREE.
  const uint32_t notice = answer == 2 ? VOS_ERR_MEM_REFREE_NOTICE : VOS_ERR_MEM_DAMAGED;
  failNotice(no, address, handle, notice);
  char name[VOS_HANDLE_NAME_LEN];
  handleName(handle, name);
  if (answer == 2) {
    if (fileVariant) {
      const char* lastFile = nullptr;  // no record of the last release is kept
      VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, notice, fn,
                          "[ZARVO-%s]:pAddress(0x%p) repeatly free memory.\r\n                      Pt %s has totalsize "
                          "%lu, freesize %lu\r\n                      handle = %u, Handle Name = %s, Ptno = %u,\r\n    "
                          "                  Last free File[line] = %s[%u], Refree File[line] = %s[%u]",
                          address, ptName, total, freeBytes, handle, name, static_cast<unsigned>(no), lastFile, 0u,
                          "null", 0u);
    } else {
      VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, notice, fn,
                          "[ZARVO-%s]:pAddress(0x%p) repeatly free memory.\r\n                      Pt %s has totalsize "
                          "%lu, freesize %lu\r\n                      handle = %u, Handle Name = %s, Ptno = "
                          "%u,Refree File[line] = %s[%u]",
                          address, ptName, total, freeBytes, handle, name, static_cast<unsigned>(no), "null", 0u);
    }
    return VOS_ERR_MEM_REFREE;
  }
  VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, notice, fn,
                      "[ZARVO-%s]: memory free pAddress(0x%p) fail.\r\n                      Pt %s has totalsize %lu, "
                      "freesize %lu\r\n                      handle = %u, Handle Name = %s, Ptno = %u,Free File[line] = "
                      "%s[%u]",
                      address, ptName, total, freeBytes, handle, name, static_cast<unsigned>(no), "null", 0u);
  return VOS_ERR_MEM_DAMAGED;
}

std::once_flag g_sysPtOnce;

}  // namespace

void vosMemSysPtEnsure() {
  // Threads arriving together wait here until the first has finished. vosMemPtInit must not
  // allocate through this module's entry points that call this function, since entering the same
  // once-flag again from within would deadlock.
  std::call_once(g_sysPtOnce, [] {
    if (m_uiMemInited.load(std::memory_order_acquire) == 0) (void)vosMemPtInit();
    // Stored last with release order, so a thread that reads true also sees the finished set-up.
    g_sysPtReady.store(true, std::memory_order_release);
  });
}

// On kFound the partition named in at->ptNo is still locked and the caller must unlock it after
// using the block. On the other answers no lock is held; kBadTag fills in only the partition
// number, and kNotFound leaves the result untouched. VOS_MEMPT_NONE searches every installed
// partition, another number just that one.
VosMemLocate vosMemBlockLocate(const void* pAddr, VosPtNo onlyPtNo, bool undoAlign, VosMemBlockAt* at) {
  const char* a = static_cast<const char*>(pAddr);
  if (a == nullptr || m_uiMemInited.load(std::memory_order_acquire) == 0) return VosMemLocate::kNotFound;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(a);
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (onlyPtNo != VOS_MEMPT_NONE && no != onlyPtNo) continue;
    if (!installed(no)) continue;
    lockPt(no);
    VosPtCb* cb = &m_pstPtCb[no];
    if (!installed(no)) {
      unlockPt(no);
      continue;
    }
    for (VosPtListNode* it = cb->stPieceList.next; it != &cb->stPieceList; it = it->next) {
      const VosPtPiece* piece = pieceOf(it);
      // The way to the next piece leads through this one's links, so the walk of this partition
      // ends at a damaged head.
      if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) break;
      // A block head never lies in the piece head: the algorithm's area starts after it.
      const uintptr_t low = reinterpret_cast<uintptr_t>(piece->pStartAddr) + VOS_MEMPT_PIECE_HEAD;
      const uintptr_t high = reinterpret_cast<uintptr_t>(piece->pStartAddr) + piece->uvSize;
      // The lower bound leaves room for the tag overhead in front of the address, so the reads
      // below stay inside the piece. An address equal to the end passes, as only words before it
      // are read.
      if (addr < low + VOS_MEM_TAG_OVERHEAD || addr > high) continue;
      uintptr_t user = addr;
      uint32_t shift = 0;
      if (undoAlign) {
        const uint32_t head = wordAt(a - VOS_MEM_TAG_SIZE);
        if (vosMemAlignHeadValid(head)) {
          // An aligned block has a head word instead of the tag before its address, and bits 12 to
          // 19 hold the distance back. With 0x10 there, address 0x5010 leads to 0x5000, where the
          // tag is looked for.
          shift = (head >> 12) & 0xFFu;
          user = addr - shift;
        }
      }
      // The shift comes from memory and may point before the area, so the bound is tested again
      // before the tag is read.
      if (user < low + VOS_MEM_TAG_OVERHEAD) {
        unlockPt(no);
        at->ptNo = no;
        return VosMemLocate::kBadTag;
      }
      const uint32_t tag = wordAt(reinterpret_cast<const char*>(user) - VOS_MEM_TAG_SIZE);
      at->ptNo = no;
      // The tag must also name the partition whose piece holds the address; a well-formed tag of
      // another partition is refused.
      if (!vosMemTagValid(tag) || vosMemTagPtNo(tag) != no) {
        unlockPt(no);
        return VosMemLocate::kBadTag;
      }
      at->user = reinterpret_cast<char*>(user);
      at->shift = shift;
      at->tag = tag;
      return VosMemLocate::kFound;
    }
    unlockPt(no);
  }
  return VosMemLocate::kNotFound;
}

void* VOS_MemAlloc(uint32_t handle, VosPtNo ucPtNo, uint32_t uvSize) {
  return allocBlock(__func__, false, handle, ucPtNo, uvSize, nullptr, 0);
}

void* VOS_MemAlloc_F(uint32_t handle, VosPtNo ucPtNo, uint32_t uvSize, const char* file, uint32_t line) {
  return allocBlock(__func__, true, handle, ucPtNo, uvSize, file, line);
}

// The caller holds the partition's lock. The new piece enters the list and the totals only after
// the algorithm has accepted it, so a failure leaves the partition as it was.
uint32_t vosMemAutoAppend(VosPtCb* cb, VosPtNo ucPtNo, uint32_t uvNeeded, uint32_t* puvAppended) {
  // The preferred size comes from the partition's callback or is half its creation size, and is
  // raised to the minimum. It is replaced only when the request is larger.
  uint32_t pieceSize = cb->pfnGetAppendSize != nullptr ? cb->pfnGetAppendSize(ucPtNo) : cb->uvCreateSize / 2;
  if (pieceSize < VOS_MEMPT_MIN_APPEND) pieceSize = VOS_MEMPT_MIN_APPEND;
  if (pieceSize < uvNeeded) {
    // The upper limit is asked for only when the request exceeds the preferred size; without the
    // callback there is no such limit.
    if (cb->pfnGetMaxAppendSize != nullptr && cb->pfnGetMaxAppendSize(ucPtNo) < uvNeeded) {
      struct {
        uint32_t code;
        uint32_t needed;
        uint32_t ptNo;
        uint32_t line;
        const char* file;
        uint32_t freeSize;
      } record{VOS_ERR_MEM_APPEND_REFUSED, uvNeeded, ucPtNo, __LINE__, vosSourceFileName(kSrc),
               VOS_MemPtFreeSizeGet(ucPtNo)};
      auto hook = vosHookGet<VosErrorHook>(VOS_HOOK_ERROR);
      if (hook != nullptr) {
        hook(VOS_REPORT_ERROR, static_cast<uint16_t>(VOS_ERR_MEM_APPEND_REFUSED & 0xFFFFu),
             vosReportModule(VOS_ERR_MEM_APPEND_REFUSED, kSrc), vosSourceFileName(kSrc), __LINE__, &record,
             sizeof record);
      }
      return VOS_ERR_INVAL;
    }
    // Above this value, rounding up to 8 would wrap to 0: 0xFFFFFFF9 + 7 no longer fits 32 bits.
    if (uvNeeded > 0xFFFFFFF8u) {
      VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:uvAppendSize(%lu) is too large.",
                       static_cast<unsigned long>(uvNeeded));
      return VOS_ERR_INVAL;
    }
    pieceSize = (uvNeeded + 7) & ~7u;
  }
  // Summed in 64 bits, because the 32-bit sum that follows would wrap to a small piece.
  if (static_cast<uint64_t>(pieceSize) + kGrowthOverhead + 7 > 0xFFFFFFFFu) {
    VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:uvAppendSize(%lu) is too large.",
                     static_cast<unsigned long>(pieceSize));
    return VOS_ERR_INVAL;
  }
  // The overhead is added to the preferred size as well, so that figure counts as usable bytes,
  // not as raw memory.
  pieceSize = (pieceSize + kGrowthOverhead + 7) & ~7u;
  void* memory = nullptr;
  uint8_t source = VOS_MEMPT_SRC_HEAP;
  // The source is kept with the piece, since vosMemPtFree needs it to give the memory back.
  if (vosMemPtAlloc(pieceSize, &memory, &source) != 0) {
    VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]: malloc append size(%lu) failed! ",
                     static_cast<unsigned long>(pieceSize));
    return VOS_ERR_NOMEM;
  }
  char* a = static_cast<char*>(memory);
  const uintptr_t base = reinterpret_cast<uintptr_t>(a);
  // Moves the head up to the next aligned address. With a 16-byte alignment, a start at 0x1008
  // puts it at 0x1010, 8 bytes in; the raw start is kept in pStartAddr for the release.
  char* h = a + (((base + VOS_MEMPT_PIECE_ALIGN - 1) & ~uintptr_t(VOS_MEMPT_PIECE_ALIGN - 1)) - base);
  char* area = h + VOS_MEMPT_PIECE_HEAD;
  if (static_cast<uint64_t>(area - a) >= pieceSize) {
    vosMemPtFree(memory, pieceSize, source);
    VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_MEMPT_PIECE_SMALL, "[ZARVO-%s]:The piece size(%lu) is too small.",
                     static_cast<unsigned long>(pieceSize));
    return VOS_ERR_INVAL;
  }
  // What is left after the alignment gap and the head, rounded down to 4.
  const uint32_t areaSize = static_cast<uint32_t>(pieceSize - (area - a)) & ~3u;
  // Done before the head is filled in and linked, so a refusal only has to free the memory.
  const uint32_t r = cb->stAlgoFunc.pfnAppend(cb->pAlgoInst, area, areaSize);
  if (r != 0) {
    vosMemPtFree(memory, pieceSize, source);
    VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, r, "[ZARVO-%s]:MemPtNo(%u), call pfnAppend fail!",
                     static_cast<unsigned>(ucPtNo));
    return VOS_ERR_CLOSE;
  }
  if (cb->stAlgoFunc.pfnGetInfo != nullptr) {
    uint32_t total = 0, unused = 0;
    (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &unused);
    cb->uvTotalSize = total;
  } else {
    cb->uvTotalSize += pieceSize;
  }
  // Counts the full piece, gap and head included; accountFree subtracts the same figure.
  m_puvPtTotalSize[ucPtNo] += pieceSize;
  auto* piece = reinterpret_cast<VosPtPiece*>(h);
  piece->pStartAddr = a;
  piece->uvSize = pieceSize;
  piece->uvUsedSize = 0;
  piece->ucMemSrc = source;
  piece->uiPieceType = VOS_MEMPT_PIECE_HEAP;
  piece->uiMagic = VOS_MEMPT_PIECE_MAGIC;
  // Linked in at the front, so this becomes the first piece of the list.
  piece->stNode.next = cb->stPieceList.next;
  piece->stNode.prev = &cb->stPieceList;
  cb->stPieceList.next->prev = &piece->stNode;
  cb->stPieceList.next = &piece->stNode;
  cb->uiAppendNum += 1;
  // With a flag set, accountAlloc and accountFree search by address instead of charging the first
  // piece, which is now the new one.
  cb->uiFlag |= VOS_MEMPT_FLAG_APPENDED;
  // Reports the area given to the algorithm, which is smaller than the piece.
  if (puvAppended != nullptr) *puvAppended = areaSize;
  return 0;
}

// The block carries no tag and its address is the algorithm's own, so it must go back through
// vosMemFreeNoDbgInfo; VOS_MemFree would look for a tag in front of it. It does not count among
// the live blocks.
void* vosMemAllocNoDbgInfo(uint32_t uvSize) {
  if (!g_sysPtReady.load(std::memory_order_acquire)) vosMemSysPtEnsure();
  const VosPtNo no = m_ucSysPtNo.load();
  if (!installed(no)) return nullptr;
  VosPtCb* cb = &m_pstPtCb[no];
  lockPt(no);
  uint32_t taken = uvSize;
  void* block = cb->stAlgoFunc.pfnAlloc(cb->pAlgoInst, &taken);
  if (block == nullptr && (cb->uiFlag & VOS_MEMPT_FLAG_AUTOFLEX) != 0 && cb->stAlgoFunc.pfnAppend != nullptr &&
      cb->uiAppendNum < VOS_MEMPT_MAX_APPEND_NUM) {
    uint32_t appended = 0;
    // A needed size of 0 lets the preferred piece size stand.
    if (vosMemAutoAppend(cb, no, 0, &appended) != 0) {
      unlockPt(no);
      VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:vosMemAutoAppend fail,Alloc DbgInfo fail");
      return nullptr;
    }
    // Set again, because the first attempt was given the variable to write to.
    taken = uvSize;
    block = cb->stAlgoFunc.pfnAlloc(cb->pAlgoInst, &taken);
  }
  if (block == nullptr) {
    unlockPt(no);
    VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:pfnAlloc(%u) for DbgInfo fail.", uvSize);
    return nullptr;
  }
  accountAlloc(cb, block, taken);
  g_vosMemDbgNum.fetch_add(1, std::memory_order_relaxed);
  g_vosMemDbgBytes.fetch_add(taken, std::memory_order_relaxed);
  unlockPt(no);
  return block;
}

VosResult VOS_MemAllocFailHookReg(VosHookFunc hook) {
  vosHookStore(VOS_HOOK_MEM_ALLOC_FAIL, hook);
  return 0;
}

VosResult VOS_MemAllocStartHookReg(VosHookFunc hook) {
  vosHookStore(VOS_HOOK_MEM_ALLOC_START, hook);
  return 0;
}

// The handle argument is ignored; reports take the owner from the block's tag.
VosResult VOS_MemFree(uint32_t, const void* pAddr) { return freeBlock(__func__, false, pAddr); }

// File and line are ignored too; this form differs in the report texts.
VosResult VOS_MemFree_F(uint32_t, const void* pAddr, const char*, uint32_t) { return freeBlock(__func__, true, pAddr); }

void vosMemFreeNoDbgInfo(void* pAddr) {
  const VosPtNo no = m_ucSysPtNo.load();
  if (pAddr == nullptr || !installed(no)) return;
  VosPtCb* cb = &m_pstPtCb[no];
  lockPt(no);
  uint32_t released = 0;
  // Only a completed release changes the counters and the accounts; other answers are dropped
  // without a report.
  if (cb->stAlgoFunc.pfnFree(cb->pAlgoInst, pAddr, &released) == 0) {
    g_vosMemDbgNum.fetch_sub(1, std::memory_order_relaxed);
    g_vosMemDbgBytes.fetch_sub(released, std::memory_order_relaxed);
    // The idle hook is switched off for these blocks, but an emptied heap piece can still be given
    // back.
    accountFree(no, cb, pAddr, released, false);
  }
  unlockPt(no);
}

long vosMemTestingLiveBlocks() {
  long sum = 0;
  // The partitions are read one after another without locks, so the sum is exact only while no
  // other thread allocates or releases.
  for (const auto& live : g_liveBlocks) sum += live.load(std::memory_order_relaxed);
  return sum;
}
// A count of n lets n tagged requests reach the algorithm before failures begin, 0 fails them at
// once, and a negative value ends the injection. The second request after a growth counts as well.
void vosMemTestingFailAfter(long allocations) { g_failAfter.store(allocations); }
