// Partition table, piece heads, creation, append, give-back, deletion, growth settings
// and the look-ups from a name, a number or an address. Lock order: the table lock
// before a partition lock; a failed operation leaves the table as it was and gives back
// the heap memory it took.
#include "vos_mempt.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "osal_task.h"
#include "vos_errno.h"
#include "vos_string.h"

VosPtCb* m_pstPtCb = nullptr;
uint32_t* m_puvPtTotalSize = nullptr;
std::atomic<uint8_t> m_ucSysPtNo{0};
uint8_t m_ucMaxPtNum = 0;
uint32_t m_uiMaxAppendNum = 0;
char* m_pMemSnapshot = nullptr;
std::atomic<uint32_t> m_uiMemInited{0};
OsalLock m_stPtTblLock = 0;
uint32_t HashStep = 0;

namespace {

// Switches of automatic growth; both off in this system.
uint32_t g_autoFlexDefault = 0;
uint32_t g_positionSwitch = 0;

constexpr size_t kNameChars = VOS_MEMPT_NAME_LEN - 1;

#define MEMPT_REPORT(result, ...) VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, (result), __VA_ARGS__)

bool sameName(const char* a, const char* b) { return VOS_StrNCmp(a, b, kNameChars) == 0; }
void copyName(char* dest, const char* src) { vosNameFieldSet(dest, VOS_MEMPT_NAME_LEN, src); }

bool exists(VosPtNo no) {
  return no < m_ucMaxPtNum && m_pstPtCb != nullptr &&
         m_pstPtCb[no].uiMagic.load(std::memory_order_acquire) == VOS_MEMPT_CB_MAGIC;
}
bool badNumber(VosPtNo no) { return no == VOS_MEMPT_NONE || no >= m_ucMaxPtNum; }

void lockTable() { (void)OSAL_LockP(&m_stPtTblLock); }
void unlockTable() { (void)OSAL_LockV(&m_stPtTblLock); }
void lockPt(VosPtNo no) { (void)OSAL_LockP(&m_pstPtCb[no].stLock); }
void unlockPt(VosPtNo no) { (void)OSAL_LockV(&m_pstPtCb[no].stLock); }

VosPtPiece* pieceOf(VosPtListNode* n) {
  return reinterpret_cast<VosPtPiece*>(reinterpret_cast<char*>(n) - offsetof(VosPtPiece, stNode));
}
void listInit(VosPtListNode* head) { head->next = head->prev = head; }
void listPushFront(VosPtListNode* head, VosPtListNode* n) {
  n->next = head->next;
  n->prev = head;
  head->next->prev = n;
  head->next = n;
}
void listUnlink(VosPtListNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}

char* pieceHeadAt(void* a) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(a);
  return reinterpret_cast<char*>((p + VOS_MEMPT_PIECE_ALIGN - 1) & ~uintptr_t(VOS_MEMPT_PIECE_ALIGN - 1));
}

bool overlaps(const VosPtPiece* piece, const char* a, uint32_t n) {
  const char* start = static_cast<const char*>(piece->pStartAddr);
  return start < a + n && a < start + piece->uvSize;
}
bool holds(const VosPtPiece* piece, const void* x) {
  const char* start = static_cast<const char*>(piece->pStartAddr);
  return start <= static_cast<const char*>(x) && static_cast<const char*>(x) < start + piece->uvSize;
}

// Whether a piece of partition no overlaps [a, a + n); the caller holds its lock.
bool partitionOverlaps(VosPtNo no, const char* a, uint32_t n) {
  VosPtListNode* head = &m_pstPtCb[no].stPieceList;
  for (VosPtListNode* it = head->next; it != head; it = it->next) {
    const VosPtPiece* piece = pieceOf(it);
    if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) break;
    if (overlaps(piece, a, n)) return true;
  }
  return false;
}

void refreshTotal(VosPtCb* cb, int64_t fallbackDelta) {
  if (cb->stAlgoFunc.pfnGetInfo != nullptr) {
    uint32_t total = 0, free = 0;
    (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &free);
    cb->uvTotalSize = total;
  } else {
    cb->uvTotalSize = static_cast<uint32_t>(cb->uvTotalSize + fallbackDelta);
  }
}

void sizeNotice(VosPtNo no, uint32_t kind, uint32_t size) {
  auto hook = vosHookGet<VosMemPtSizeNotice>(VOS_HOOK_MEMPT_SIZE_NOTICE);
  if (hook != nullptr) hook(no, kind, size);
}
void notice(VosHookSlot slot, VosPtNo no) {
  auto hook = vosHookGet<VosMemPtNotice>(slot);
  if (hook != nullptr) hook(no);
}

}  // namespace

VosResult vosMemPtAlloc(uint32_t uvSize, void** ppAddr, uint8_t* pucMemSrc) {
  if (uvSize == 0) return VOS_ERR_MEMPT_PARAM;
  if (pucMemSrc != nullptr) *pucMemSrc = VOS_MEMPT_SRC_HEAP;
  void* p = std::malloc(uvSize);
  if (p == nullptr) {
    MEMPT_REPORT(VOS_ERR_MEMPT_NO_MEMORY, "[ZARVO-%s]:malloc(%lu) fail.", static_cast<unsigned long>(uvSize));
    return VOS_ERR_MEMPT_NO_MEMORY;
  }
  *ppAddr = p;
  return 0;
}

