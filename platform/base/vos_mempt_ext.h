// The memory algorithm table: the 29 function slots through which a partition reaches its
// allocation algorithm, and the pool of algorithms registered by name.
#pragma once

#include <atomic>

#include "osal_lock.h"
#include "vos_types.h"

// Block counts an algorithm adds into a usage record (the first word is not its own).
struct VosMemAlgoUsage {
  uint32_t uiReserved;
  uint32_t uiTotalBlocks;
  uint32_t uiUsedBlocks;
};

using VosMemAlgoUnused = void (*)();

struct VosMemAlgo {
  void* (*pfnFormat)(void* start, uint32_t size, const void* config);                    // 0
  uint32_t (*pfnAppend)(void* inst, void* start, uint32_t size);                          // 1
  uint32_t (*pfnUnAppend)(void* inst, void* start);                                       // 2
  VosMemAlgoUnused pfnSlot3;                                                              // 3
  void* (*pfnAlloc)(void* inst, uint32_t* size);                                          // 4
  uint32_t (*pfnFree)(void* inst, void* block, uint32_t* size);                           // 5
  VosMemAlgoUnused pfnSlot6;                                                              // 6
  uint32_t (*pfnIncRef)(void* block);                                                     // 7
  uint32_t (*pfnGetRef)(void* block, uint32_t* count);                                    // 8
  uint32_t (*pfnGetInfo)(void* inst, uint32_t* total, uint32_t* free);                    // 9
  VosMemAlgoUnused pfnSlot10;                                                             // 10
  uint32_t (*pfnGetMaxUsableSize)(void* inst);                                            // 11
  void (*pfnGetUsedBlock)(void* inst, uint32_t* bytes, uint32_t* count);                  // 12
  uint32_t (*pfnTypeNumGet)();                                                            // 13
  void (*pfnSizeToType)(void* inst, uint32_t size, uint32_t* type);                       // 14
  void (*pfnTypeInfoGet)(void* inst, uint32_t type, uint32_t* total, uint32_t* free);     // 15
  uint32_t (*pfnGetTypeAndSize)(void* block, uint32_t* type, uint32_t* size);             // 16
  void (*pfnMemInfoGet)(void* inst, VosMemAlgoUsage* usage);                              // 17
  uint32_t (*pfnGetUsrSize)(void* block);                                                 // 18
  uint32_t (*pfnSizeByType)(uint32_t type);                                               // 19
  uint32_t (*pfnTotalSizeGet)(uint32_t size);                                             // 20
  VosMemAlgoUnused pfnSlots21To28[8];                                                     // 21 to 28
};
constexpr uint32_t VOS_MEM_ALGO_SLOTS = 29;
static_assert(sizeof(VosMemAlgo) == VOS_MEM_ALGO_SLOTS * sizeof(void*), "one word per slot");

constexpr uint32_t VOS_MEM_ALGO_MAX = 10;
constexpr uint32_t VOS_MEM_ALGO_NAME_LEN = 16;

struct VosMemAlgoEntry {
  std::atomic<uint32_t> uiInUse;  // set last: readers under another lock see a whole entry
  char szName[VOS_MEM_ALGO_NAME_LEN];
  VosMemAlgo stAlgo;
};

enum : VosResult {
  VOS_ERR_MEMALGO_EXISTS = 0x2118271D,
  VOS_ERR_MEMALGO_FULL = 0x2118271E,
  VOS_ERR_MEMALGO_BASE_API = 0x21182722,
  VOS_ERR_MEMPT_PARAM = 0x21182723,
};

// The pool and its lock (created by the partition module's start-up).
extern VosMemAlgoEntry g_vosMemAlgoPool[VOS_MEM_ALGO_MAX];
extern OsalLock g_vosMemAlgoPoolLock;

VosResult VOS_MemAlgoReg(const char* pszName, const VosMemAlgo* pAlgoFunc);
VosResult vosMemDlmAlgoReg(const char* cfgName, const char* algoName);
// Copies the table of the registered algorithm of that name (15 characters compared);
// false when none. Callers hold the partition-table lock.
bool vosMemAlgoFind(const char* pszName, VosMemAlgo* table);
