// Memory partitions: named areas of one or more pieces, each managed by an allocation
// algorithm reached through the partition's own copy of the algorithm table.
#pragma once

#include <atomic>
#include <cstdint>

#include "osal_lock.h"
#include "vos_hook.h"
#include "vos_mempt_ext.h"
#include "vos_types.h"

using VosPtNo = uint8_t;

constexpr VosPtNo VOS_MEMPT_NONE = 0xFF;
constexpr uint32_t VOS_MEMPT_MAX_PT_NUM = 8;
constexpr uint32_t VOS_MEMPT_MAX_APPEND_NUM = 128;
constexpr uint32_t VOS_MEMPT_CB_MAGIC = 0xBEADFACE;
constexpr uint32_t VOS_MEMPT_PIECE_MAGIC = 0xFACEBEAD;
constexpr uint32_t VOS_MEMPT_SYS_SIZE = 33554432;
constexpr uint32_t VOS_MEMPT_MIN_SIZE = 32768;
constexpr uint32_t VOS_MEMPT_MIN_APPEND = 4096;
constexpr uint32_t VOS_MEMPT_NAME_LEN = 16;  // 15 characters and the terminating zero
constexpr uint32_t VOS_MEMPT_SNAPSHOT_SIZE = 2048;

// uiFlag bits.
constexpr uint32_t VOS_MEMPT_FLAG_AUTOFLEX = 0x1;
constexpr uint32_t VOS_MEMPT_FLAG_APPENDED = 0x10;

// Where piece memory came from, and what a piece is.
constexpr uint8_t VOS_MEMPT_SRC_HEAP = 0;
constexpr uint8_t VOS_MEMPT_SRC_CALLER = 2;
constexpr uint32_t VOS_MEMPT_PIECE_CREATED = 0;
constexpr uint32_t VOS_MEMPT_PIECE_HEAP = 1;
constexpr uint32_t VOS_MEMPT_PIECE_CALLER = 0x10;

enum : VosResult {
  VOS_ERR_MEMPT_OVERLAP = 0x21182711,
  VOS_ERR_MEMPT_NO_FREE_CB = 0x21182712,
  VOS_ERR_MEMPT_FORMAT = 0x21182713,
  VOS_ERR_MEMPT_APPEND_FAIL = 0x21182714,
  VOS_ERR_MEMPT_PIECE_SMALL = 0x21182715,
  VOS_ERR_MEMPT_NAME_EXISTS = 0x21182716,
  VOS_ERR_MEMPT_NO_MEMORY = 0x21182720,
  VOS_ERR_MEMPT_NO_APPEND = 0x21182721,
  VOS_ERR_MEMPT_SIZE = 0x21182724,
  VOS_ERR_MEMPT_NO_ALGO = 0x21182725,
  VOS_ERR_MEMPT_APPEND_FULL = 0x21182728,
  VOS_ERR_MEMPT_USED = 0x21182729,
  VOS_ERR_MEMPT_NO_CALLBACK = 0x21182730,
};

struct VosPtListNode {
  VosPtListNode* next;
  VosPtListNode* prev;
};

using VosMemPtSizeFunc = uint32_t (*)(VosPtNo ptNo);

// The head of every piece, at the first 16-byte boundary at or after the piece's address
// (its pointers need their alignment, and the area after it keeps blocks 16-aligned).
struct VosPtPiece {
  uint32_t uiMagic;
  VosPtListNode stNode;
  void* pStartAddr;
  uint32_t uvSize;
  uint32_t uvUsedSize;
  uint8_t ucMemSrc;
  uint8_t aucReserved[3];
  uint32_t uiPieceType;
};
constexpr uint32_t VOS_MEMPT_PIECE_ALIGN = 16;
constexpr uint32_t VOS_MEMPT_PIECE_HEAD =
    (sizeof(VosPtPiece) + VOS_MEMPT_PIECE_ALIGN - 1) & ~(VOS_MEMPT_PIECE_ALIGN - 1);
static_assert(VOS_MEMPT_PIECE_HEAD == 48, "piece head");

struct VosPtCb {
  std::atomic<uint32_t> uiMagic;  // set last at creation; tested without a lock
  uint32_t uiFlag;
  OsalLock stLock;
  void* pAlgoInst;
  uint32_t uvUsedSize;
  uint32_t uvTotalSize;
  uint32_t uvCreateSize;
  VosMemAlgo stAlgoFunc;
  uint32_t uiAppendNum;
  uint32_t enPosition;
  VosMemPtSizeFunc pfnGetAppendSize;
  VosMemPtSizeFunc pfnGetKeepSize;
  uint32_t uiCfgFlag;
  char szPtName[VOS_MEMPT_NAME_LEN];
  char szAlgoName[VOS_MEMPT_NAME_LEN];
  VosMemPtSizeFunc pfnGetMaxAppendSize;
  VosPtListNode stPieceList;
};