void vosMemPtFree(void* address, uint32_t, uint8_t) { std::free(address); }

VosResult vosMemPtInit() {
  if (m_uiMemInited.load() == 0) {
    g_autoFlexDefault = 0;
    m_uiMaxAppendNum = VOS_MEMPT_MAX_APPEND_NUM;
    m_ucMaxPtNum = VOS_MEMPT_MAX_PT_NUM;
    const size_t cbBytes = m_ucMaxPtNum * sizeof(VosPtCb);
    void* table = std::malloc(cbBytes);
    if (table == nullptr) {
      MEMPT_REPORT(VOS_ERR_MEMPT_NO_MEMORY, "[ZARVO-%s]:malloc(%lu) for partition control block fail.",
                   static_cast<unsigned long>(cbBytes));
      return VOS_ERR_MEMPT_NO_MEMORY;
    }
    std::memset(table, 0, cbBytes);
    m_pstPtCb = static_cast<VosPtCb*>(table);
    for (uint32_t i = 0; i < m_ucMaxPtNum; ++i) new (&m_pstPtCb[i]) VosPtCb{};
    const size_t totalBytes = m_ucMaxPtNum * sizeof(uint32_t);
    m_puvPtTotalSize = static_cast<uint32_t*>(std::calloc(m_ucMaxPtNum, sizeof(uint32_t)));
    if (m_puvPtTotalSize == nullptr) {
      MEMPT_REPORT(VOS_ERR_MEMPT_NO_MEMORY, "[ZARVO-%s]:malloc(%lu) for partition total size fail.",
                   static_cast<unsigned long>(totalBytes));
      return VOS_ERR_MEMPT_NO_MEMORY;
    }
    for (uint32_t i = 0; i < m_ucMaxPtNum; ++i) {
      m_pstPtCb[i].uiCfgFlag = 1;
      listInit(&m_pstPtCb[i].stPieceList);
      (void)OSAL_LockCreate(&m_pstPtCb[i].stLock);
    }
    (void)OSAL_LockCreate(&m_stPtTblLock);
    (void)OSAL_LockCreate(&g_vosMemAlgoPoolLock);
    m_pMemSnapshot = static_cast<char*>(std::malloc(VOS_MEMPT_SNAPSHOT_SIZE));
    if (m_pMemSnapshot == nullptr) {
      MEMPT_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:malloc (%u) for mem snapshot failed.", VOS_MEMPT_SNAPSHOT_SIZE);
      return VOS_ERR_NOMEM;
    }
    m_pMemSnapshot[0] = '\0';
    HashStep = 0;
    m_uiMemInited.store(1);
  }
  VosPtNo no = VOS_MEMPT_NONE;
  const VosResult r = vosMemPtCreatePt("vos_mempt.SYSPT", "SYSPT", &no);
  if (r != 0) {
    MEMPT_REPORT(r, "[ZARVO-%s]:Create system partion fail.");
    return r;
  }
  m_ucSysPtNo.store(no);
  if (VOS_MemPtNoGet("SYSPT", &no) != 0) {
    MEMPT_REPORT(0xFFFFFFFFu, "[Zarvo-%s]: Cfgfile Create SYSPT failed!\n");
    return 0xFFFFFFFFu;
  }
  return 0;
}

VosResult vosMemPtCreatePt(const char*, const char* ptName, VosPtNo* pucPtNo) {
  const char* algoCfg = "vos_memdlm.DLM";
  const char* algoName = "DLM";
  (void)OSAL_MemInit();  // no preset memory on this platform: the heap gives it
  const VosResult reg = vosMemDlmAlgoReg(algoCfg, algoName);
  if (reg != 0) return reg;
  VosPtNo no = VOS_MEMPT_NONE;
  const VosResult r = VOS_MemPtCreateEx(ptName, algoName, nullptr, nullptr, VOS_MEMPT_SYS_SIZE, &no);
  if (r != 0) {
    MEMPT_REPORT(r, "[Zarvo-%s]:Create Pt %s Failed\n", ptName);
    return r;
  }
  m_pstPtCb[no].uiCfgFlag = 1;
  if (pucPtNo != nullptr) *pucPtNo = no;
  return 0;
}

