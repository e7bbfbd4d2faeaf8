// The random generator's own mutex, made once on first use so that two first callers
// never make two.
#include <atomic>
#include <mutex>

#include "osal_lock.h"
#include "osal_task.h"

namespace {

OsalLock g_randLock = 0;
std::once_flag g_randLockOnce;
std::atomic<bool> g_randLockReady{false};

}  // namespace

VosResult OS_RandLockCreate() {
  std::call_once(g_randLockOnce, [] { g_randLockReady.store(OSAL_LockCreate(&g_randLock) == VOS_OK); });
  return g_randLockReady.load() ? VOS_OK : VOS_ERR_INVAL;
}

uint32_t OS_RandLockP() {
  if (OS_RandLockCreate() != VOS_OK) return VOS_ERR_INVAL;
  return OSAL_LockP(&g_randLock);
}

uint32_t OS_RandLockV() {
  if (!g_randLockReady.load()) return 0;
  return OSAL_LockV(&g_randLock);
}
