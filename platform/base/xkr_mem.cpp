// The module-ID memory API over the block engine: module IDs become memory handles, the
// API's partition settings pick the partition, and the module-ID table (when created)
// remembers the handle registered for each module number.
#include "xkr_mem.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vos_bounds.h"
#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_memblk.h"
#include "vos_print.h"
#include "vos_scan.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_XKR_MEM;
constexpr uint32_t kMidTableEntries = 65536;
constexpr uint32_t kMidTableBytes = kMidTableEntries * sizeof(uint16_t);
constexpr char kMidHandlePrefix[] = "XKRS.MID.";
constexpr size_t kMidHandlePrefixLen = sizeof kMidHandlePrefix - 1;

using MidEntry = std::atomic<uint16_t>;
static_assert(sizeof(MidEntry) == sizeof(uint16_t), "a table entry is one 16-bit word");

// Entries are written by any thread that meets a new module number: atomics.
std::atomic<MidEntry*> g_midTable{nullptr};

// The API's default, alternate and auxiliary partitions.
std::atomic<VosPtNo> g_defaultPt{0};
std::atomic<VosPtNo> g_altPt{0};
std::atomic<VosPtNo> g_auxPt{0};

#define MID_RECORD(result, ...) VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, (result), __VA_ARGS__)

uint32_t swapped(VosMid mid) { return (mid << 16) | (mid >> 16); }

// The handle of VOS_MallocMid_F and its kin: the module ID itself without the table.
uint32_t midHandle(VosMid mid) { return g_midTable.load(std::memory_order_acquire) == nullptr ? mid : VOS_ConverMIDTOHandle(mid); }

VosPtNo defaultPt() { return g_defaultPt.load(std::memory_order_relaxed); }

void* zeroed(void* block, uint32_t size) {
  if (block != nullptr) (void)VOS_memset_s(block, size, 0, size);
  return block;
}

}  // namespace

uint32_t VOS_ConverMIDTOHandle(VosMid mid) {
  MidEntry* table = g_midTable.load(std::memory_order_acquire);
  if (table == nullptr) return swapped(mid);
  const uint32_t module = mid >> 16;
  if (module == 0) return mid;
  const uint16_t known = table[module].load(std::memory_order_acquire);
  if (known != 0) return known;
  char name[32];
  (void)VOS_sprintf_s(name, sizeof name, "XKRS.MID.%x", module);
  VosHandle handle = 0;
  const VosResult r = VOS_HandleInitialize(name, &handle);
  if (r == 0) {
    table[module].store(static_cast<uint16_t>(handle), std::memory_order_release);
    return handle;
  }
  if (r == VOS_ERR_HANDLE_EXISTS) {
    if (VOS_HandleGetByName(name, &handle) == 0) return handle;
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:Get handle by name[%s] failed.", name);
    return swapped(mid);
  }
  MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:create handle for store xkr_mem bitmap mid is error.");
  return swapped(mid);
}

void* VOS_Malloc(VosMid mid, uint32_t size) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), size); }
void* VOS_Malloc32(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 32); }
void* VOS_Malloc64(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 64); }
void* VOS_Malloc128(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 128); }
void* VOS_Malloc256(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 256); }
void* VOS_Malloc512(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 512); }
void* VOS_Malloc1024(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 1024); }
void* VOS_Malloc2048(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 2048); }
void* VOS_Malloc4096(VosMid mid) { return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), 4096); }

void* VOS_Malloc_F(VosMid mid, uint32_t size, const char* file, uint32_t line) {
  return VOS_MemAlloc_F(VOS_ConverMIDTOHandle(mid), defaultPt(), size, file, line);
}

void* VOS_MallocMid_F(VosMid mid, uint32_t size, const char* file, uint32_t line) {
  return VOS_MemAlloc_F(midHandle(mid), defaultPt(), size, file, line);
}

void* VOS_MallocAlignN_F(VosMid mid, uint32_t size, uint32_t alignment, const char* file, uint32_t line) {
  return VOS_MemAllocAlignN_F(VOS_ConverMIDTOHandle(mid), defaultPt(), size, alignment, file, line);
}

void* VOS_MallocZero(VosMid mid, uint32_t, uint32_t size) {
  return zeroed(VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), defaultPt(), size), size);
}

void* VOS_MallocZero_F(VosMid mid, uint32_t, uint32_t size, const char* file, uint32_t line) {
  return zeroed(VOS_MemAlloc_F(midHandle(mid), defaultPt(), size, file, line), size);
}

void* VOS_MallocEx_F(VosMid mid, uint32_t, uint32_t size, const char* file, uint32_t line) {
  return VOS_MemAlloc_F(midHandle(mid), defaultPt(), size, file, line);
}

void* VOS_MallocAlt(VosMid mid, uint32_t, uint32_t size) {
  return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), g_altPt.load(std::memory_order_relaxed), size);
}

void* VOS_MallocAux(VosMid mid, uint32_t size) {
  return VOS_MemAlloc(VOS_ConverMIDTOHandle(mid), g_auxPt.load(std::memory_order_relaxed), size);
}