VosResult VOS_MemPtCreateEx(const char* pszPtName, const char* pszAlgoName, const void* formatConfig, void* pAddr,
                            uint32_t uvSize, VosPtNo* pucPtNo) {
  if (pszPtName == nullptr || pszAlgoName == nullptr || pucPtNo == nullptr) {
    MEMPT_REPORT(VOS_ERR_MEMPT_PARAM, "[ZARVO-%s]:Inval Param pszPtName(%s), pszAlgoName(%s), pucPtNo(0x%p).",
                 pszPtName == nullptr ? "null" : pszPtName, pszAlgoName == nullptr ? "null" : pszAlgoName,
                 static_cast<void*>(pucPtNo));
    return VOS_ERR_MEMPT_PARAM;
  }
  if (uvSize < VOS_MEMPT_MIN_SIZE) {
    MEMPT_REPORT(VOS_ERR_MEMPT_SIZE, "[ZARVO-%s]:pszPtName(%s), Inval Param uvSize(%lu) < 32k.", pszPtName,
                 static_cast<unsigned long>(uvSize));
    return VOS_ERR_MEMPT_SIZE;
  }
  *pucPtNo = VOS_MEMPT_NONE;
  uint8_t source = VOS_MEMPT_SRC_CALLER;
  char* a = static_cast<char*>(pAddr);
  if (a == nullptr) {
    void* memory = nullptr;
    const VosResult r = vosMemPtAlloc(uvSize, &memory, &source);
    if (r != 0) {
      MEMPT_REPORT(r, "[ZARVO-%s]:pszPtName(%s), alloc memory(%lu) fail.", pszPtName,
                   static_cast<unsigned long>(uvSize));
      return r;
    }
    a = static_cast<char*>(memory);
  }
  // Every failure from here on gives heap memory back; the caller's memory is left alone.
  auto fail = [&](VosResult code) {
    unlockTable();
    if (source == VOS_MEMPT_SRC_HEAP) vosMemPtFree(a, uvSize, source);
    return code;
  };
  lockTable();
  VosPtNo slot = VOS_MEMPT_NONE;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    VosPtCb* cb = &m_pstPtCb[no];
    if (cb->uiMagic.load() != VOS_MEMPT_CB_MAGIC) {
      if (slot == VOS_MEMPT_NONE) slot = no;
      continue;
    }
    if (sameName(cb->szPtName, pszPtName)) {
      MEMPT_REPORT(VOS_ERR_MEMPT_NAME_EXISTS, "[ZARVO-%s]: Partition(%s) already exists.", pszPtName);
      return fail(VOS_ERR_MEMPT_NAME_EXISTS);
    }
    lockPt(no);
    const bool clash = partitionOverlaps(no, a, uvSize);
    unlockPt(no);
    if (clash) {
      MEMPT_REPORT(VOS_ERR_MEMPT_OVERLAP, "[ZARVO-%s]: Partition(%s) address(0x%p) memory overlap.", pszPtName, pAddr);
      return fail(VOS_ERR_MEMPT_OVERLAP);
    }
  }
  if (slot == VOS_MEMPT_NONE) {
    MEMPT_REPORT(VOS_ERR_MEMPT_NO_FREE_CB, "[ZARVO-%s]: No free PtCB m_ucMaxPtNum(%u).",
                 static_cast<unsigned>(m_ucMaxPtNum));
    return fail(VOS_ERR_MEMPT_NO_FREE_CB);
  }
  VosMemAlgo algo{};
  if (!vosMemAlgoFind(pszAlgoName, &algo)) {
    MEMPT_REPORT(VOS_ERR_MEMPT_NO_ALGO, "[ZARVO-%s]: Algo(%s) is not registered.", pszAlgoName);
    return fail(VOS_ERR_MEMPT_NO_ALGO);
  }
  char* h = pieceHeadAt(a);
  if (reinterpret_cast<uintptr_t>(a) + uvSize < reinterpret_cast<uintptr_t>(h) + VOS_MEMPT_PIECE_HEAD) {
    MEMPT_REPORT(VOS_ERR_MEMPT_SIZE, "[ZARVO-%s]: PtAddr(0x%p), size(%lu) is too small.", static_cast<void*>(h),
                 static_cast<unsigned long>(uvSize));
    return fail(VOS_ERR_MEMPT_SIZE);
  }
  char* areaStart = h + VOS_MEMPT_PIECE_HEAD;
  const uint32_t areaSize = static_cast<uint32_t>(uvSize - (areaStart - a)) & ~3u;
  void* inst = algo.pfnFormat(areaStart, areaSize, formatConfig);
  if (inst == nullptr) {
    MEMPT_REPORT(VOS_ERR_MEMPT_FORMAT, "[ZARVO-%s]: Format fail (pfnFormat=0x%p).",
                 reinterpret_cast<void*>(algo.pfnFormat));
    return fail(VOS_ERR_MEMPT_FORMAT);
  }
  m_puvPtTotalSize[slot] = uvSize;
  VosPtCb* cb = &m_pstPtCb[slot];
  copyName(cb->szPtName, pszPtName);
  copyName(cb->szAlgoName, pszAlgoName);
  cb->stAlgoFunc = algo;
  cb->pAlgoInst = inst;
  cb->uvTotalSize = uvSize;
  if (algo.pfnGetInfo != nullptr) refreshTotal(cb, 0);
  auto* piece = reinterpret_cast<VosPtPiece*>(h);
  piece->uiPieceType = VOS_MEMPT_PIECE_CREATED;
  piece->pStartAddr = a;
  piece->uvSize = uvSize;
  piece->uvUsedSize = 0;
  piece->ucMemSrc = source;
  piece->uiMagic = VOS_MEMPT_PIECE_MAGIC;
  listPushFront(&cb->stPieceList, &piece->stNode);
  cb->uiAppendNum = 0;
  cb->pfnGetAppendSize = nullptr;
  cb->pfnGetKeepSize = nullptr;
  cb->uiFlag = g_autoFlexDefault;
  cb->uvCreateSize = uvSize;
  cb->uvUsedSize = 0;
  cb->enPosition = g_positionSwitch != 0 ? 1 : 0;
  cb->uiMagic.store(VOS_MEMPT_CB_MAGIC, std::memory_order_release);
  sizeNotice(slot, VOS_MEMPT_NOTICE_CREATED, 0);
  notice(VOS_HOOK_MEMPT_CREATED, slot);
  *pucPtNo = slot;
  unlockTable();
  return 0;
}

