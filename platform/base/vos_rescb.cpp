/*
 * Keeps numbered control blocks in tables that can grow by pages. vosRescbinit has to run first,
 * as it makes the slot array; a new table is published in a free slot, whose index is its ID.
 * Allocation pops the freeHead chain, which belongs to currentPage, while a free pushes the block
 * on its own page's list. When freeHead runs out, vosRescbCurPageSwitch takes over the list of a
 * page with free blocks, and a full table gets a new page. Only the slots have a lock, so callers
 * must keep apart the calls that change one table.
 */
#include "vos_rescb.h"

#include <new>

#include "osal_lock.h"
#include "vos_errno.h"
#include "xkr_mem.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_RESCB;
constexpr VosMid kRescbMid = 0;

// Data areas start on the alignment the library's own blocks have, so a control block of
// any type may live in them.
constexpr size_t kDataAlign = 16;
constexpr size_t kEntryBytes = sizeof(VosRescbEntry);
static_assert(kEntryBytes == 2 * sizeof(void*), "an entry is a link word and a data pointer");
static_assert(sizeof(VosRescbTable) % alignof(VosRescbEntry) == 0, "entries follow the table record");
static_assert(sizeof(VosRescbPage) % alignof(VosRescbEntry) == 0, "entries follow the page head");

// Bytes a table or page allocation needs beyond its entries and data areas: the record
// (or page head) and the worst-case padding before the data areas. The entries-and-data
// product must stay within a 32-bit allocation size after these are added.
constexpr uint64_t kTableOverhead = sizeof(VosRescbTable) + kDataAlign - 1;
constexpr uint64_t kPageOverhead = sizeof(VosRescbPage) + kDataAlign - 1;
constexpr uint64_t kAllocMax = 0xFFFFFFFFu;
static_assert(kTableOverhead < kAllocMax && kPageOverhead < kTableOverhead, "table head fits an allocation");

// The highest number a table may reach: one below the failure value of VOS_RescbAlloc.
constexpr uint64_t kNumberMax = VOS_RESCB_INVALID - 1u;

// Null until vosRescbinit has finished. The array index is the table ID, and a null slot is free.
std::atomic<std::atomic<VosRescbTable*>*> g_slots{nullptr};
// Held while a slot is claimed or emptied; lookups go without it and rely on the atomic slots.
OsalLock g_slotLock = 0;

// Works for powers of two only: 88 aligned to 16 is (88 + 15) with the low four bits cleared,
// which is 96.
constexpr size_t alignUp(size_t value, size_t align) { return (value + align - 1) & ~(align - 1); }

// With a head of 40 bytes, 3 entries of 16 bytes and 20 data bytes each, the entries end at 88,
// the data starts at 96 and the sum is 156. This aligns an offset while pageFormat aligns the real
// address; the two agree because the memory itself starts on kDataAlign.
size_t pageBytes(size_t headBytes, uint32_t count, uint32_t dataSize) {
  return alignUp(headBytes + size_t{count} * kEntryBytes, kDataAlign) + size_t{count} * dataSize;
}

// Chains the page's entries into one free list in block order and points each at its
// data area (the data areas follow the entries, aligned).
void pageFormat(VosRescbPage* page, VosRescbEntry* entries, uint32_t count, uint32_t dataSize, uint32_t first) {
  auto* dataBase = reinterpret_cast<unsigned char*>(
      alignUp(reinterpret_cast<uintptr_t>(entries + count), kDataAlign));
  for (uint32_t i = 0; i < count; ++i) {
    // A link of 0 ends the chain.
    entries[i].link = i + 1 < count ? reinterpret_cast<uintptr_t>(&entries[i + 1]) : 0;
    // The areas lie dataSize apart with no padding between them. With a dataSize of 0 there are no
    // areas, and VOS_RescbAlloc stores the caller's pointer instead.
    entries[i].data = dataSize != 0 ? dataBase + size_t{i} * dataSize : nullptr;
  }
  page->blocks = entries;
  page->freeList = entries;
  page->usedCount = 0;
  page->firstNumber = first;
}