VosResult VOS_Free(void* block) {
  if (auto hook = vosHookGet<VosFreeHook>(VOS_HOOK_FREE); hook != nullptr) {
    if (hook(&block) == 0) return 0;
  }
  return VOS_MemFree(0, block);
}

VosResult VOS_Free_F(void* block, const char* file, uint32_t line) { return VOS_MemFree_F(0, block, file, line); }

VosResult VOS_Free_X(void** ppBuf, uint32_t, uint32_t) {
  if (ppBuf == nullptr) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:parameter ppBuf is null!");
    return VOS_ERR_INVAL;
  }
  const VosResult r = VOS_MemFree(0, *ppBuf);
  if (r == 0) *ppBuf = nullptr;
  return r;
}

void* VOS_Realloc(void* old, uint32_t newSize) {
  return VOS_MemReAlloc(VOS_ConverMIDTOHandle(0), defaultPt(), old, newSize);
}

VosResult VOS_GetHandleByMid(VosMid mid, uint32_t* pHandle) {
  if (pHandle == nullptr) {
    MID_RECORD(VOS_ERR_INVAL, "");
    return VOS_ERR_INVAL;
  }
  MidEntry* table = g_midTable.load(std::memory_order_acquire);
  if (table == nullptr) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:XKR_MEMPT_STATMID is not open.");
    return VOS_ERR_INVAL;
  }
  const uint32_t module = mid >> 16;
  if (module == 0) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:invalid Mid %u", mid);
    return VOS_ERR_INVAL;
  }
  const uint16_t handle = table[module].load(std::memory_order_acquire);
  if (handle == 0) {
    MID_RECORD(VOS_ERR_INVAL,
               "[ZARVO-%s]:This mid[%u] is not alloc memory, so get handle from xkrmem mid bitmap is NULL.", mid);
    return VOS_ERR_INVAL;
  }
  *pHandle = handle;
  return 0;
}

VosResult VOS_GetMidByHandle(uint32_t handle, uint16_t* pusMid) {
  if (pusMid == nullptr) {
    MID_RECORD(VOS_ERR_INVAL, "");
    return VOS_ERR_INVAL;
  }
  if (g_midTable.load(std::memory_order_acquire) == nullptr) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:XKR_MEMPT_STATMID is not open.");
    return VOS_ERR_INVAL;
  }
  char name[VOS_HANDLE_NAME_LEN];
  if (VOS_HandleNameGet(handle, name) != 0) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:Get handle [%u] name fail.", handle);
    return VOS_ERR_INVAL;
  }
  const char* match = std::strstr(name, kMidHandlePrefix);
  uint32_t module = 0;
  if (match == nullptr || VOS_sscanf_s(match + kMidHandlePrefixLen, "%x", &module) != 1) {
    MID_RECORD(VOS_ERR_INVAL, "[ZARVO-%s]:This handle[%u] cann't convert to a valid mid.", handle);
    return VOS_ERR_INVAL;
  }
  *pusMid = static_cast<uint16_t>(module);
  return 0;
}

VosResult vosMemStatHandleGet(uint32_t value, uint32_t* pHandle) {
  if (pHandle == nullptr) return VOS_ERR_INVAL;
  if (value == 0xFFFFFFFFu || (value >> 16) == 0) {
    *pHandle = value;
    return 0;
  }
  MidEntry* table = g_midTable.load(std::memory_order_acquire);
  const uint16_t entry = table == nullptr ? 0 : table[value >> 16].load(std::memory_order_acquire);
  if (entry == 0) return VOS_ERR_INVAL;
  *pHandle = entry;
  return 0;
}

VosResult vosMemMidBitMapCreate() {
  if (g_midTable.load(std::memory_order_acquire) != nullptr) return 0;
  void* memory = VOS_MemAlloc(0, m_ucSysPtNo.load(), kMidTableBytes);
  if (memory == nullptr) {
    MID_RECORD(VOS_ERR_NOMEM, "[ZARVO-%s]: Alloc Mem(%u) for Mid BitMap failed.", kMidTableBytes);
    return VOS_ERR_NOMEM;
  }
  auto* table = static_cast<MidEntry*>(memory);
  for (uint32_t i = 0; i < kMidTableEntries; ++i) new (&table[i]) MidEntry(0);
  // Two first callers at once: one table is kept, the other given back.
  MidEntry* none = nullptr;
  if (!g_midTable.compare_exchange_strong(none, table, std::memory_order_acq_rel)) (void)VOS_MemFree(0, memory);
  return 0;
}

VosResult vosMemMidHooksReset() {
  g_defaultPt.store(0, std::memory_order_relaxed);
  g_altPt.store(0, std::memory_order_relaxed);
  g_auxPt.store(0, std::memory_order_relaxed);
  vosHookStore<VosHookFunc>(VOS_HOOK_MID_RESET_50, nullptr);
  vosHookStore<VosHookFunc>(VOS_HOOK_MID_ALLOC, nullptr);
  vosHookStore<VosHookFunc>(VOS_HOOK_FREE_X, nullptr);
  return 0;
}