VosResult VOS_MemPtAppend(VosPtNo ucPtNo, void* pAddr, uint32_t uvSize) {
  if (badNumber(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_MEMPT_PARAM, "[ZARVO-%s]:m_ucMaxPtNum(%u), Inval Param ucPtNo(%u).",
                 static_cast<unsigned>(m_ucMaxPtNum), static_cast<unsigned>(ucPtNo));
    return VOS_ERR_MEMPT_PARAM;
  }
  if (uvSize < VOS_MEMPT_MIN_APPEND) {
    MEMPT_REPORT(VOS_ERR_MEMPT_PIECE_SMALL, "[ZARVO-%s]:ucPtNo(%u), Inval Param pAddr(0x%p), uvSize(%lu).",
                 static_cast<unsigned>(ucPtNo), pAddr, static_cast<unsigned long>(uvSize));
    return VOS_ERR_MEMPT_PIECE_SMALL;
  }
  lockTable();
  const bool present = exists(ucPtNo);
  unlockTable();
  if (!present) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  char* a = static_cast<char*>(pAddr);
  uint8_t source = VOS_MEMPT_SRC_CALLER;
  uint32_t type = VOS_MEMPT_PIECE_CALLER;
  bool tableHeld = false;
  bool ptHeld = false;
  auto fail = [&](VosResult code) {
    if (ptHeld) unlockPt(ucPtNo);
    if (tableHeld) unlockTable();
    if (source == VOS_MEMPT_SRC_HEAP) vosMemPtFree(a, uvSize, source);
    return code;
  };
  if (a == nullptr) {
    void* memory = nullptr;
    const VosResult r = vosMemPtAlloc(uvSize, &memory, &source);
    if (r != 0) {
      MEMPT_REPORT(r, "[ZARVO-%s]:MemPt(%u) malloc(%lu) fail.", static_cast<unsigned>(ucPtNo),
                   static_cast<unsigned long>(uvSize));
      return r;
    }
    a = static_cast<char*>(memory);
    type = VOS_MEMPT_PIECE_HEAP;
  } else {
    lockTable();
    tableHeld = true;
    for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
      if (!exists(no)) continue;
      lockPt(no);
      const bool clash = partitionOverlaps(no, a, uvSize);
      unlockPt(no);
      if (clash) {
        MEMPT_REPORT(VOS_ERR_MEMPT_OVERLAP, "[ZARVO-%s]:MemPtNo(%u), memory pAddr(0x%p) overlap.",
                     static_cast<unsigned>(ucPtNo), pAddr);
        return fail(VOS_ERR_MEMPT_OVERLAP);
      }
    }
  }
  char* h = pieceHeadAt(a);
  char* s = h + VOS_MEMPT_PIECE_HEAD;
  if (static_cast<uint64_t>(s - a) >= uvSize) {
    MEMPT_REPORT(VOS_ERR_MEMPT_PIECE_SMALL, "[ZARVO-%s]:MemPtNo(%u), piece size(%lu) is too small.",
                 static_cast<unsigned>(ucPtNo), static_cast<unsigned long>(uvSize));
    return fail(VOS_ERR_MEMPT_PIECE_SMALL);
  }
  const uint32_t areaSize = static_cast<uint32_t>(uvSize - (s - a)) & ~3u;
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return fail(VOS_ERR_INVAL);
  }
  lockPt(ucPtNo);
  ptHeld = true;
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return fail(VOS_ERR_INVAL);
  }
  if (cb->stAlgoFunc.pfnAppend == nullptr) {
    MEMPT_REPORT(VOS_ERR_MEMPT_NO_APPEND, "[ZARVO-%s]:MemPtNo(%u), pfnAppend is null.", static_cast<unsigned>(ucPtNo));
    return fail(VOS_ERR_MEMPT_NO_APPEND);
  }
  if (cb->uiAppendNum >= m_uiMaxAppendNum) {
    MEMPT_REPORT(VOS_ERR_MEMPT_APPEND_FULL,
                 "[ZARVO-%s]:the current used append num in MemPtNo(%u) is %u, it has exceed the max mem append num(%u)",
                 static_cast<unsigned>(ucPtNo), cb->uiAppendNum, m_uiMaxAppendNum);
    return fail(VOS_ERR_MEMPT_APPEND_FULL);
  }
  const uint32_t r = cb->stAlgoFunc.pfnAppend(cb->pAlgoInst, s, areaSize);
  if (r != 0) {
    MEMPT_REPORT(r, "[ZARVO-%s]:MemPtNo(%u), call pfnAppend fail.", static_cast<unsigned>(ucPtNo));
    return fail(VOS_ERR_MEMPT_APPEND_FAIL);
  }
  m_puvPtTotalSize[ucPtNo] += uvSize;
  refreshTotal(cb, uvSize);
  auto* piece = reinterpret_cast<VosPtPiece*>(h);
  piece->pStartAddr = a;
  piece->uvSize = uvSize;
  piece->uvUsedSize = 0;
  piece->ucMemSrc = source;
  piece->uiPieceType = type;
  piece->uiMagic = VOS_MEMPT_PIECE_MAGIC;
  listPushFront(&cb->stPieceList, &piece->stNode);
  cb->uiAppendNum += 1;
  cb->uiFlag |= VOS_MEMPT_FLAG_APPENDED;
  unlockPt(ucPtNo);
  if (tableHeld) unlockTable();
  sizeNotice(ucPtNo, VOS_MEMPT_NOTICE_APPENDED, uvSize);
  return 0;
}

