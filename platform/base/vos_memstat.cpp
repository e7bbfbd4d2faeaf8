// Usage figures read from the partition control blocks and from each partition's
// algorithm; the show command prints them through the show sink.
#include "vos_memstat.h"

#include <cstring>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_memblk.h"
#include "vos_print.h"
#include "vos_show.h"
#include "vos_show_rules.h"

namespace {

// Source tag that STAT_REPORT puts on each report made here.
constexpr VosSourceFile kSrc = VOS_SRC_VOS_MEMPT;
constexpr uint32_t kRuleWidth = 80;

#define STAT_REPORT(result, ...) VOS_REPORT_PRINT(kSrc, VOS_REPORT_ERROR, (result), __VA_ARGS__)

// The range is tested first, so m_pstPtCb is never indexed past the table, and a null table counts
// as no partition. The acquire load keeps later reads of the control block from moving ahead of
// the magic check. Without a lock the answer can be out of date by the time it is used, which is
// why some callers ask again under lockPt.
bool exists(VosPtNo no) {
  return no < m_ucMaxPtNum && m_pstPtCb != nullptr &&
         m_pstPtCb[no].uiMagic.load(std::memory_order_acquire) == VOS_MEMPT_CB_MAGIC;
}
// The lock sits inside the control block, so exists() has to pass before it is taken.
void lockPt(VosPtNo no) { (void)OSAL_LockP(&m_pstPtCb[no].stLock); }
void unlockPt(VosPtNo no) { (void)OSAL_LockV(&m_pstPtCb[no].stLock); }

// Steps back from the embedded list node to the piece around it. The list head in the control
// block is no such node, so a walk must stop at the head before calling this.
const VosPtPiece* pieceOf(const VosPtListNode* n) {
  return reinterpret_cast<const VosPtPiece*>(reinterpret_cast<const char*>(n) - offsetof(VosPtPiece, stNode));
}

// Copies a fixed VOS_MEMPT_NAME_LEN - 1 bytes whatever the length of the text, so src must have
// that many readable bytes. The cleared last byte ends a name that fills the whole field.
void copyName(char* dest, const char* src) {
  std::memset(dest, 0, VOS_MEMPT_NAME_LEN);
  std::memcpy(dest, src, VOS_MEMPT_NAME_LEN - 1);
}

}  // namespace

// Either amount at 0 gives 100, which also avoids dividing by a zero total. Results round down:
// total 300 and free 200 give 100 * 100 / 300 = 33. With total 50000000 and free 2000000, used is
// 48000000, so the second form runs: 48000000 / 500000 = 96.
uint32_t vosMemUseRate(uint32_t total, uint32_t free) {
  if (free == 0 || total == 0) return 100;
  const uint32_t used = total - free;
  // used * 100 fits 32 bits up to 42949672; beyond it the total is divided first.
  return used <= 42949672u ? used * 100 / total : used / (total / 100);
}

// The installation check comes before the pointer check, so a null pMemptInfo for a partition that
// is not installed returns VOS_ERR_MEMPT_NOT_INSTALLED. The table lock is held across the whole
// fill, the partition's own lock just for the fields copied straight from its control block.
VosResult VOS_MemInfoGetByPtNo(VosPtNo ucPtNo, VosMemPtInfo* pMemptInfo) {
  if (ucPtNo >= m_ucMaxPtNum) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: PtNo(%u) error!", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  (void)OSAL_LockP(&m_stPtTblLock);
  if (!exists(ucPtNo)) {
    (void)OSAL_LockV(&m_stPtTblLock);
    return VOS_ERR_MEMPT_NOT_INSTALLED;
  }
  if (pMemptInfo == nullptr) {
    (void)OSAL_LockV(&m_stPtTblLock);
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param pMemptInfo is null.");
    return VOS_ERR_INVAL;
  }
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  lockPt(ucPtNo);
  // uiAppendNum counts the pieces added later; the one made with the partition adds 1.
  pMemptInfo->uiPieceNum = cb->uiAppendNum + 1;
  copyName(pMemptInfo->szPtName, cb->szPtName);
  copyName(pMemptInfo->szAlgoName, cb->szAlgoName);
  unlockPt(ucPtNo);
  // These figures come from separate calls after unlockPt, so they need not describe one single
  // moment. Total and free must both be filled before the rate is worked out from them.
  pMemptInfo->uiTotalSize = VOS_MemPtTotalSizeGet(ucPtNo);
  pMemptInfo->uiFreeSize = VOS_MemPtFreeSizeGet(ucPtNo);
  pMemptInfo->uiMaxUsableSize = VOS_MaxUsableSizeGet(ucPtNo);
  pMemptInfo->uiUseRate = vosMemUseRate(pMemptInfo->uiTotalSize, pMemptInfo->uiFreeSize);
  pMemptInfo->uiPtNo = ucPtNo;
  (void)OSAL_LockV(&m_stPtTblLock);
  return 0;
}