VosRescbTable* tableOf(uint32_t tableId) {
  std::atomic<VosRescbTable*>* slots = g_slots.load(std::memory_order_acquire);
  if (slots == nullptr || tableId >= VOS_RESCB_TABLE_MAX) return nullptr;
  // Pairs with the release store in VOS_RescbTableCreate, so whoever sees the pointer also sees
  // the filled record.
  return slots[tableId].load(std::memory_order_acquire);
}

// Pure arithmetic, with no check that the block exists, so callers test the number against 0 and
// totalCount first. With 10 initial blocks and a growth of 5, numbers 1 to 10 are on page 0, 11 to
// 15 on page 1, and 16 gives (16 - 10 - 1) / 5 + 1 = 2.
VosRescbPage* pageOfNumber(const VosRescbTable* table, uint32_t number) {
  if (number <= table->initialCount) return table->pages[0];
  if (table->pageGrowth == 0) return nullptr;
  const uint32_t index = (number - table->initialCount - 1) / table->pageGrowth + 1;
  return index < VOS_RESCB_PAGE_MAX ? table->pages[index] : nullptr;
}

// The entry of a number that exists, or null.
VosRescbEntry* entryOfNumber(const VosRescbTable* table, uint32_t number) {
  if (number == 0 || number > table->totalCount.load(std::memory_order_relaxed)) return nullptr;
  VosRescbPage* page = pageOfNumber(table, number);
  return page != nullptr ? &page->blocks[number - page->firstNumber] : nullptr;
}

}  // namespace

VosResult vosRescbinit() {
  // A second start-up keeps the tables that exist.
  if (g_slots.load(std::memory_order_acquire) != nullptr) return VOS_OK;
  const VosResult lockResult = OSAL_LockCreate(&g_slotLock);
  if (lockResult != VOS_OK) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, lockResult, "[ZARVO-%s]:OSAL_LockCreate fail.");
    return lockResult;
  }
  void* memory = VOS_Malloc(kRescbMid, sizeof(std::atomic<VosRescbTable*>) * VOS_RESCB_TABLE_MAX);
  if (memory == nullptr) {
    (void)OSAL_LockDelete(&g_slotLock);
    // Back to the starting state, so that a later call can try the whole set-up again.
    g_slotLock = 0;
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:RESCB_MALLOC fail.");
    return VOS_ERR_NOMEM;
  }
  auto* slots = new (memory) std::atomic<VosRescbTable*>[VOS_RESCB_TABLE_MAX];
  for (uint32_t i = 0; i < VOS_RESCB_TABLE_MAX; ++i) slots[i].store(nullptr, std::memory_order_relaxed);
  // Published last: a non-null g_slots tells the other functions that the lock and the cleared
  // slots are ready.
  g_slots.store(slots, std::memory_order_release);
  return VOS_OK;
}