VosResult VOS_MemPtAutoFlexSetEx(VosPtNo ucPtNo, uint32_t enable, uint32_t enPosition, VosMemPtSizeFunc pfnGetAppendSize,
                                 VosMemPtSizeFunc pfnGetKeepSize, VosMemPtSizeFunc pfnGetMaxAppendSize) {
  if (VOS_MemPtIsInstalled(ucPtNo) == 0) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (enable != 0 && enPosition > 1) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param enPosition(%u).", enPosition);
    return VOS_ERR_INVAL;
  }
  lockPt(ucPtNo);
  if (!exists(ucPtNo)) {
    unlockPt(ucPtNo);
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (enable == 0) {
    cb->uiFlag = cb->uiAppendNum != 0 ? VOS_MEMPT_FLAG_APPENDED : 0;
  } else {
    cb->uiFlag |= VOS_MEMPT_FLAG_AUTOFLEX;
    cb->enPosition = enPosition == 1 && g_positionSwitch != 0 ? 1 : 0;
    cb->pfnGetAppendSize = pfnGetAppendSize;
    cb->pfnGetKeepSize = pfnGetKeepSize;
    cb->pfnGetMaxAppendSize = pfnGetMaxAppendSize;
  }
  unlockPt(ucPtNo);
  return 0;
}

VosResult VOS_MemPtAutoFlexSet(VosPtNo ucPtNo, uint32_t enable, uint32_t enPosition, VosMemPtSizeFunc pfnGetAppendSize,
                               VosMemPtSizeFunc pfnGetKeepSize) {
  return VOS_MemPtAutoFlexSetEx(ucPtNo, enable, enPosition, pfnGetAppendSize, pfnGetKeepSize, pfnGetAppendSize);
}

void VOS_MemPtAutoFlexPosSet(uint32_t value) {
  if (g_autoFlexDefault == 0) return;
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (exists(no)) m_pstPtCb[no].enPosition = value;
  }
}

uint32_t VOS_MemPtShrink(VosPtNo ucPtNo, void* pAddr) {
  if (badNumber(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param ucPtNo(%u).", static_cast<unsigned>(ucPtNo));
    return 0;
  }
  if (pAddr == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPtNo(%u), the Param pAddr is null.", static_cast<unsigned>(ucPtNo));
    return 0;
  }
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return 0;
  }
  lockPt(ucPtNo);
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  if (!exists(ucPtNo)) {
    unlockPt(ucPtNo);
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return 0;
  }
  if (cb->stAlgoFunc.pfnUnAppend == nullptr) {
    unlockPt(ucPtNo);
    return 0;
  }
  VosPtPiece* candidate = nullptr;
  for (VosPtListNode* it = cb->stPieceList.next; it != &cb->stPieceList; it = it->next) {
    VosPtPiece* piece = pieceOf(it);
    if (piece->pStartAddr == pAddr && piece->uiMagic == VOS_MEMPT_PIECE_MAGIC) {
      candidate = piece;
      break;
    }
  }
  if (candidate == nullptr || candidate->uiPieceType != VOS_MEMPT_PIECE_CALLER || candidate->uvUsedSize != 0 ||
      cb->stAlgoFunc.pfnUnAppend(cb->pAlgoInst, reinterpret_cast<char*>(candidate) + VOS_MEMPT_PIECE_HEAD) != 0) {
    unlockPt(ucPtNo);
    return 0;
  }
  const uint32_t size = candidate->uvSize;
  listUnlink(&candidate->stNode);
  candidate->uiMagic = 0;
  cb->uiAppendNum -= 1;
  refreshTotal(cb, -static_cast<int64_t>(size));
  if (cb->uiAppendNum == 0) cb->uiFlag &= VOS_MEMPT_FLAG_AUTOFLEX;
  m_puvPtTotalSize[ucPtNo] -= size;
  unlockPt(ucPtNo);
  sizeNotice(ucPtNo, VOS_MEMPT_NOTICE_GIVEN_BACK, size);
  return 1;
}

