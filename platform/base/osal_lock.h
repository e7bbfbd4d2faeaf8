// Locks of the adaptation layer: recursive OS mutexes (the owning thread may take one
// again and must release it as often), and the small lock API over them.
#pragma once

#include "vos_types.h"

// The handle of an unnamed OS mutex; pointer-sized, since it holds an OS handle.
using OsalLock = uintptr_t;
// A lock word taken from the module-ID memory; null means creation failed.
using VosLock = OsalLock*;

// Answer of the try functions when another thread holds the lock.
constexpr uint32_t OSAL_LOCK_BUSY = 0xFFFFFFFFu;

// 0, or 22 when the mutex cannot be created (or lock is null).
VosResult OSAL_LockCreate(OsalLock* lock);
// 0, or 14 when closing the handle fails.
VosResult OSAL_LockDelete(OsalLock* lock);
// Waits without limit; 0 is a state word for OSAL_LockV. 22 for a null or dead lock.
uint32_t OSAL_LockP(OsalLock* lock);
// The same wait; answers the raw wait result (0 when taken, 0x80 when the last owner
// ended without releasing, 0xFFFFFFFF when the wait failed).
uint32_t OSAL_LockPEx(OsalLock* lock);
// 0 when taken (also by the thread that already holds it), OSAL_LOCK_BUSY otherwise.
uint32_t OSAL_LockTryP(OsalLock* lock);
// Releases; non-zero on success. The state word is accepted and ignored.
uint32_t OSAL_LockV(OsalLock* lock, uint32_t state = 0);
uint32_t OSAL_LockVEx(OsalLock* lock);

VosLock VOS_LockCreate();
uint32_t VOS_LockP(VosLock lock);
uint32_t VOS_LockTryP(VosLock lock);
uint32_t VOS_LockV(VosLock lock);
VosResult VOS_LockClose(VosLock lock);
