#include "os_sema.h"

#include <windows.h>

#include <cstring>

#include "vos_errno.h"
#include "xkr_mem.h"

#define SEMA_REPORT(result, format, ...) VOS_REPORT_RECORD(VOS_SRC_OS_SEMA, VOS_REPORT_ERROR, result, format, ##__VA_ARGS__)

namespace {

const char* textOf(const char* name) { return name != nullptr ? name : ""; }

bool isValid(VosSema sema) { return sema != nullptr && sema->mark == VOS_SEMA_MARK; }

HANDLE handleOf(VosSema sema) { return reinterpret_cast<HANDLE>(sema->osObject); }

VosSema newRecord(const char* name) {
  auto* record = static_cast<VosSema>(VOS_Malloc(0, sizeof(VosSemaCb)));
  if (record == nullptr) {
    SEMA_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:SemName(%s), VOS_MemAlloc_F(%u) fail.", textOf(name),
                static_cast<unsigned>(sizeof(VosSemaCb)));
    return nullptr;
  }
  std::memset(record, 0, sizeof(VosSemaCb));
  return record;
}

VosResult finish(const char* name, VosSema record, HANDLE object, uint32_t kind, uint32_t initialCount, VosSema* out) {
  if (object == nullptr) {
    SEMA_REPORT(0xFFFFFFFFu, "[ZARVO-%s]:SemName(%s), pthread_mutex_init fail.", textOf(name));
    (void)VOS_Free(record);
    return 0xFFFFFFFFu;
  }
  record->osObject = reinterpret_cast<uintptr_t>(object);
  record->kind = kind;
  record->initialCount = initialCount;
  record->mark = VOS_SEMA_MARK;
  record->spare = 0;
  *out = record;
  return VOS_OK;
}

}  // namespace

VosResult VOS_SemaCreate(const char* name, int32_t initialCount, uint32_t, VosSema* sema) {
  if (sema == nullptr) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:SemName(%s), the Param pSem is null.", textOf(name));
    return VOS_ERR_INVAL;
  }
  if (initialCount < 0) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiSemInit(%u).", static_cast<unsigned>(initialCount));
    return VOS_ERR_INVAL;
  }
  VosSema record = newRecord(name);
  if (record == nullptr) return VOS_ERR_NOMEM;
  HANDLE object = CreateSemaphoreA(nullptr, initialCount, 0x7FFFFFFF, nullptr);
  return finish(name, record, object, VOS_SEMA_KIND_SEMAPHORE, static_cast<uint32_t>(initialCount), sema);
}

VosResult VOS_SemaBCreate(const char* name, int32_t initialCount, uint32_t flags, VosSema* sema) {
  if (initialCount >= 2) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiSemInit(%u).", static_cast<unsigned>(initialCount));
    return VOS_ERR_INVAL;
  }
  return VOS_SemaCreate(name, initialCount, flags, sema);
}

VosResult VOS_SemaMCreate(const char* name, uint32_t, VosSema* sema) {
  if (sema == nullptr) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:SemName(%s), the Param pSem is null.", textOf(name));
    return VOS_ERR_INVAL;
  }
  VosSema record = newRecord(name);
  if (record == nullptr) return VOS_ERR_NOMEM;
  HANDLE object = CreateMutexA(nullptr, FALSE, nullptr);
  return finish(name, record, object, VOS_SEMA_KIND_MUTEX, 1, sema);
}

VosResult VOS_SemaDelete(VosSema sema) {
  if (!isValid(sema)) return VOS_ERR_INVAL;
  if (!CloseHandle(handleOf(sema))) {
    SEMA_REPORT(VOS_ERR_WAIT, "[ZARVO-%s]:Sem(0x%p), VOS_SemaDelete fail.", static_cast<void*>(sema));
    return VOS_ERR_WAIT;
  }
  sema->mark = 0;
  (void)VOS_Free(sema);
  return VOS_OK;
}

namespace {

// A mutex whose owner ended without releasing it is a failed wait for the caller; the
// wait made the caller its owner, so that ownership is given back at once or nobody
// could ever take the mutex again.
VosResult abandonedWait(VosSema sema) {
  (void)ReleaseMutex(handleOf(sema));
  SEMA_REPORT(VOS_ERR_WAIT, "[ZARVO-%s]:Sem(0x%p), the owner ended without releasing it.", static_cast<void*>(sema));
  return VOS_ERR_WAIT;
}

}  // namespace

VosResult VOS_SemaP(VosSema sema, uint32_t milliseconds) {
  if (!isValid(sema)) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:VOS_SemaP,The value specified by pSem is nil\n");
    return VOS_ERR_INVAL;
  }
  const DWORD result = WaitForSingleObject(handleOf(sema), milliseconds == 0 ? INFINITE : milliseconds);
  if (result == WAIT_OBJECT_0) return VOS_OK;
  if (result == WAIT_TIMEOUT) return VOS_ERR_TIMEOUT;
  if (result == WAIT_ABANDONED) return abandonedWait(sema);
  return VOS_ERR_WAIT;
}

VosResult VOS_SemaAsynP(VosSema sema) {
  if (!isValid(sema)) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:VOS_SemaAsynP,The value specified by pSem is nil\n");
    return VOS_ERR_INVAL;
  }
  const DWORD result = WaitForSingleObject(handleOf(sema), 0);
  if (result == WAIT_OBJECT_0) return VOS_OK;
  if (result == WAIT_ABANDONED) return abandonedWait(sema);
  return VOS_ERR_WAIT;
}

VosResult VOS_SemaV(VosSema sema) {
  if (!isValid(sema)) {
    SEMA_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:VOS_SemaV,The value of pSem is nil\n");
    return VOS_ERR_INVAL;
  }
  const BOOL released = sema->kind == VOS_SEMA_KIND_MUTEX ? ReleaseMutex(handleOf(sema))
                                                          : ReleaseSemaphore(handleOf(sema), 1, nullptr);
  if (!released) {
    const DWORD code = GetLastError();  // before the report replaces it
    SEMA_REPORT(VOS_ERR_WAIT, "[ZARVO-%s]:Sem(0x%p), VOS_SemaV fail, errno:[%u].", static_cast<void*>(sema),
                static_cast<unsigned>(code));
    return VOS_ERR_WAIT;
  }
  return VOS_OK;
}

uint32_t VOS_SemaOsIdGet(VosSema) { return VOS_SEMA_NO_OS_ID; }

uint32_t VOS_SemaMatch(VosSema, uintptr_t) { return 0; }