VosResult VOS_MemPtDelete(VosPtNo ucPtNo) {
  if (badNumber(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MaxPtNum(%u), inval param ucPtNo(%u).", static_cast<unsigned>(m_ucMaxPtNum),
                 static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (ucPtNo == m_ucSysPtNo.load()) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Can't delete the system memory partition(%u), inval param ucPtNo(%u).",
                 static_cast<unsigned>(m_ucSysPtNo.load()), static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:ucPtNo(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  lockTable();
  lockPt(ucPtNo);
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  auto unlockBoth = [&] {
    unlockPt(ucPtNo);
    unlockTable();
  };
  if (!exists(ucPtNo)) {
    unlockBoth();
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:ucPtNo(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (const uint32_t used = cb->uvUsedSize; used != 0) {
    unlockBoth();
    MEMPT_REPORT(VOS_ERR_MEMPT_USED, "[ZARVO-%s]:ucPtNo(%u) have %lu Bytes used memory.", static_cast<unsigned>(ucPtNo),
                 static_cast<unsigned long>(used));
    return VOS_ERR_MEMPT_USED;
  }
  for (VosPtListNode* it = cb->stPieceList.next; it != &cb->stPieceList; it = it->next) {
    VosPtPiece* piece = pieceOf(it);
    if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
      unlockBoth();
      MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.", static_cast<unsigned>(ucPtNo),
                   static_cast<void*>(piece));
      return VOS_ERR_INVAL;
    }
  }
  cb->uiMagic.store(0, std::memory_order_release);
  VosPtListNode moved;
  listInit(&moved);
  if (cb->stPieceList.next != &cb->stPieceList) {
    moved.next = cb->stPieceList.next;
    moved.prev = cb->stPieceList.prev;
    moved.next->prev = &moved;
    moved.prev->next = &moved;
    listInit(&cb->stPieceList);
  }
  void* inst = cb->pAlgoInst;
  auto unAppend = cb->stAlgoFunc.pfnUnAppend;
  notice(VOS_HOOK_MEMPT_DELETE_START, ucPtNo);
  unlockPt(ucPtNo);
  sizeNotice(ucPtNo, VOS_MEMPT_NOTICE_DELETED, 0);
  cb->pAlgoInst = nullptr;
  cb->pfnGetMaxAppendSize = nullptr;
  cb->stAlgoFunc = VosMemAlgo{};
  cb->uiAppendNum = 0;
  cb->enPosition = 0;
  cb->pfnGetAppendSize = nullptr;
  cb->pfnGetKeepSize = nullptr;
  std::memset(cb->szAlgoName, 0, sizeof cb->szAlgoName);
  std::memset(cb->szPtName, 0, sizeof cb->szPtName);
  cb->uiCfgFlag = 0;
  cb->uiFlag = 0;
  cb->uvCreateSize = 0;
  cb->uvTotalSize = 0;
  cb->uvUsedSize = 0;
  m_puvPtTotalSize[ucPtNo] = 0;
  notice(VOS_HOOK_MEMPT_DELETED, ucPtNo);
  unlockTable();
  // Newest first: appended pieces leave the instance before the piece that holds it goes.
  while (moved.next != &moved) {
    VosPtPiece* piece = pieceOf(moved.next);
    listUnlink(&piece->stNode);
    if (piece->uiPieceType == VOS_MEMPT_PIECE_HEAP && piece->uvUsedSize == 0 && unAppend != nullptr) {
      (void)unAppend(inst, reinterpret_cast<char*>(piece) + VOS_MEMPT_PIECE_HEAD);
    }
    if (piece->ucMemSrc == VOS_MEMPT_SRC_HEAP) {
      piece->uiMagic = 0;
      vosMemPtFree(piece->pStartAddr, piece->uvSize, piece->ucMemSrc);
    } else {
      piece->uiMagic = 0;
    }
  }
  return 0;
}

namespace {
// Walks the pieces of every existing partition, locking each one unless the caller holds
// its lock already; visit answers true to end the walk.
template <typename Visit>
bool walkPieces(VosPtNo lockedPtNo, const char* damagedText, Visit visit) {
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (!exists(no)) continue;
    const bool take = no != lockedPtNo;
    if (take) lockPt(no);
    bool done = false;
    VosPtListNode* head = &m_pstPtCb[no].stPieceList;
    for (VosPtListNode* it = head->next; it != head && !done; it = it->next) {
      VosPtPiece* piece = pieceOf(it);
      if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
        MEMPT_REPORT(VOS_ERR_INVAL, damagedText, static_cast<unsigned>(no), static_cast<void*>(piece));
        break;
      }
      done = visit(no, piece);
    }
    if (take) unlockPt(no);
    if (done) return true;
  }
  return false;
}
}  // namespace

VosResult VOS_MemPtFind(const void* address, VosPtNo* pucPtNo, VosPtNo ucLockedPtNo) {
  if (m_uiMemInited.load() == 0 || address == nullptr || pucPtNo == nullptr) return VOS_ERR_INVAL;
  VosPtNo found = VOS_MEMPT_NONE;
  walkPieces(ucLockedPtNo, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.", [&](VosPtNo no, VosPtPiece* piece) {
    if (!holds(piece, address)) return false;
    found = no;
    return true;
  });
  if (found == VOS_MEMPT_NONE) return VOS_ERR_INVAL;
  *pucPtNo = found;
  return 0;
}