// Notices of the hook table this module calls.
using VosMemPtSizeNotice = void (*)(VosPtNo ptNo, uint32_t kind, uint32_t size);
using VosMemPtNotice = void (*)(VosPtNo ptNo);
constexpr uint32_t VOS_MEMPT_NOTICE_APPENDED = 0;
constexpr uint32_t VOS_MEMPT_NOTICE_CREATED = 1;
constexpr uint32_t VOS_MEMPT_NOTICE_DELETED = 2;
constexpr uint32_t VOS_MEMPT_NOTICE_GIVEN_BACK = 3;

// Module state (set up by vosMemPtInit).
extern VosPtCb* m_pstPtCb;
extern uint32_t* m_puvPtTotalSize;
extern std::atomic<uint8_t> m_ucSysPtNo;
extern uint8_t m_ucMaxPtNum;
extern uint32_t m_uiMaxAppendNum;
extern char* m_pMemSnapshot;
extern std::atomic<uint32_t> m_uiMemInited;
extern OsalLock m_stPtTblLock;
extern uint32_t HashStep;

VosResult vosMemPtInit();
VosResult vosMemPtCreatePt(const char* cfgName, const char* ptName, VosPtNo* pucPtNo);
VosResult VOS_MemPtCreateEx(const char* pszPtName, const char* pszAlgoName, const void* formatConfig, void* pAddr,
                            uint32_t uvSize, VosPtNo* pucPtNo);
VosResult VOS_MemPtAppend(VosPtNo ucPtNo, void* pAddr, uint32_t uvSize);
VosResult VOS_MemPtAutoFlexSetEx(VosPtNo ucPtNo, uint32_t enable, uint32_t enPosition, VosMemPtSizeFunc pfnGetAppendSize,
                                 VosMemPtSizeFunc pfnGetKeepSize, VosMemPtSizeFunc pfnGetMaxAppendSize);
VosResult VOS_MemPtAutoFlexSet(VosPtNo ucPtNo, uint32_t enable, uint32_t enPosition, VosMemPtSizeFunc pfnGetAppendSize,
                               VosMemPtSizeFunc pfnGetKeepSize);
void VOS_MemPtAutoFlexPosSet(uint32_t value);
uint32_t VOS_MemPtShrink(VosPtNo ucPtNo, void* pAddr);
VosResult VOS_MemPtDelete(VosPtNo ucPtNo);
VosResult VOS_MemPtFind(const void* address, VosPtNo* pucPtNo, VosPtNo ucLockedPtNo);
uint32_t VOS_MemAddrInZarvoRangeIs(const void* address);
uint32_t VOS_MemInZARVORange(const void* begin, const void* end, uint32_t* pulLen);
VosResult VOS_MemPtPieceStartAddrGet(VosPtNo ucPtNo, const void* pAddr, void** ppStartAddr, uint32_t* puiPtBlockSize);
VosResult vosMemPtAddrInPt(const void* address, VosPtNo ucPtNo);
uint32_t VOS_MemPtIsInstalled(VosPtNo ucPtNo);
uint32_t vosMemPtIsInstalled(VosPtNo ucPtNo);
VosResult VOS_MemPtNoGet(const char* pszPtName, VosPtNo* pucPtNo);
VosResult VOS_MemPtNameGetByPtNo(VosPtNo ucPtNo, char* pszPtName);
uint32_t VOS_MemPtFreeSizeGet(VosPtNo ucPtNo);
uint32_t VOS_MemPtTotalSizeGet(VosPtNo ucPtNo);
VosResult VOS_MemPtTypeNumGet(VosPtNo ucPtNo, uint32_t* puiTypeNum);
VosResult vosMemPtAlloc(uint32_t uvSize, void** ppAddr, uint8_t* pucMemSrc);
void vosMemPtFree(void* address, uint32_t size, uint8_t source);
// Heap memory with a head whose last word is the tag; the result follows the head.
constexpr uint32_t VOS_MEMPT_SYSMALLOC_TAG = 0xB000DEADu;
constexpr uint32_t VOS_MEMPT_SYSMALLOC_HEAD = 16;
void* MEMPT_SysMalloc(VosPtNo ucPtNo, const uint32_t* puvSize);
VosResult VOS_MemPieceIdleHookReg(VosHookFunc hook);
VosResult VOS_MemFailHookReg(VosHookFunc hook);