// Makes a table whose first page shares one allocation with the table record. A pageGrowth of 0
// makes a table of fixed size. Once the first parameter check has passed, *tableId reads
// VOS_RESCB_INVALID on each failure.
VosResult VOS_RescbTableCreate(uint32_t dataSize, uint32_t initialCount, uint32_t pageGrowth,
                               VosRescbAppendFn append, uint32_t* tableId) {
  if (tableId == nullptr || initialCount == 0) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param puiTableID(0x%p), uiInitNum(%d).",
                      static_cast<void*>(tableId), static_cast<int>(initialCount));
    return VOS_ERR_INVAL;
  }
  *tableId = VOS_RESCB_INVALID;
  const uint64_t blockBytes = uint64_t{dataSize} + kEntryBytes;
  if (blockBytes > kAllocMax) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:The Param uiAppCBDataSize(%u) is too large.",
                      dataSize);
    return VOS_ERR_INVAL;
  }
  // Both factors are below 2^32, so the 64-bit product cannot wrap. The bound also keeps the later
  // cast of the size to 32 bits from cutting it.
  if (blockBytes * initialCount > kAllocMax - kTableOverhead) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The Param uiAppCBDataSize(%u) or uiInitNum(%u) is too large.", dataSize,
                      initialCount);
    return VOS_ERR_INVAL;
  }
  // Every later page must fit an allocation too, and the last number the table can reach
  // must stay below the failure value of VOS_RescbAlloc.
  const uint64_t numberReach = uint64_t{initialCount} + uint64_t{VOS_RESCB_PAGE_MAX - 1} * pageGrowth;
  if (blockBytes * pageGrowth > kAllocMax - kPageOverhead || numberReach > kNumberMax) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:The Param uiAppCBDataSize(%u) or uiInitNum(%u) is too large.", dataSize,
                      pageGrowth);
    return VOS_ERR_INVAL;
  }

  const size_t bytes = pageBytes(sizeof(VosRescbTable), initialCount, dataSize);
  void* memory = VOS_Malloc(kRescbMid, static_cast<uint32_t>(bytes));
  if (memory == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:RESCB_MALLOC(%d) fail.",
                      static_cast<int>(bytes));
    return VOS_ERR_NOMEM;
  }
  auto* table = new (memory) VosRescbTable{};

  std::atomic<VosRescbTable*>* slots = g_slots.load(std::memory_order_acquire);
  uint32_t id = VOS_RESCB_TABLE_MAX;
  if (slots != nullptr) {
    (void)OSAL_LockP(&g_slotLock);
    for (uint32_t i = 0; i < VOS_RESCB_TABLE_MAX; ++i) {
      if (slots[i].load(std::memory_order_relaxed) == nullptr) {
        id = i;
        break;
      }
    }
    if (id < VOS_RESCB_TABLE_MAX) {
      // Filled before it is published: the owner may use the ID at once.
      table->append = append;
      table->dataSize = dataSize;
      table->initialCount = initialCount;
      table->pageGrowth = pageGrowth;
      table->freeCount.store(initialCount, std::memory_order_relaxed);
      table->totalCount.store(initialCount, std::memory_order_relaxed);
      pageFormat(&table->page0, reinterpret_cast<VosRescbEntry*>(table + 1), initialCount, dataSize, 1);
      table->pages[0] = &table->page0;
      table->currentPage = &table->page0;
      table->freeHead = table->page0.freeList;
      // The chain has moved to freeHead. Left here as well, the same blocks would be handed out
      // twice after a page switch.
      table->page0.freeList = nullptr;
      slots[id].store(table, std::memory_order_release);
      *tableId = id;
    }
    (void)OSAL_LockV(&g_slotLock);
  }
  // Reached when each slot is taken and also when vosRescbinit has not run. The table was never
  // published, so it can be freed at once.
  if (id == VOS_RESCB_TABLE_MAX) {
    table->~VosRescbTable();
    (void)VOS_Free(memory);
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:the rescb table array is full.");
    return VOS_ERR_NOMEM;
  }
  return VOS_OK;
}

// Releases the table with its pages, even if blocks are still in use, so data pointers into it end
// here. Pointers that callers stored in a table with a dataSize of 0 are not freed.
VosResult VOS_RescbTableDestroy(uint32_t tableId) {
  std::atomic<VosRescbTable*>* slots = g_slots.load(std::memory_order_acquire);
  VosRescbTable* table = nullptr;
  if (slots != nullptr && tableId < VOS_RESCB_TABLE_MAX) {
    (void)OSAL_LockP(&g_slotLock);
    // The exchange lets just one of two competing calls get the table; the other sees null and
    // returns VOS_ERR_INVAL.
    table = slots[tableId].exchange(nullptr, std::memory_order_acq_rel);
    (void)OSAL_LockV(&g_slotLock);
  }
  if (table == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiTableID(%d), table address(0x%p).",
                      static_cast<int>(tableId), static_cast<void*>(table));
    return VOS_ERR_INVAL;
  }
  // Starts at 1 because page 0 is part of the table's own allocation.
  for (uint32_t i = 1; i < VOS_RESCB_PAGE_MAX; ++i) {
    if (table->pages[i] != nullptr) (void)VOS_Free(table->pages[i]);
  }
  table->~VosRescbTable();
  (void)VOS_Free(table);
  return VOS_OK;
}