uint32_t VOS_MemAddrInZarvoRangeIs(const void* address) {
  if (m_uiMemInited.load() == 0) return 0;
  return walkPieces(VOS_MEMPT_NONE, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.",
                    [&](VosPtNo, VosPtPiece* piece) { return holds(piece, address); })
             ? 1
             : 0;
}

uint32_t VOS_MemInZARVORange(const void* begin, const void* end, uint32_t* pulLen) {
  if (begin == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid begin address(0x%p).", begin);
    return 0;
  }
  if (end == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid end address(0x%p).", end);
    return 0;
  }
  if (end < begin) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: begin address(0x%p) > end address(0x%p)!", begin, end);
    return 0;
  }
  if (pulLen != nullptr) *pulLen = 0xFFFFFFFFu;
  if (m_uiMemInited.load() == 0) return 0;
  uint32_t answer = 0;
  walkPieces(VOS_MEMPT_NONE, "[ZARVO-%s]: MemPtNo(%u) Piece(0x%p) head was damaged!", [&](VosPtNo, VosPtPiece* piece) {
    if (!holds(piece, begin)) return false;
    const char* pieceEnd = static_cast<const char*>(piece->pStartAddr) + piece->uvSize;
    if (static_cast<const char*>(end) < pieceEnd) {
      answer = 1;
      return true;
    }
    if (pulLen == nullptr) return false;
    *pulLen = static_cast<uint32_t>(pieceEnd - static_cast<const char*>(begin));
    return true;
  });
  return answer;
}

VosResult VOS_MemPtPieceStartAddrGet(VosPtNo ucPtNo, const void* pAddr, void** ppStartAddr, uint32_t* puiPtBlockSize) {
  if (pAddr == nullptr || ppStartAddr == nullptr || puiPtBlockSize == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                 pAddr == nullptr ? "pAddr" : (ppStartAddr == nullptr ? "ppStartAddr" : "puiPtBlockSize"));
    return VOS_ERR_INVAL;
  }
  if (badNumber(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid MemPtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: MemPtNo(%u) is not created!", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  VosPtListNode* head = &m_pstPtCb[ucPtNo].stPieceList;
  for (VosPtListNode* it = head->next; it != head; it = it->next) {
    VosPtPiece* piece = pieceOf(it);
    if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
      MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPtNo(%u) piece(0x%p) was damaged.", static_cast<unsigned>(ucPtNo),
                   static_cast<void*>(piece));
      return VOS_ERR_INVAL;
    }
    if (holds(piece, pAddr)) {
      *ppStartAddr = piece->pStartAddr;
      *puiPtBlockSize = piece->uvSize;
      return 0;
    }
  }
  MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid pAddr(0x%p), is not in the MemPtNo(%u) range.", pAddr,
               static_cast<unsigned>(ucPtNo));
  return VOS_ERR_INVAL;
}

VosResult vosMemPtAddrInPt(const void* address, VosPtNo ucPtNo) {
  if (ucPtNo >= m_ucMaxPtNum || m_pstPtCb == nullptr) return VOS_ERR_INVAL;
  VosPtListNode* head = &m_pstPtCb[ucPtNo].stPieceList;
  for (VosPtListNode* it = head->next; it != head; it = it->next) {
    if (holds(pieceOf(it), address)) return 0;
  }
  return VOS_ERR_INVAL;
}

uint32_t vosMemPtIsInstalled(VosPtNo ucPtNo) {
  if (ucPtNo == VOS_MEMPT_NONE) return 0;
  if (ucPtNo >= m_ucMaxPtNum) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:m_ucMaxPtNum(%u), Inval Param ucPtNo(%u).",
                 static_cast<unsigned>(m_ucMaxPtNum), static_cast<unsigned>(ucPtNo));
    return 0;
  }
  return exists(ucPtNo) ? 1 : 0;
}

uint32_t VOS_MemPtIsInstalled(VosPtNo ucPtNo) {
  if (ucPtNo == VOS_MEMPT_NONE) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:m_ucMaxPtNum(%u), Inval Param ucPtNo(%u).",
                 static_cast<unsigned>(m_ucMaxPtNum), static_cast<unsigned>(ucPtNo));
    return 0;
  }
  return vosMemPtIsInstalled(ucPtNo);
}

VosResult VOS_MemPtNoGet(const char* pszPtName, VosPtNo* pucPtNo) {
  if (pszPtName == nullptr || pucPtNo == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!", pszPtName == nullptr ? "pszPtName" : "pucPtNo");
    return VOS_ERR_INVAL;
  }
  if (m_uiMemInited.load() == 0) {
    *pucPtNo = VOS_MEMPT_NONE;
    return 0xFFFFFFFFu;
  }
  lockTable();
  for (VosPtNo no = 0; no < m_ucMaxPtNum; ++no) {
    if (exists(no) && sameName(m_pstPtCb[no].szPtName, pszPtName)) {
      *pucPtNo = no;
      unlockTable();
      return 0;
    }
  }
  unlockTable();
  *pucPtNo = VOS_MEMPT_NONE;
  return 0xFFFFFFFFu;
}