// On entry *puiPieceNum is the number of records the array can hold, at least 1. On success it
// becomes the number written, which is smaller when the partition has fewer pieces or a damaged
// piece stops the walk. A failed check leaves both outputs untouched.
VosResult VOS_MemPieceInfoGetByPtNo(VosPtNo ucPtNo, uint32_t* puiPieceNum, VosMemPieceInfo* pMemptPieceInfo) {
  if (ucPtNo >= m_ucMaxPtNum) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: PtNo(%u) error!", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (!exists(ucPtNo)) return VOS_ERR_MEMPT_NOT_INSTALLED;
  if (puiPieceNum == nullptr || *puiPieceNum == 0) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param puiPieceNum is null or the value is 0.");
    return VOS_ERR_INVAL;
  }
  if (pMemptPieceInfo == nullptr) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param pMemptPieceInfo is null.");
    return VOS_ERR_INVAL;
  }
  const uint32_t room = *puiPieceNum;
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  uint32_t written = 0;
  uint32_t othersUsed = 0;
  lockPt(ucPtNo);
  // Oldest first: the piece made with the partition is the last of the list.
  for (const VosPtListNode* it = cb->stPieceList.prev; it != &cb->stPieceList && written < room; it = it->prev) {
    const VosPtPiece* piece = pieceOf(it);
    // The walk ends here because the links of a damaged piece may lead anywhere. The records
    // written so far stay valid for the caller, and the call still returns 0.
    if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
      STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.", static_cast<unsigned>(ucPtNo),
                  static_cast<const void*>(piece));
      break;
    }
    VosMemPieceInfo& r = pMemptPieceInfo[written];
    r.uiIndex = written;
    r.uiSize = piece->uvSize;
    r.uiUsedSize = piece->uvUsedSize;
    r.pStartAddr = piece->pStartAddr;
    // One past the last byte: start 0x1000 with size 0x100 gives 0x1100.
    r.pEndAddr = static_cast<char*>(piece->pStartAddr) + piece->uvSize;
    r.ucMemSrc = piece->ucMemSrc;
    // The oldest piece is left out of the sum, because its record receives the remainder after the
    // loop.
    if (written != 0) othersUsed += piece->uvUsedSize;
    ++written;
  }
  // Read under the same lock as the pieces, so the subtraction below works on matching counts.
  const uint32_t ptUsed = cb->uvUsedSize;
  unlockPt(ucPtNo);
  *puiPieceNum = written;
  // With 1000 bytes used in the partition and 300 and 200 in two appended pieces, the first record
  // gets 500.
  if (written != 0) pMemptPieceInfo[0].uiUsedSize = ptUsed - othersUsed;
  return 0;
}

// Asks the algorithm directly through pfnGetInfo. Without that callback both amounts stay 0, the
// rate becomes 100 and the call still succeeds.
VosResult vosMemPtGetPTUsedInfo(VosPtNo ucPtNo, uint32_t* puiTotal, uint32_t* puiFree, uint32_t* puiRate) {
  if (ucPtNo >= m_ucMaxPtNum) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (puiTotal == nullptr || puiFree == nullptr || puiRate == nullptr) return VOS_ERR_INVAL;
  uint32_t total = 0, free = 0;
  const VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (cb->stAlgoFunc.pfnGetInfo != nullptr) (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &free);
  uint32_t rate = vosMemUseRate(total, free);
  // A free amount above the total wraps the unsigned subtraction: total 1000 and free 1100 give a
  // rate of 429496719. The rate is then handed back as 0, the two amounts unchanged, and the
  // result is still 0.
  if (rate > 100) {
    STAT_REPORT(VOS_ERR_MEMPT_RATE, "[ZARVO-%s]: The result of getuserate is illegal!");
    rate = 0;
  }
  *puiTotal = total;
  *puiFree = free;
  *puiRate = rate;
  return 0;
}