// Adds a page and makes it current. Call it with freeHead empty, since the old chain is
// overwritten and its blocks would be lost.
VosRescbPage* vosRescbNextPageAlloc(uint32_t tableId) {
  VosRescbTable* table = tableOf(tableId);
  if (table == nullptr || table->pageGrowth == 0) return nullptr;
  uint32_t index = 1;
  while (index < VOS_RESCB_PAGE_MAX && table->pages[index] != nullptr) ++index;
  if (index == VOS_RESCB_PAGE_MAX) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:Too many Rescb Group, reach to max number.");
    return nullptr;
  }
  const uint32_t growth = table->pageGrowth;
  const size_t bytes = pageBytes(sizeof(VosRescbPage), growth, table->dataSize);
  void* memory = VOS_Malloc(kRescbMid, static_cast<uint32_t>(bytes));
  if (memory == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:RESCB_MALLOC(%d) fail.",
                      static_cast<int>(bytes));
    return nullptr;
  }
  // The owner can refuse the growth here. The memory is already obtained and the table still
  // unchanged, so either failure leaves the table as it was.
  if (table->append != nullptr && table->append(growth) != VOS_OK) {
    (void)VOS_Free(memory);
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:pstRcbTbl->pfnAppend(%d) fail.",
                      static_cast<int>(growth));
    return nullptr;
  }
  auto* page = new (memory) VosRescbPage{};
  const uint32_t total = table->totalCount.load(std::memory_order_relaxed);
  // Numbers carry on from the old total, which is what pageOfNumber counts on.
  pageFormat(page, reinterpret_cast<VosRescbEntry*>(page + 1), growth, table->dataSize, total + 1);
  table->pages[index] = page;
  table->totalCount.store(total + growth, std::memory_order_relaxed);
  table->freeCount.fetch_add(growth, std::memory_order_relaxed);
  table->currentPage = page;
  table->freeHead = page->freeList;
  page->freeList = nullptr;
  return page;
}

// Picks the lowest page that has an unused block. It must run with freeHead empty: then the page's
// free blocks are all on its own freeList, which moves to freeHead whole.
void vosRescbCurPageSwitch(VosRescbTable* table) {
  if (table == nullptr) return;
  VosRescbPage* chosen = nullptr;
  if (table->page0.usedCount < table->initialCount) {
    chosen = &table->page0;
  } else {
    for (uint32_t i = 1; i < VOS_RESCB_PAGE_MAX && table->pages[i] != nullptr; ++i) {
      if (table->pages[i]->usedCount < table->pageGrowth) {
        chosen = table->pages[i];
        break;
      }
    }
  }
  // The table is full; freeHead stays null and the next allocation tries to grow.
  if (chosen == nullptr) return;
  table->currentPage = chosen;
  table->freeHead = chosen->freeList;
  chosen->freeList = nullptr;
}

