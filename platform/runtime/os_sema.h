// OS semaphores: Win32 semaphores and mutexes in a small validated record. The task
// module (one event semaphore per task), the queues and the tick use it directly; the
// numbered semaphores sit above it.
#pragma once

#include "vos_types.h"

constexpr uint32_t VOS_SEMA_MARK = 0x1A2B3C4Eu;
constexpr uint32_t VOS_SEMA_KIND_SEMAPHORE = 0;  // released with ReleaseSemaphore
constexpr uint32_t VOS_SEMA_KIND_MUTEX = 1;      // released with ReleaseMutex
constexpr uint32_t VOS_SEMA_NO_OS_ID = 0xFFFFFFFFu;

struct VosSemaCb {
  uint32_t initialCount;  // 1 for a mutex
  uint32_t mark;          // VOS_SEMA_MARK while valid, 0 after deletion
  uint32_t spare;         // 0; no operation changes it
  uintptr_t osObject;     // the Win32 semaphore or mutex
  uint32_t reserved[2];
  uint32_t kind;
};
using VosSema = VosSemaCb*;

// 0 taken or released, 109 timed out, 16 the wait or release failed, 22 null record or
// mark missing; creation: 12 no memory, 0xFFFFFFFF the OS object could not be made.
VosResult VOS_SemaCreate(const char* name, int32_t initialCount, uint32_t flags, VosSema* sema);
// An initial count of 2 or more is refused (22); a release does not cap the count at 1.
VosResult VOS_SemaBCreate(const char* name, int32_t initialCount, uint32_t flags, VosSema* sema);
VosResult VOS_SemaMCreate(const char* name, uint32_t flags, VosSema* sema);
VosResult VOS_SemaDelete(VosSema sema);
// A time-out of 0 waits without limit.
VosResult VOS_SemaP(VosSema sema, uint32_t milliseconds);
// Takes without waiting: 0 or 16, never 109.
VosResult VOS_SemaAsynP(VosSema sema);
VosResult VOS_SemaV(VosSema sema);
// This platform has no OS semaphore ID: always VOS_SEMA_NO_OS_ID.
uint32_t VOS_SemaOsIdGet(VosSema sema);
// 0 (a match) for every semaphore.
uint32_t VOS_SemaMatch(VosSema sema, uintptr_t key);
