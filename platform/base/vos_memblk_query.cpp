// The smaller block operations: reallocation, reference counts, usable and total sizes,
// the largest block, slice sizes, type and size of a block, the tag test and the
// debug-information counters. Words in front of a caller's address are read only once
// the block look-up has found them inside a piece.
#include <cstring>

#include "vos_bounds.h"
#include "vos_errno.h"
#include "vos_memblk.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_MEMPT;

#define BLK_REPORT_AS(fn, result, ...) VOS_REPORT_PRINT_AS(kSrc, VOS_REPORT_ERROR, (result), (fn), __VA_ARGS__)
#define BLK_REPORT(result, ...) VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, (result), __VA_ARGS__)

bool installed(VosPtNo no) {
  return no < VOS_MEMPT_MAX_PT_NUM && no < m_ucMaxPtNum && m_pstPtCb != nullptr &&
         m_pstPtCb[no].uiMagic.load(std::memory_order_acquire) == VOS_MEMPT_CB_MAGIC;
}
void lockPt(VosPtNo no) { (void)OSAL_LockP(&m_pstPtCb[no].stLock); }
void unlockPt(VosPtNo no) { (void)OSAL_LockV(&m_pstPtCb[no].stLock); }

// The block that holds pAddr in partition no, with the partition unlocked again: the
// caller owns the block, so it stays while its words are used.
bool ownBlock(const void* pAddr, VosPtNo no, VosMemBlockAt* at) {
  if (no >= VOS_MEMPT_MAX_PT_NUM) return false;
  if (vosMemBlockLocate(pAddr, no, true, at) != VosMemLocate::kFound) return false;
  unlockPt(no);
  return true;
}

// Bytes the caller may use in a located block: the algorithm's user size less the tag
// overhead and the aligned shift.
uint32_t usableOf(const VosMemBlockAt& at) {
  auto usr = m_pstPtCb[at.ptNo].stAlgoFunc.pfnGetUsrSize;
  if (usr == nullptr) return 0xFFFFFFFFu;
  const uint32_t u = usr(at.user - VOS_MEM_TAG_OVERHEAD);
  if (u == 0xFFFFFFFFu) return 0xFFFFFFFFu;
  const uint32_t overhead = at.shift + VOS_MEM_TAG_OVERHEAD;
  return overhead < u ? u - overhead : 0xFFFFFFFFu;
}

template <typename Alloc, typename Free>
void* reAlloc(const char* fn, VosPtNo ptNo, void* old, uint32_t newSize, Alloc alloc, Free release) {
  if (old == nullptr) return alloc(newSize);
  // One look-up finds the old block's partition and, under its lock, its usable size.
  VosMemBlockAt at{};
  const VosMemLocate found = vosMemBlockLocate(old, VOS_MEMPT_NONE, true, &at);
  if (found == VosMemLocate::kNotFound) {
    BLK_REPORT_AS(fn, VOS_ERR_INVAL, "[ZARVO-%s]:pOldMemPtr(0x%p) is not in any PtNo", old);
    return nullptr;
  }
  uint32_t usable = 0xFFFFFFFFu;
  if (found == VosMemLocate::kFound) {
    usable = usableOf(at);
    unlockPt(at.ptNo);
  }
  if (newSize == 0) {
    const VosResult r = release(old);
    if (r != 0) BLK_REPORT_AS(fn, r, "[ZARVO-%s]:Call VOS_MemFree(0x%p) fail!", old);
    return nullptr;
  }
  if (usable == 0xFFFFFFFFu) return nullptr;
  void* fresh = alloc(newSize);
  if (fresh == nullptr) {
    BLK_REPORT_AS(fn, VOS_ERR_NOMEM, "[ZARVO-%s]:MemPtNo(%u), call VOS_MemAlloc fail! ", static_cast<unsigned>(ptNo));
    return nullptr;
  }
  const uint32_t copied = newSize < usable ? newSize : usable;
  (void)VOS_memcpy_s(fresh, newSize, old, copied);
  const VosResult r = release(old);
  if (r != 0) BLK_REPORT_AS(fn, r, "[ZARVO-%s]:MemPtNo(%u), call VOS_MemFree fail!", static_cast<unsigned>(ptNo));
  return fresh;
}

}  // namespace

void* VOS_MemReAlloc(uint32_t handle, VosPtNo ucPtNo, void* pOldMemPtr, uint32_t uvNewSize) {
  return reAlloc(
      __func__, ucPtNo, pOldMemPtr, uvNewSize,
      [&](uint32_t n) { return pOldMemPtr == nullptr ? VOS_MemAlloc(handle, ucPtNo, n)
                                                      : VOS_MemAlloc_F(handle, ucPtNo, n, nullptr, 0); },
      [&](void* p) { return VOS_MemFree(handle, p); });
}