VosResult VOS_MemPtNameGetByPtNo(VosPtNo ucPtNo, char* pszPtName) {
  if (pszPtName == nullptr || ucPtNo >= m_ucMaxPtNum) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pszPtName(0x%p) or ucPtNo(%u).", static_cast<void*>(pszPtName),
                 static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  lockTable();
  if (!exists(ucPtNo)) {
    unlockTable();
    return VOS_ERR_INVAL;
  }
  std::memset(pszPtName, 0, VOS_MEMPT_NAME_LEN);
  std::memcpy(pszPtName, m_pstPtCb[ucPtNo].szPtName, kNameChars);
  unlockTable();
  return 0;
}

namespace {

// The opening of the size queries: true with the partition locked; false, reported in the
// name of the entry point, when the number is out of range or names no partition.
bool sizeQueryOpen(const char* entryName, VosPtNo ucPtNo, const char* notCreatedFormat) {
  if (ucPtNo >= m_ucMaxPtNum) {
    VOS_REPORT_PRINT_AS(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, VOS_ERR_INVAL, entryName,
                        "[ZARVO-%s]:The Param ucPtNo(%u) >= MaxPtNo(%u).", static_cast<unsigned>(ucPtNo),
                        static_cast<unsigned>(m_ucMaxPtNum));
    return false;
  }
  lockPt(ucPtNo);
  if (!exists(ucPtNo)) {
    unlockPt(ucPtNo);
    VOS_REPORT_PRINT_AS(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, VOS_ERR_INVAL, entryName, notCreatedFormat,
                        static_cast<unsigned>(ucPtNo));
    return false;
  }
  return true;
}

}  // namespace

uint32_t VOS_MemPtFreeSizeGet(VosPtNo ucPtNo) {
  if (!sizeQueryOpen(__func__, ucPtNo, "[ZARVO-%s]:MemPtNo(%u) is not created!")) return 0xFFFFFFFFu;
  VosPtCb* cb = &m_pstPtCb[ucPtNo];
  uint32_t total = 0, free = 0;
  if (cb->stAlgoFunc.pfnGetInfo != nullptr) (void)cb->stAlgoFunc.pfnGetInfo(cb->pAlgoInst, &total, &free);
  unlockPt(ucPtNo);
  return free;
}

uint32_t VOS_MemPtTotalSizeGet(VosPtNo ucPtNo) {
  if (!sizeQueryOpen(__func__, ucPtNo, "[ZARVO-%s]:MemPtNo(%u) is not created.")) return 0xFFFFFFFFu;
  uint32_t sum = 0;
  VosPtListNode* head = &m_pstPtCb[ucPtNo].stPieceList;
  for (VosPtListNode* it = head->next; it != head; it = it->next) {
    const VosPtPiece* piece = pieceOf(it);
    if (piece->uiMagic != VOS_MEMPT_PIECE_MAGIC) {
      sum = 0xFFFFFFFFu;
      break;
    }
    sum += piece->uvSize;
  }
  unlockPt(ucPtNo);
  return sum;
}

VosResult VOS_MemPtTypeNumGet(VosPtNo ucPtNo, uint32_t* puiTypeNum) {
  if (badNumber(ucPtNo) || m_uiMemInited.load() == 0) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: Invalid PtNo(%u).", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (!exists(ucPtNo)) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:MemPt(%u) is not installed.", static_cast<unsigned>(ucPtNo));
    return VOS_ERR_INVAL;
  }
  if (puiTypeNum == nullptr) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param puiTypeNum is null.");
    return VOS_ERR_INVAL;
  }
  *puiTypeNum = 0;
  auto typeNum = m_pstPtCb[ucPtNo].stAlgoFunc.pfnTypeNumGet;
  if (typeNum == nullptr) {
    MEMPT_REPORT(VOS_ERR_MEMPT_NO_CALLBACK, "[ZARVO-%s]:pfnTypeNumGet = 0!");
    return VOS_ERR_MEMPT_NO_CALLBACK;
  }
  *puiTypeNum = typeNum();
  return 0;
}

void* MEMPT_SysMalloc(VosPtNo, const uint32_t* puvSize) {
  if (puvSize == nullptr || *puvSize == 0) return nullptr;
  if (*puvSize > 0xFFFFFFFBu) {
    MEMPT_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]: uvSize(%lu) is too big.", static_cast<unsigned long>(*puvSize));
    return nullptr;
  }
  // The head word sits right before the result, which keeps the 16-byte block alignment.
  auto* p = static_cast<char*>(std::malloc(static_cast<size_t>(*puvSize) + VOS_MEMPT_SYSMALLOC_HEAD));
  if (p == nullptr) return nullptr;
  const uint32_t head = VOS_MEMPT_SYSMALLOC_TAG;
  std::memcpy(p + VOS_MEMPT_SYSMALLOC_HEAD - sizeof head, &head, sizeof head);
  return p + VOS_MEMPT_SYSMALLOC_HEAD;
}

VosResult VOS_MemPieceIdleHookReg(VosHookFunc hook) {
  vosHookStore(VOS_HOOK_MEM_PIECE_IDLE, hook);
  return 0;
}

VosResult VOS_MemFailHookReg(VosHookFunc hook) {
  vosHookStore(VOS_HOOK_MEM_FAIL, hook);
  return 0;
}