// Failure shares the return value with the rate, so callers must test for 0xFFFFFFFF; a valid rate
// lies between 0 and 100.
uint32_t vosMemPtGetUseRate(VosPtNo ucPtNo) {
  if (ucPtNo == VOS_MEMPT_NONE || ucPtNo >= m_ucMaxPtNum) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return 0xFFFFFFFFu;
  }
  const uint32_t rate = vosMemUseRate(VOS_MemPtTotalSizeGet(ucPtNo), VOS_MemPtFreeSizeGet(ucPtNo));
  if (rate > 100) {
    STAT_REPORT(VOS_ERR_MEMPT_RATE, "[ZARVO-%s]: The result of getuserate is illegal!");
    return 0xFFFFFFFFu;
  }
  return rate;
}

// Both outputs are set to 0xFFFFFFFF before the callback runs, so an amount it leaves alone can be
// told from a real 0. They keep that mark when the algorithm has no pfnTypeInfoGet, while the
// earlier failures do not touch them.
VosResult VOS_MemPtFreeNumByTypeGet(VosPtNo ucPtNo, uint32_t ulType, uint32_t* puiTotal, uint32_t* puiFree) {
  if (ucPtNo >= m_ucMaxPtNum || m_uiMemInited.load() == 0) return VOS_ERR_INVAL;
  if (!exists(ucPtNo)) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (puiTotal == nullptr || puiFree == nullptr) return VOS_ERR_INVAL;
  *puiTotal = 0xFFFFFFFFu;
  *puiFree = 0xFFFFFFFFu;
  const VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (cb->stAlgoFunc.pfnTypeInfoGet == nullptr) return VOS_ERR_MEMPT_NO_CALLBACK;
  cb->stAlgoFunc.pfnTypeInfoGet(cb->pAlgoInst, ulType, puiTotal, puiFree);
  return 0;
}

VosResult VOS_MemPtUsedBlockGet(VosPtNo ucPtNo, uint32_t* pulSize, uint32_t* pulNum) {
  if (pulSize == nullptr || pulNum == nullptr) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!", pulSize == nullptr ? "pulSize" : "pulNum");
    return VOS_ERR_INVAL;
  }
  if (!exists(ucPtNo)) {
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  lockPt(ucPtNo);
  const VosPtCb* cb = &m_pstPtCb[ucPtNo];
  // Asked a second time because the partition may have gone away while this call waited for its
  // lock.
  if (!exists(ucPtNo)) {
    unlockPt(ucPtNo);
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (cb->stAlgoFunc.pfnGetUsedBlock == nullptr) {
    unlockPt(ucPtNo);
    STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:pfnGetUsedBlock = 0!");
    return VOS_ERR_MEMPT_NO_CALLBACK;
  }
  cb->stAlgoFunc.pfnGetUsedBlock(cb->pAlgoInst, pulSize, pulNum);
  unlockPt(ucPtNo);
  return 0;
}

// Sums the sizes in the piece lists instead of asking the algorithms. A damaged piece ends the
// walk of its own partition, so the pieces behind it are missing from the sum, but the next
// partitions are still counted.
uint32_t VOS_MemTotalSizeGet() {
  uint32_t sum = 0;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (!exists(no)) continue;
    lockPt(no);
    const VosPtCb* cb = &m_pstPtCb[no];
    for (const VosPtListNode* it = cb->stPieceList.next; it != &cb->stPieceList; it = it->next) {
      const VosPtPiece* piece = pieceOf(it);
      if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
        STAT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.", static_cast<unsigned>(no),
                    static_cast<const void*>(piece));
        break;
      }
      sum += piece->uvSize;
    }
    unlockPt(no);
  }
  return sum;
}

uint32_t VOS_MemFreeSizeTotalGet() {
  uint32_t sum = 0;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (!exists(no)) continue;
    lockPt(no);
    const VosPtCb* cb = &m_pstPtCb[no];
    // The check is repeated under the lock for the same reason as in VOS_MemPtUsedBlockGet. A
    // partition without pfnGetInfo adds nothing to the sum.
    if (exists(no) && cb->stAlgoFunc.pfnGetInfo != nullptr) {
      uint32_t total = 0, free = 0;
      (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &free);
      sum += free;
    }
    unlockPt(no);
  }
  return sum;
}

uint8_t VOS_MemPtNumGet() {
  uint8_t count = 0;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (VOS_MemPtIsInstalled(no) == 1) ++count;
  }
  return count;
}

uint8_t VOS_MemPtMaxNumGet() { return m_ucMaxPtNum; }

uint32_t VOS_MemHashStepGet() { return HashStep; }

