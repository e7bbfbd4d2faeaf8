// Usage figures of the memory partitions: per-partition and per-piece records, use rates,
// block counts by type, grand totals and the debug table of the show command.
#pragma once

#include <cstdint>

#include "vos_mempt.h"
#include "vos_types.h"

enum : VosResult {
  VOS_ERR_MEMPT_NOT_INSTALLED = 0x2118271C,
  VOS_ERR_MEMPT_RATE = 0x2118272F,
};

struct VosMemPtInfo {
  uint32_t uiPtNo;
  char szPtName[VOS_MEMPT_NAME_LEN];
  char szAlgoName[VOS_MEMPT_NAME_LEN];
  uint32_t uiPieceNum;
  uint32_t uiTotalSize;
  uint32_t uiFreeSize;
  uint32_t uiMaxUsableSize;
  uint32_t uiUseRate;
};

struct VosMemPieceInfo {
  uint32_t uiIndex;
  uint32_t uiSize;
  uint32_t uiUsedSize;
  void* pStartAddr;
  void* pEndAddr;
  uint8_t ucMemSrc;
  uint8_t aucReserved[3];  // not written
};

// Text of a number with commas between groups of three digits.
constexpr uint32_t VOS_NUM_COMMA_TEXT_SIZE = 28;

// The use rate of a total and a free amount, in percent (100 when either is 0).
uint32_t vosMemUseRate(uint32_t total, uint32_t free);

VosResult VOS_MemInfoGetByPtNo(VosPtNo ucPtNo, VosMemPtInfo* pMemptInfo);
VosResult VOS_MemPieceInfoGetByPtNo(VosPtNo ucPtNo, uint32_t* puiPieceNum, VosMemPieceInfo* pMemptPieceInfo);
VosResult vosMemPtGetPTUsedInfo(VosPtNo ucPtNo, uint32_t* puiTotal, uint32_t* puiFree, uint32_t* puiRate);
uint32_t vosMemPtGetUseRate(VosPtNo ucPtNo);
VosResult VOS_MemPtFreeNumByTypeGet(VosPtNo ucPtNo, uint32_t ulType, uint32_t* puiTotal, uint32_t* puiFree);
VosResult VOS_MemPtUsedBlockGet(VosPtNo ucPtNo, uint32_t* pulSize, uint32_t* pulNum);
uint32_t VOS_MemTotalSizeGet();
uint32_t VOS_MemFreeSizeTotalGet();
uint8_t VOS_MemPtNumGet();
uint8_t VOS_MemPtMaxNumGet();
uint32_t VOS_MemHashStepGet();
VosResult VOS_MemPtCfgFlagGet(uint8_t* pucCfgFlag);
void VOS_MemShow(uint32_t channel);
void VOS_NumToStrWithComma(uint32_t n, char* buffer);
