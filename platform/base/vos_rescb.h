// Tables of fixed-size control blocks numbered from 1, handed out and taken back in
// constant time. A table starts with an initial page and grows by whole pages of a fixed
// block count, up to 31 further pages. The task and queue modules keep their control
// blocks here; a block's number is the ID those modules give their callers.
//
// Only the slot array is locked. VOS_RescbAlloc, VOS_RescbFree, VOS_RescbValidate and
// vosRescbNextPageAlloc run under the owning module's own lock.
#pragma once

#include <atomic>

#include "vos_types.h"

constexpr uint32_t VOS_RESCB_TABLE_MAX = 12;
constexpr uint32_t VOS_RESCB_PAGE_MAX = 32;  // page 0 and up to 31 added pages
constexpr uint32_t VOS_RESCB_INVALID = 0xFFFFFFFFu;  // no table ID / no block number

// Called with the page's block count before a new page is used; non-zero refuses it.
using VosRescbAppendFn = VosResult (*)(uint32_t blockCount);

// One per block: link is the next free entry while free and VOS_RESCB_LINK_USED while in
// use; data points at the block's data area (or holds the caller's pointer when the
// table keeps no data).
struct VosRescbEntry {
  uintptr_t link;
  void* data;
};
constexpr uintptr_t VOS_RESCB_LINK_USED = 1;

struct VosRescbPage {
  VosRescbEntry* blocks;     // the page's first entry
  VosRescbEntry* freeList;   // free entries while the page is not current
  uint32_t usedCount;
  uint32_t firstNumber;      // number of blocks[0]
};

struct VosRescbTable {
  VosRescbAppendFn append;
  VosRescbPage* currentPage;
  uint32_t dataSize;         // 0: the table keeps the caller's pointer only
  uint32_t initialCount;
  uint32_t pageGrowth;       // 0: never grows
  std::atomic<uint32_t> freeCount;   // read without the owner's lock by the count getters
  std::atomic<uint32_t> totalCount;
  VosRescbEntry* freeHead;
  VosRescbPage* pages[VOS_RESCB_PAGE_MAX];
  VosRescbPage page0;        // its entries and data follow the record in one allocation
};

VosResult vosRescbinit();
VosResult VOS_RescbTableCreate(uint32_t dataSize, uint32_t initialCount, uint32_t pageGrowth,
                               VosRescbAppendFn append, uint32_t* tableId);
VosResult VOS_RescbTableDestroy(uint32_t tableId);
// With a data size, *data receives the block's data area; without, *data is kept.
uint32_t VOS_RescbAlloc(uint32_t tableId, void** data);
VosResult VOS_RescbFree(uint32_t tableId, uint32_t blockNumber);
void* VOS_RescbValidate(uint32_t tableId, uint32_t blockNumber);
uint32_t VOS_RescbUsedNumGet(uint32_t tableId);
uint32_t VOS_RescbTotalNumGet(uint32_t tableId);
VosRescbPage* vosRescbNextPageAlloc(uint32_t tableId);
void vosRescbCurPageSwitch(VosRescbTable* table);