// The array needs room for m_ucMaxPtNum bytes, since each number gets one whether or not it is
// installed. Just the low eight bits are kept: 0x1234 is stored as 0x34.
VosResult VOS_MemPtCfgFlagGet(uint8_t* pucCfgFlag) {
  if (pucCfgFlag == nullptr) return VOS_ERR_INVAL;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) pucCfgFlag[no] = static_cast<uint8_t>(m_pstPtCb[no].uiCfgFlag & 0xFFu);
  return 0;
}

// The buffer must hold VOS_NUM_COMMA_TEXT_SIZE bytes, because the closing write may reach its last
// one. Each branch passes a limit that fits its longest text, such as 8 for "999,999" and its
// terminator.
void VOS_NumToStrWithComma(uint32_t n, char* buffer) {
  if (buffer == nullptr) return;
  int length;
  if (n < 1000) {
    length = VOS_sprintf_s(buffer, 4, "%u", n);
  } else if (n < 1000000) {
    // The padding to three digits keeps inner zeros: 1005 becomes "1,005".
    length = VOS_sprintf_s(buffer, 8, "%u,%03u", n / 1000, n % 1000);
  } else if (n < 1000000000) {
    length = VOS_sprintf_s(buffer, 12, "%u,%03u,%03u", n / 1000000, n % 1000000 / 1000, n % 1000);
  } else {
    length = VOS_sprintf_s(buffer, 16, "%u,%03u,%03u,%03u", n / 1000000000, n % 1000000000 / 1000000,
                           n % 1000000 / 1000, n % 1000);
  }
  // A length of -1 from a failed print must not be used as an index, so the terminator then goes
  // to the last byte.
  buffer[length >= 0 && length < static_cast<int>(VOS_NUM_COMMA_TEXT_SIZE) ? length : VOS_NUM_COMMA_TEXT_SIZE - 1] =
      '\0';
}

void VOS_MemShow(uint32_t channel) {
  const char* stars = vosShowRule('*', kRuleWidth);
  const char* dashes = vosShowRule('-', kRuleWidth);
  (void)VOS_ShowPrintf(channel, "\r\n%s", stars);
  (void)VOS_ShowPrintf(channel, "\r\nPtNo      PtName   PieceNum TotalSize(B)  FreeSize(B) MaxUsableSize(B) Usage");
  (void)VOS_ShowPrintf(channel, "\r\n%s", dashes);
  uint32_t pieces = 0, totals = 0, frees = 0;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (!exists(no)) continue;
    const VosPtCb* cb = &m_pstPtCb[no];
    char name[VOS_MEMPT_NAME_LEN];
    copyName(name, cb->szPtName);
    const uint32_t pieceNum = cb->uiAppendNum + 1;
    const uint32_t total = VOS_MemPtTotalSizeGet(no);
    const uint32_t free = VOS_MemPtFreeSizeGet(no);
    const uint32_t largest = VOS_MaxUsableSizeGet(no);
    char totalText[VOS_NUM_COMMA_TEXT_SIZE], freeText[VOS_NUM_COMMA_TEXT_SIZE], largestText[VOS_NUM_COMMA_TEXT_SIZE];
    VOS_NumToStrWithComma(total, totalText);
    VOS_NumToStrWithComma(free, freeText);
    VOS_NumToStrWithComma(largest, largestText);
    (void)VOS_ShowPrintf(channel, "\r\n%2u    %10s     %3u %#12s  %#12s    %#12s    %3d%%", static_cast<unsigned>(no),
                         name, pieceNum, totalText, freeText, largestText, static_cast<int>(vosMemUseRate(total, free)));
    pieces += pieceNum;
    totals += total;
    frees += free;
  }
  (void)VOS_ShowPrintf(channel, "\r\n%s", dashes);
  // The total rate comes from the sums and is no average of the rows: 500 free of 1000 and 9000
  // free of 9000 give 5%, not 25%.
  char totalText[VOS_NUM_COMMA_TEXT_SIZE], freeText[VOS_NUM_COMMA_TEXT_SIZE];
  VOS_NumToStrWithComma(totals, totalText);
  VOS_NumToStrWithComma(frees, freeText);
  (void)VOS_ShowPrintf(channel, "\r\nTotal                %3u %#12s  %#12s          ---       %3d%%", pieces, totalText,
                       freeText, static_cast<int>(vosMemUseRate(totals, frees)));
  const uint32_t damaged = m_uiMemDamageCnt.load();
  if (damaged != 0) (void)VOS_ShowPrintf(channel, "\r\nMemory is damaged! Detect times: %u", damaged);
  (void)VOS_ShowPrintf(channel, "\r\n%s", stars);
}