void* VOS_MemReAlloc_F(uint32_t handle, VosPtNo ucPtNo, void* pOldMemPtr, uint32_t uvNewSize, const char* file,
                       uint32_t line) {
  return reAlloc(
      __func__, ucPtNo, pOldMemPtr, uvNewSize, [&](uint32_t n) { return VOS_MemAlloc_F(handle, ucPtNo, n, file, line); },
      [&](void* p) { return VOS_MemFree_F(handle, p, file, line); });
}

VosResult VOS_MemRefInc(const void* pAddr) {
  if (m_uiMemInited.load() == 0) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Memory module not Init.");
    return VOS_ERR_INVAL;
  }
  if (pAddr == nullptr) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid address(0x%p).", pAddr);
    return VOS_ERR_INVAL;
  }
  VosMemBlockAt at{};
  const VosMemLocate found = vosMemBlockLocate(pAddr, VOS_MEMPT_NONE, true, &at);
  if (found == VosMemLocate::kNotFound) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Mem(0x%p) is damaged.", pAddr);
    return VOS_ERR_INVAL;
  }
  const VosMemAlgo* algo = found == VosMemLocate::kFound ? &m_pstPtCb[at.ptNo].stAlgoFunc : nullptr;
  void* block = found == VosMemLocate::kFound ? at.user - VOS_MEM_TAG_OVERHEAD : nullptr;
  uint32_t count = 0;
  if (algo == nullptr || algo->pfnIncRef == nullptr || algo->pfnGetRef == nullptr ||
      algo->pfnGetRef(block, &count) != 0) {
    if (found == VosMemLocate::kFound) unlockPt(at.ptNo);
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid address(0x%p).", pAddr);
    return VOS_ERR_INVAL;
  }
  if (count == 0xFF) {
    unlockPt(at.ptNo);
    BLK_REPORT(VOS_ERR_MEM_REF_OVERLOAD, "[ZARVO-%s]:The slice reference overload.");
    return VOS_ERR_MEM_REF_OVERLOAD;
  }
  if (count == 0) {
    unlockPt(at.ptNo);
    BLK_REPORT(VOS_ERR_MEM_REF_ZERO, "[ZARVO-%s]:The slice reference is zero.");
    return VOS_ERR_MEM_REF_ZERO;
  }
  const uint32_t r = algo->pfnIncRef(block);
  unlockPt(at.ptNo);
  return r;
}

VosResult VOS_MemRefGet(const void* pAddr, uint32_t* puiRef) {
  VosPtNo no = VOS_MEMPT_NONE;
  if (VOS_MemPtFind(pAddr, &no, VOS_MEMPT_NONE) != 0) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Mem(0x%p) is damaged.", pAddr);
    return VOS_ERR_INVAL;
  }
  return vosMemRefGet(pAddr, puiRef, no);
}

VosResult vosMemRefGet(const void* pAddr, uint32_t* puiRef, VosPtNo ucPtNo) {
  VosMemBlockAt at{};
  if (pAddr == nullptr || puiRef == nullptr || !ownBlock(pAddr, ucPtNo, &at) ||
      m_pstPtCb[ucPtNo].stAlgoFunc.pfnGetRef == nullptr) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid address(0x%p).", pAddr);
    return VOS_ERR_INVAL;
  }
  return m_pstPtCb[ucPtNo].stAlgoFunc.pfnGetRef(at.user - VOS_MEM_TAG_OVERHEAD, puiRef);
}

uint32_t VOS_MemUsableSizeGet(VosPtNo ucPtNo, const void* pAddr) {
  VosMemBlockAt at{};
  if (pAddr == nullptr || !ownBlock(pAddr, ucPtNo, &at)) return 0xFFFFFFFFu;
  return usableOf(at);
}

uint32_t vosMemUsrSizeGet(VosPtNo ucPtNo, const void* pAddr) {
  VosMemBlockAt at{};
  if (pAddr == nullptr || !ownBlock(pAddr, ucPtNo, &at)) return 0xFFFFFFFFu;
  auto usr = m_pstPtCb[ucPtNo].stAlgoFunc.pfnGetUsrSize;
  return usr == nullptr ? 0xFFFFFFFFu : usr(at.user - VOS_MEM_TAG_OVERHEAD);
}

