/*
 * Implements locks as unnamed Win32 mutexes in two layers: the OSAL_ functions work on a handle
 * word the caller owns, and the VOS_ functions allocate that word and forward to them. A lock is
 * created, taken and released by the same thread as often as it was taken, then closed once.
 * Taking answers 0 on success, while releasing answers non-zero on success, so the two results
 * must not be tested alike.
 */
#include "osal_lock.h"

#include <windows.h>

#include "xkr_mem.h"

namespace {

HANDLE handleOf(const OsalLock* lock) { return reinterpret_cast<HANDLE>(*lock); }

}  // namespace

VosResult OSAL_LockCreate(OsalLock* lock) {
  if (lock == nullptr) return VOS_ERR_INVAL;
  // FALSE leaves the new mutex unowned; its creator must still take it.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  if (mutex == nullptr) return VOS_ERR_INVAL;
  *lock = reinterpret_cast<OsalLock>(mutex);
  return VOS_OK;
}

VosResult OSAL_LockDelete(OsalLock* lock) {
  if (lock == nullptr || CloseHandle(handleOf(lock)) == FALSE) return VOS_ERR_CLOSE;
  return VOS_OK;
}

uint32_t OSAL_LockP(OsalLock* lock) {
  if (lock == nullptr) return VOS_ERR_INVAL;
  const DWORD result = WaitForSingleObject(handleOf(lock), INFINITE);
  // Abandoned still means taken: the caller owns the mutex.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? VOS_OK : VOS_ERR_INVAL;
}

uint32_t OSAL_LockPEx(OsalLock* lock) {
  if (lock == nullptr) return WAIT_FAILED;
  return WaitForSingleObject(handleOf(lock), INFINITE);
}

uint32_t OSAL_LockTryP(OsalLock* lock) {
  if (lock == nullptr) return OSAL_LOCK_BUSY;
  const DWORD result = WaitForSingleObject(handleOf(lock), 0);
  // A failed wait, as on a dead handle, also answers OSAL_LOCK_BUSY, so a retry loop on that
  // answer may never end.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? VOS_OK : OSAL_LOCK_BUSY;
}

uint32_t OSAL_LockV(OsalLock* lock, uint32_t) { return OSAL_LockVEx(lock); }

uint32_t OSAL_LockVEx(OsalLock* lock) {
  if (lock == nullptr) return 0;
  return ReleaseMutex(handleOf(lock)) != FALSE ? 1u : 0u;
}

VosLock VOS_LockCreate() {
  auto* word = static_cast<OsalLock*>(VOS_Malloc(0, sizeof(OsalLock)));
  if (word == nullptr) return nullptr;
  *word = 0;
  // The word is freed on failure, so a non-null VosLock always holds a created mutex.
  if (OSAL_LockCreate(word) != VOS_OK) {
    (void)VOS_Free(word);
    return nullptr;
  }
  return word;
}

uint32_t VOS_LockP(VosLock lock) { return OSAL_LockP(lock); }

uint32_t VOS_LockTryP(VosLock lock) { return OSAL_LockTryP(lock); }

uint32_t VOS_LockV(VosLock lock) { return OSAL_LockV(lock); }

VosResult VOS_LockClose(VosLock lock) {
  if (lock == nullptr) return VOS_ERR_CLOSE;
  // The handle is stored in the word, so it is closed before the word is freed. The word goes even
  // when closing fails: the pointer is dead after either result.
  const VosResult result = OSAL_LockDelete(lock);
  (void)VOS_Free(lock);
  return result;
}
