// The algorithm pool: registration by name, and the look-up of partition creation.
#include "vos_mempt_ext.h"

#include <cstring>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_string.h"

// Holds up to ten memory algorithms, each a name with its function table, for partitions to pick
// by name. Registration fills a free entry under the pool lock and then publishes it through
// uiInUse. Look-up takes no pool lock: it reads only entries whose flag is 1 and hands out a copy
// of the table.
VosMemAlgoEntry g_vosMemAlgoPool[VOS_MEM_ALGO_MAX];
OsalLock g_vosMemAlgoPoolLock = 0;

namespace {
constexpr size_t kNameChars = VOS_MEM_ALGO_NAME_LEN - 1;
}

VosResult VOS_MemAlgoReg(const char* pszName, const VosMemAlgo* pAlgoFunc) {
  if (pszName == nullptr || pAlgoFunc == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, VOS_ERR_MEMPT_PARAM,
                     "[ZARVO-%s]:Inval Param pszName(0x%p), pAlgoFunc(0x%p).", static_cast<const void*>(pszName),
                     static_cast<const void*>(pAlgoFunc));
    return VOS_ERR_MEMPT_PARAM;
  }
  (void)OSAL_LockP(&g_vosMemAlgoPoolLock);
  VosMemAlgoEntry* freeEntry = nullptr;
  for (auto& e : g_vosMemAlgoPool) {
    if (e.uiInUse.load(std::memory_order_acquire) == 0) {
      // Scanning goes on past a free entry, so the name is compared with every used one before a
      // slot is taken.
      if (freeEntry == nullptr) freeEntry = &e;
    } else if (VOS_StrNCmp(e.szName, pszName, kNameChars) == 0) {
      (void)OSAL_LockV(&g_vosMemAlgoPoolLock);
      return VOS_ERR_MEMALGO_EXISTS;  // registered already: not a fault
    }
  }
  if (freeEntry == nullptr) {
    (void)OSAL_LockV(&g_vosMemAlgoPoolLock);
    VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, VOS_ERR_MEMALGO_FULL, "[ZARVO-%s]: Algo(%s) pool has been full.",
                     pszName);
    return VOS_ERR_MEMALGO_FULL;
  }
  // Only these three functions are required; a table with other slots null is accepted. A taken
  // name or a full pool is reported before this check.
  if (pAlgoFunc->pfnAlloc == nullptr || pAlgoFunc->pfnFormat == nullptr || pAlgoFunc->pfnFree == nullptr) {
    (void)OSAL_LockV(&g_vosMemAlgoPoolLock);
    VOS_REPORT_PRINT(VOS_SRC_VOS_MEMPT, VOS_REPORT_ERROR, VOS_ERR_MEMALGO_BASE_API,
                     "[ZARVO-%s]: Base API(Algo(%s)) is VOS_NULL_PTR.", pszName);
    return VOS_ERR_MEMALGO_BASE_API;
  }
  vosNameFieldSet(freeEntry->szName, sizeof freeEntry->szName, pszName);
  freeEntry->stAlgo = *pAlgoFunc;
  // Pairs with the acquire load in vosMemAlgoFind; storing the flag before the name and table
  // would expose a half-written entry.
  freeEntry->uiInUse.store(1, std::memory_order_release);
  (void)OSAL_LockV(&g_vosMemAlgoPoolLock);
  return 0;
}

bool vosMemAlgoFind(const char* pszName, VosMemAlgo* table) {
  for (auto& e : g_vosMemAlgoPool) {
    if (e.uiInUse.load(std::memory_order_acquire) == 1 && VOS_StrNCmp(e.szName, pszName, kNameChars) == 0) {
      // With a null table the call only tests whether the name is registered.
      if (table != nullptr) *table = e.stAlgo;
      return true;
    }
  }
  return false;
}

// A repeated registration counts as success and leaves the first table in place.
VosResult vosMemDlmAlgoReg(const char*, const char* algoName) {
  const VosResult r = VOS_MemAlgoReg(algoName, &g_dlmAlgoTable);
  return r == VOS_ERR_MEMALGO_EXISTS ? VosResult{0} : r;
}