uint32_t vosMemSizeUsrToTotal(VosPtNo ucPtNo, uint32_t uvUsrSize) {
  const uint32_t size = uvUsrSize + VOS_MEM_TAG_OVERHEAD;
  if (!installed(ucPtNo)) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  lockPt(ucPtNo);
  if (!installed(ucPtNo)) {
    unlockPt(ucPtNo);
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  auto total = m_pstPtCb[ucPtNo].stAlgoFunc.pfnTotalSizeGet;
  const uint32_t result = total != nullptr ? total(size) : size;
  unlockPt(ucPtNo);
  return result;
}

uint32_t VOS_MaxUsableSizeGet(VosPtNo ucPtNo) {
  if (vosMemPtIsInstalled(ucPtNo) == 0) return 0;
  lockPt(ucPtNo);
  if (!installed(ucPtNo)) {
    unlockPt(ucPtNo);
    return 0;
  }
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (cb->stAlgoFunc.pfnGetMaxUsableSize == nullptr) {
    unlockPt(ucPtNo);
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:pfnGetMaxUsableSize = 0!");
    return 0;
  }
  const uint32_t m = cb->stAlgoFunc.pfnGetMaxUsableSize(cb->pAlgoInst);
  unlockPt(ucPtNo);
  return m > VOS_MEM_TAG_OVERHEAD ? m - VOS_MEM_TAG_OVERHEAD : 0;
}

VosResult VOS_MemSliceByTypeGet(VosPtNo ucPtNo, uint32_t ulType, uint32_t* puiSliceSize) {
  if (ucPtNo >= VOS_MEMPT_MAX_PT_NUM || m_uiMemInited.load() == 0) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (!installed(ucPtNo)) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (puiSliceSize == nullptr) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!", "puiSliceSize");
    return VOS_ERR_INVAL;
  }
  uint32_t types = 0;
  if (VOS_MemPtTypeNumGet(ucPtNo, &types) != 0) {
    BLK_REPORT(VOS_ERR_MEMPT_NO_CALLBACK, "[ZARVO-%s]:pfnTypeNumGet = 0!");
    return VOS_ERR_MEMPT_NO_CALLBACK;
  }
  if (ulType > types) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:the param ulType(%u) is larger than MaxType(%u).", ulType, types);
    return VOS_ERR_INVAL;
  }
  auto bySize = m_pstPtCb[ucPtNo].stAlgoFunc.pfnSizeByType;
  if (bySize == nullptr) {
    BLK_REPORT(VOS_ERR_MEMPT_NO_CALLBACK, "[ZARVO-%s]:pfReserved[0] = 0!");
    return VOS_ERR_MEMPT_NO_CALLBACK;
  }
  *puiSliceSize = bySize(ulType);
  return 0;
}

VosResult vosMemTypeAndSizeByAddrGet(const void* pTempAddr, uint32_t* puiType, uint32_t* puiSize, VosPtNo ucPtNo) {
  if (pTempAddr == nullptr) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!", "pTempAddr");
    return VOS_ERR_INVAL;
  }
  const VosResult r = ucPtNo >= VOS_MEMPT_MAX_PT_NUM ? VosResult{VOS_ERR_INVAL} : vosMemPtAddrInPt(pTempAddr, ucPtNo);
  if (r != 0) {
    BLK_REPORT(r, "[ZARVO-%s]:VOS_MemPtFind(0x%p) fail!", pTempAddr);
    return r;
  }
  auto typeAndSize = m_pstPtCb[ucPtNo].stAlgoFunc.pfnGetTypeAndSize;
  if (typeAndSize == nullptr) return VOS_ERR_MEMPT_NO_CALLBACK;
  return typeAndSize(static_cast<char*>(const_cast<void*>(pTempAddr)) - VOS_MEM_TAG_OVERHEAD, puiType, puiSize);
}

VosResult VOS_MemTagCheck(const void* pAddr) {
  VosMemBlockAt at{};
  if (pAddr == nullptr || vosMemBlockLocate(pAddr, VOS_MEMPT_NONE, false, &at) != VosMemLocate::kFound) {
    return VOS_ERR_INVAL;
  }
  unlockPt(at.ptNo);
  return 0;
}

VosResult VOS_MemDbgCBInfoGet(VosMemDbgInfo* pstMemDbgInfo) {
  if (pstMemDbgInfo == nullptr) {
    BLK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!", "pstMemDbgInfo");
    return VOS_ERR_INVAL;
  }
  pstMemDbgInfo->uiNum = g_vosMemDbgNum.load();
  pstMemDbgInfo->uiBytes = g_vosMemDbgBytes.load();
  return 0;
}