// Returns the block number, or VOS_RESCB_INVALID on failure. With a dataSize of 0, *data is an
// input: its pointer is stored in the entry. Otherwise it receives the block's data area, which is
// not cleared and may still hold a former user's content.
uint32_t VOS_RescbAlloc(uint32_t tableId, void** data) {
  VosRescbTable* table = tableOf(tableId);
  if (table == nullptr || data == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiTableID(%d), table address(0x%p).",
                      static_cast<int>(tableId), static_cast<void*>(table));
    return VOS_RESCB_INVALID;
  }
  if (table->freeHead == nullptr &&
      (table->pageGrowth == 0 || vosRescbNextPageAlloc(tableId) == nullptr)) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:The Param pstNextFreeAppCB is null.");
    return VOS_RESCB_INVALID;
  }
  VosRescbEntry* entry = table->freeHead;
  // The next entry must be read before the used mark overwrites the link.
  table->freeHead = reinterpret_cast<VosRescbEntry*>(entry->link);
  table->freeCount.fetch_sub(1, std::memory_order_relaxed);
  VosRescbPage* page = table->currentPage;
  ++page->usedCount;
  entry->link = VOS_RESCB_LINK_USED;
  // The third entry of a page that starts at number 11 has index 2 and so number 13.
  const uint32_t number = static_cast<uint32_t>(entry - page->blocks) + page->firstNumber;
  if (table->dataSize != 0) {
    *data = entry->data;
  } else {
    entry->data = *data;
  }
  // Switching now, and not at the next call, keeps the rule that an empty freeHead means a full
  // table, so growth happens only then.
  if (table->freeHead == nullptr) vosRescbCurPageSwitch(table);
  return number;
}

VosResult VOS_RescbFree(uint32_t tableId, uint32_t blockNumber) {
  VosRescbTable* table = tableOf(tableId);
  if (table == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiTableID(%d), table address(0x%p).",
                      static_cast<int>(tableId), static_cast<void*>(table));
    return VOS_ERR_INVAL;
  }
  const uint32_t total = table->totalCount.load(std::memory_order_relaxed);
  if (blockNumber == 0 || blockNumber > total) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:uiTableID(%d), uiCBIndex(%d), totalnum(%d).",
                      static_cast<int>(tableId), static_cast<int>(blockNumber), static_cast<int>(total));
    return VOS_ERR_INVAL;
  }
  VosRescbPage* page = pageOfNumber(table, blockNumber);
  if (page == nullptr) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:find_page_of_index fail, please check the RcbID.");
    return VOS_ERR_INVAL;
  }
  VosRescbEntry* entry = &page->blocks[blockNumber - page->firstNumber];
  // A block on a free list has another link value, so freeing it twice stops here before it can
  // corrupt the list.
  if (entry->link != VOS_RESCB_LINK_USED) {
    VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                      "[ZARVO-%s]:uiTableID(%d), uiCBIndex(%d), the rescb is not used.", static_cast<int>(tableId),
                      static_cast<int>(blockNumber));
    return VOS_ERR_INVAL;
  }
  // The block goes to its page's list, not to freeHead, even on the current page. It is handed out
  // again only after a page switch has picked that list up.
  entry->link = reinterpret_cast<uintptr_t>(page->freeList);
  page->freeList = entry;
  --page->usedCount;
  table->freeCount.fetch_add(1, std::memory_order_relaxed);
  // The table was full until now, so the freed block has to be made reachable through freeHead.
  if (table->freeHead == nullptr) vosRescbCurPageSwitch(table);
  return VOS_OK;
}

// Returns the data pointer of a block in use. Null stands for an unknown table, a bad number or a
// free block, but also for a null pointer stored with a dataSize of 0.
void* VOS_RescbValidate(uint32_t tableId, uint32_t blockNumber) {
  VosRescbTable* table = tableOf(tableId);
  if (table == nullptr) return nullptr;
  VosRescbEntry* entry = entryOfNumber(table, blockNumber);
  if (entry == nullptr || entry->link != VOS_RESCB_LINK_USED) return nullptr;
  return entry->data;
}

// An unknown table also gives 0, so the result does not show whether the table exists.
uint32_t VOS_RescbUsedNumGet(uint32_t tableId) {
  VosRescbTable* table = tableOf(tableId);
  if (table == nullptr) return 0;
  return table->totalCount.load(std::memory_order_relaxed) - table->freeCount.load(std::memory_order_relaxed);
}

uint32_t VOS_RescbTotalNumGet(uint32_t tableId) {
  VosRescbTable* table = tableOf(tableId);
  return table != nullptr ? table->totalCount.load(std::memory_order_relaxed) : 0;
}
