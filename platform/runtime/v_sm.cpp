#include "v_sm.h"

#include <atomic>
#include <cstring>

#include "osal_lock.h"
#include "v_sm_testing.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_show.h"
#include "vos_string.h"
#include "vos_systime.h"
#include "xkr_mem.h"

#define SM_REPORT(result, format, ...) VOS_REPORT_RECORD(VOS_SRC_V_SM, VOS_REPORT_ERROR, result, format, ##__VA_ARGS__)

namespace {

struct NumberedSema {
  VosSema sema;
  uint32_t kind;
  char name[VOS_SM_NAME_MAX + 1];
};

constexpr uint32_t kOverloadPercent = 90;
constexpr uint32_t kCriticalPercent = 10;
constexpr uint32_t kStatKinds = 4;

struct SmState {
  // Null until Sema4Init: every operation before it answers 22.
  std::atomic<NumberedSema*> table{nullptr};
  OsalLock lock = 0;
  VosSema4Stats counts{};
  uint32_t overloadCount = 0;
  uint32_t recoveryCount = 0;
  uint32_t overloadState = 0;
  std::atomic<bool> overloadWatch{false};
  std::atomic<bool> statistics{false};
  uint32_t windowClosed = 1;
  VosSmStatInfo stats[kStatKinds]{};
};

SmState g_sm;

// The table, or null before Sema4Init.
NumberedSema* table() { return g_sm.table.load(std::memory_order_acquire); }

class TableLock {
 public:
  TableLock() { (void)OSAL_LockP(&g_sm.lock); }
  ~TableLock() { (void)OSAL_LockV(&g_sm.lock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

uint32_t* kindCount(uint32_t kind) {
  switch (kind) {
    case VOS_SM_KIND_BINARY: return &g_sm.counts.binaryCount;
    case VOS_SM_KIND_COUNTING: return &g_sm.counts.countingCount;
    default: return &g_sm.counts.mutexCount;
  }
}

// Under the table lock.
void countSuccess(uint32_t statKind) {
  if (!g_sm.statistics.load(std::memory_order_relaxed)) return;
  VosSmStatInfo& record = g_sm.stats[statKind];
  ++record.successCount;
  record.consecutiveFailures = 0;
  record.firstFailure = VosSmFailTime{};
  if (g_sm.windowClosed == 0) ++record.windowSuccessCount;
}

void countFailureLocked(uint32_t statKind) {
  VosSmStatInfo& record = g_sm.stats[statKind];
  ++record.failureCount;
  if (g_sm.windowClosed == 0) ++record.windowFailureCount;
  if (record.consecutiveFailures == 0) {
    VosSysTime now{};
    (void)vosSystimeGet(&now);
    std::memcpy(&record.firstFailure, &now, sizeof record.firstFailure);
  }
  ++record.consecutiveFailures;
}

void countFailure(uint32_t statKind) {
  if (!g_sm.statistics.load(std::memory_order_relaxed) || table() == nullptr) return;
  TableLock guard;
  countFailureLocked(statKind);
}

void countSuccessLocking(uint32_t statKind) {
  if (!g_sm.statistics.load(std::memory_order_relaxed)) return;
  TableLock guard;
  countSuccess(statKind);
}

void notifyOverload(uint32_t notice, uint32_t freeCount, uint32_t freePercent) {
  auto hook = vosHookGet<VosSemOverloadHook>(VOS_HOOK_SEM_OVERLOAD);
  if (hook != nullptr) hook(notice, g_sm.counts.maximum, freeCount, freePercent);
  SM_REPORT(notice, "[ZARVO-%s]:The Sema number is overload!");
}

// Under the table lock.
void overloadCheck() {
  if (!g_sm.overloadWatch.load(std::memory_order_relaxed)) return;
  const uint32_t inUse = g_sm.counts.binaryCount + g_sm.counts.countingCount + g_sm.counts.mutexCount;
  const uint32_t freeCount = g_sm.counts.maximum - inUse;
  const uint32_t freePercent = freeCount * 100 / g_sm.counts.maximum;
  if (inUse > g_sm.overloadCount) {
    if (g_sm.overloadState == 0) notifyOverload(VOS_SM_OVERLOAD, freeCount, freePercent);
    g_sm.overloadState = 2;
  } else if (inUse > g_sm.recoveryCount) {
    if (g_sm.overloadState == 2) g_sm.overloadState = 1;
  } else if (g_sm.overloadState != 0) {
    g_sm.overloadState = 0;
    notifyOverload(VOS_SM_OVERLOAD_RECOVERED, freeCount, freePercent);
  }
}

// The record of an ID, or null; before Sema4Init, null as well.
VosSema semaOf(VosSmId id) {
  NumberedSema* entries = table();
  if (entries == nullptr) return nullptr;
  TableLock guard;
  return entries[id].sema;
}

VosResult enter(VosSema sema, const char* name, uint32_t kind, VosSmId* id) {
  NumberedSema* entries = table();
  {
    TableLock guard;
    for (VosSmId n = 1; n <= VOS_MAX_SEMA4; ++n) {
      if (entries[n].sema != nullptr) continue;
      entries[n].sema = sema;
      entries[n].kind = kind;
      std::memset(entries[n].name, 0, sizeof entries[n].name);
      if (name != nullptr) std::strncpy(entries[n].name, name, VOS_SM_NAME_MAX);
      ++*kindCount(kind);
      countSuccess(VOS_SM_STAT_CREATE);
      overloadCheck();
      *id = n;
      return VOS_OK;
    }
  }
  (void)VOS_SemaDelete(sema);
  SM_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:CB for sema is full.");
  countFailure(VOS_SM_STAT_CREATE);
  return VOS_ERR_NOMEM;
}

bool flagsConflict(uint32_t flags) { return (flags & (VOS_SM_FIFO | VOS_SM_PRIOR)) == (VOS_SM_FIFO | VOS_SM_PRIOR); }

}  // namespace

VosResult Sema4Init() {
  // The library starts once; a second call keeps the semaphores that exist.
  if (table() != nullptr) return VOS_OK;
  static_assert(kOverloadPercent >= 1 && kOverloadPercent <= 100, "overload percentage 1 to 100");
  static_assert(kCriticalPercent >= 1 && kCriticalPercent < kOverloadPercent, "critical below overload");
  const uint32_t maximum = VOS_MAX_SEMA4;
  g_sm.overloadCount = maximum * kOverloadPercent / 100;
  g_sm.recoveryCount = maximum * (kOverloadPercent - kCriticalPercent) / 100;
  g_sm.overloadState = 0;
  g_sm.overloadWatch.store(false);
  g_sm.statistics.store(false);
  const uint32_t bytes = (VOS_MAX_SEMA4 + 1) * sizeof(NumberedSema);
  auto* entries = static_cast<NumberedSema*>(VOS_Malloc(0, bytes));
  if (entries == nullptr) {
    SM_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:malloc(%u) for Sema CB fail.", bytes);
    return VOS_ERR_NOMEM;
  }
  std::memset(entries, 0, bytes);
  (void)OSAL_LockCreate(&g_sm.lock);
  g_sm.counts = VosSema4Stats{0, 0, 0, maximum};
  g_sm.table.store(entries, std::memory_order_release);
  return VOS_OK;
}

namespace {

// What sets the binary and the counting create apart: the semaphore they make, the text
// of its failure and the kind they enter.
struct CountedSmKind {
  const char* entryName;
  VosResult (*create)(const char* name, int32_t initialCount, uint32_t flags, VosSema* sema);
  const char* createFailure;
  uint32_t kind;
};

#define SM_REPORT_AS(result, entryName, format, ...) \
  VOS_REPORT_RECORD_AS(VOS_SRC_V_SM, VOS_REPORT_ERROR, result, entryName, format, ##__VA_ARGS__)

VosResult countedCreate(const CountedSmKind& k, const char* name, uint32_t initialCount, uint32_t flags, VosSmId* id) {
  if (table() == nullptr) return VOS_ERR_INVAL;
  if (id == nullptr) {
    SM_REPORT_AS(VOS_ERR_INVAL, k.entryName, "[ZARVO-%s]:The Param pulSmID is null.");
    countFailure(VOS_SM_STAT_CREATE);
    return VOS_ERR_INVAL;
  }
  if (flagsConflict(flags)) {
    SM_REPORT_AS(VOS_ERR_INVAL, k.entryName, "[ZARVO-%s]:Invalid ulFlags(%u).", flags);
    countFailure(VOS_SM_STAT_CREATE);
    return VOS_ERR_INVAL;
  }
  VosSema sema = nullptr;
  const VosResult created = k.create(name, static_cast<int32_t>(initialCount), 1, &sema);
  if (created != VOS_OK) {
    SM_REPORT_AS(created, k.entryName, k.createFailure);
    countFailure(VOS_SM_STAT_CREATE);
    return created;
  }
  return enter(sema, name, k.kind, id);
}

}  // namespace

VosResult VOS_SmBCreate(const char* name, uint32_t initialCount, uint32_t flags, VosSmId* id) {
  static constexpr CountedSmKind kBinary{"VOS_SmBCreate", &VOS_SemaBCreate, "[ZARVO-%s]:Create SemaBCreate failed!",
                                         VOS_SM_KIND_BINARY};
  return countedCreate(kBinary, name, initialCount, flags, id);
}

VosResult VOS_SmCCreate(const char* name, uint32_t initialCount, uint32_t flags, VosSmId* id) {
  static constexpr CountedSmKind kCounting{"VOS_SmCCreate", &VOS_SemaCreate, "[ZARVO-%s]:Create Sema failed!",
                                           VOS_SM_KIND_COUNTING};
  return countedCreate(kCounting, name, initialCount, flags, id);
}

VosResult VOS_SmMCreate(const char* name, uint32_t flags, VosSmId* id) {
  if (table() == nullptr) return VOS_ERR_INVAL;
  if (id == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param pulSmID is null.");
    countFailure(VOS_SM_STAT_CREATE);
    return VOS_ERR_INVAL;
  }
  flags &= ~VOS_SM_INVERSION_SAFE;
  if (flagsConflict(flags)) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid ulFlags(%u).", flags);
    countFailure(VOS_SM_STAT_CREATE);
    return VOS_ERR_INVAL;
  }
  if ((flags & VOS_SM_FIFO) == 0) flags = (flags & ~VOS_SM_PRIOR) | VOS_SM_FIFO;
  VosSema sema = nullptr;
  const VosResult created = VOS_SemaMCreate(name, flags, &sema);
  if (created != VOS_OK) {
    SM_REPORT(created, "[ZARVO-%s]:Create sema(%s) OSAL SmMutex failed.", name != nullptr ? name : "");
    countFailure(VOS_SM_STAT_CREATE);
    return created;
  }
  return enter(sema, name, VOS_SM_KIND_MUTEX, id);
}

VosResult VOS_SmDelete(VosSmId id) {
  if (id > VOS_MAX_SEMA4 || table() == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid ulSmID(%u).", id);
    countFailure(VOS_SM_STAT_DELETE);
    return VOS_ERR_INVAL;
  }
  // Taken out of the table first, so a concurrent delete of the same ID cannot delete
  // the record twice; the OS object is closed outside the lock.
  NumberedSema* entries = table();
  VosSema sema = nullptr;
  uint32_t kind = 0;
  {
    TableLock guard;
    sema = entries[id].sema;
    kind = entries[id].kind;
    entries[id].sema = nullptr;
  }
  const VosResult deleted = VOS_SemaDelete(sema);
  TableLock guard;
  if (deleted != VOS_OK) {
    if (sema != nullptr) entries[id].sema = sema;  // still alive: the ID keeps it
    if (g_sm.statistics.load(std::memory_order_relaxed)) countFailureLocked(VOS_SM_STAT_DELETE);
    return deleted;
  }
  --*kindCount(kind);
  overloadCheck();
  std::memset(entries[id].name, 0, sizeof entries[id].name);
  countSuccess(VOS_SM_STAT_DELETE);
  return VOS_OK;
}

VosResult VOS_SmP(VosSmId id, uint32_t milliseconds) {
  if (id > VOS_MAX_SEMA4) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param ulSmID(%u) is greater than MaxSema4(%u).", id, VOS_MAX_SEMA4);
    countFailure(VOS_SM_STAT_P);
    return VOS_ERR_INVAL;
  }
  const VosResult result = VOS_SemaP(semaOf(id), milliseconds);
  if (result == VOS_ERR_TIMEOUT) VOS_ErrorNoSet(VOS_ERR_TIMEOUT);
  if (result == VOS_OK) {
    countSuccessLocking(VOS_SM_STAT_P);
  } else {
    countFailure(VOS_SM_STAT_P);
  }
  return result;
}

VosResult VOS_Sm_AsyP(VosSmId id) {
  if (id > VOS_MAX_SEMA4) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid ulSmID(%u).", id);
    countFailure(VOS_SM_STAT_P);
    return VOS_ERR_INVAL;
  }
  const VosResult result = VOS_SemaAsynP(semaOf(id));
  if (result == VOS_OK) {
    countSuccessLocking(VOS_SM_STAT_P);
  } else {
    countFailure(VOS_SM_STAT_P);
  }
  return result;
}

VosResult VOS_SmV(VosSmId id) {
  if (id > VOS_MAX_SEMA4) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid ulSmID(%u).", id);
    countFailure(VOS_SM_STAT_V);
    return VOS_ERR_INVAL;
  }
  if (VOS_SemaV(semaOf(id)) != VOS_OK) {
    countFailure(VOS_SM_STAT_V);
    return VOS_ERR_INVAL;
  }
  countSuccessLocking(VOS_SM_STAT_V);
  return VOS_OK;
}

uint32_t VOS_CheckSmId(VosSmId id) {
  if (id > VOS_MAX_SEMA4) return 0;
  return semaOf(id) != nullptr ? 1u : 0u;
}

uint32_t VOS_GetOsalsmIDFromSmID(VosSmId id) {
  if (id > VOS_MAX_SEMA4) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:ulSmID(%u) is greater than ulMaxSem(%u)!", id, VOS_MAX_SEMA4);
    return VOS_SEMA_NO_OS_ID;
  }
  VosSema sema = semaOf(id);
  return sema != nullptr ? VOS_SemaOsIdGet(sema) : VOS_SEMA_NO_OS_ID;
}

VosResult VOS_GetSmID(const char* name, VosSmId* id) {
  if (name == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param pcSmName is null.");
    return VOS_ERR_INVAL;
  }
  if (id == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The param pulSmID is null.");
    return VOS_ERR_INVAL;
  }
  NumberedSema* entries = table();
  if (entries != nullptr) {
    TableLock guard;
    for (VosSmId n = 1; n <= VOS_MAX_SEMA4; ++n) {
      if (entries[n].sema != nullptr && VOS_StrNCmp(entries[n].name, name, VOS_SM_NAME_MAX) == 0) {
        *id = n;
        return VOS_OK;
      }
    }
  }
  *id = 0;
  SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Get sema ID failed!");
  return VOS_ERR_INVAL;
}

VosSmId VOS_GetSmIDByMatch(uintptr_t key) {
  NumberedSema* entries = table();
  if (entries == nullptr) return VOS_SM_NO_ID;
  TableLock guard;
  for (VosSmId n = 1; n <= VOS_MAX_SEMA4; ++n) {
    if (entries[n].sema != nullptr && VOS_SemaMatch(entries[n].sema, key) == 0) return n;
  }
  return VOS_SM_NO_ID;
}

VosSmId vosSmIdBySemaGet(VosSema sema) {
  NumberedSema* entries = table();
  if (entries == nullptr || sema == nullptr) return VOS_SM_NO_ID;
  TableLock guard;
  for (VosSmId n = 1; n <= VOS_MAX_SEMA4; ++n) {
    if (entries[n].sema == sema) return n;
  }
  return VOS_SM_NO_ID;
}

VosResult VOS_GetSema4Stats(VosSema4Stats* stats) {
  if (stats == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid SemaType!");
    return VOS_ERR_INVAL;
  }
  if (table() == nullptr) return VOS_ERR_INVAL;
  TableLock guard;
  *stats = g_sm.counts;
  return VOS_OK;
}

VosResult VOS_GetSema4StatsNoLock(VosSema4Stats* stats) {
  if (stats == nullptr || table() == nullptr) return VOS_ERR_INVAL;
  *stats = g_sm.counts;
  return VOS_OK;
}

VosResult VOS_GetSmStatInfo(uint32_t kind, VosSmStatInfo* info) {
  if (info == nullptr) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pInfo is null!");
    return VOS_ERR_INVAL;
  }
  *info = VosSmStatInfo{};
  if (kind >= kStatKinds) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid Flag!");
    return VOS_ERR_INVAL;
  }
  if (table() == nullptr) return VOS_ERR_INVAL;
  TableLock guard;
  *info = g_sm.stats[kind];
  return VOS_OK;
}

VosResult VOS_SetSmStatInfo(uint32_t flag) {
  if (flag > 1) {
    SM_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Invalid ulFlag!");
    return VOS_ERR_INVAL;
  }
  if (table() == nullptr) return VOS_ERR_INVAL;
  TableLock guard;
  g_sm.windowClosed = flag;
  if (flag == 0) {
    for (VosSmStatInfo& record : g_sm.stats) {
      record.windowSuccessCount = 0;
      record.windowFailureCount = 0;
    }
  }
  return VOS_OK;
}

VosResult VOS_ShowSema4Info(uint32_t channel) {
  if (table() == nullptr) return VOS_OK;
  VosSema4Stats counts{};
  VosSmStatInfo stats[kStatKinds]{};
  uint32_t windowClosed = 1;
  {
    TableLock guard;
    counts = g_sm.counts;
    std::memcpy(stats, g_sm.stats, sizeof stats);
    windowClosed = g_sm.windowClosed;
  }
  (void)VOS_ShowPrintf(channel, "\r\n max semaphore          : %d", static_cast<int>(counts.maximum));
  (void)VOS_ShowPrintf(channel, "\r\n total binary semaphore : %d", static_cast<int>(counts.binaryCount));
  (void)VOS_ShowPrintf(channel, "\r\n total count  semaphore : %d", static_cast<int>(counts.countingCount));
  (void)VOS_ShowPrintf(channel, "\r\n total mutex  semaphore : %d", static_cast<int>(counts.mutexCount));
  if (g_sm.statistics.load(std::memory_order_relaxed)) {
    struct Lines {
      const char* success;
      const char* fail;
      const char* continued;
      const char* time;
    };
    static const Lines kLines[kStatKinds] = {
        {"\r\n total success number of create seam4 : %d", "\r\n total fail number of create seam4    : %d",
         "\r\n continue fail number of create seam4 : %d",
         "\r\n time of begin fail to create seam4   : %04d-%02d-%02d %02d:%02d:%02d"},
        {"\r\n total success number of delete seam4 : %d", "\r\n total fail number of delete seam4    : %d",
         "\r\n continue fail number of delete seam4 : %d",
         "\r\n time of begin fail to delete seam4   : %04d-%02d-%02d %02d:%02d:%02d"},
        {"\r\n total success number of P seam4      : %d", "\r\n total fail number of P seam4         : %d",
         "\r\n continue fail number of P seam4      : %d",
         "\r\n time of begin fail to P seam4        : %04d-%02d-%02d %02d:%02d%02d"},
        {"\r\n total success number of V seam4      : %d", "\r\n total fail number of V seam4         : %d",
         "\r\n continue fail number of V seam4      : %d",
         "\r\n time of begin fail to V seam4        : %04d-%02d-%02d %02d:%02d:%02d"},
    };
    for (uint32_t k = 0; k < kStatKinds; ++k) {
      const VosSmStatInfo& s = stats[k];
      (void)VOS_ShowPrintf(channel, kLines[k].success, static_cast<int>(s.successCount));
      (void)VOS_ShowPrintf(channel, kLines[k].fail, static_cast<int>(s.failureCount));
      (void)VOS_ShowPrintf(channel, kLines[k].continued, static_cast<int>(s.consecutiveFailures));
      (void)VOS_ShowPrintf(channel, kLines[k].time, s.firstFailure.usYear, s.firstFailure.ucMonth,
                           s.firstFailure.ucDate, s.firstFailure.ucHour, s.firstFailure.ucMinute,
                           s.firstFailure.ucSecond);
    }
  }
  if (windowClosed == 0) {
    static const char* const kWindowLines[kStatKinds][2] = {
        {"\r\n instant success number of create seam4 : %d ", "\r\n instant fail number of create seam4    : %d "},
        {"\r\n instant success number of delete seam4 : %d ", "\r\n instant fail number of delete seam4    : %d "},
        {"\r\n instant success number of P seam4      : %d ", "\r\n instant fail number of P seam4         : %d "},
        {"\r\n instant success number of V seam4      : %d ", "\r\n instant fail number of V seam4         : %d "},
    };
    for (uint32_t k = 0; k < kStatKinds; ++k) {
      (void)VOS_ShowPrintf(channel, kWindowLines[k][0], static_cast<int>(stats[k].windowSuccessCount));
      (void)VOS_ShowPrintf(channel, kWindowLines[k][1], static_cast<int>(stats[k].windowFailureCount));
    }
  }
  return VOS_OK;
}

VosResult SEM_ModeStrGet(const VosSmModeInfo* info, char* text, uint32_t* kindNumber) {
  if (info == nullptr || text == nullptr || kindNumber == nullptr) return VOS_ERR_INVAL;
  const uint32_t flags = info->flags;
  const char* base = (flags & VOS_SM_FIFO) != 0 ? "FIFO" : (flags & VOS_SM_PRIOR) != 0 ? "PRIOR" : "ERROR";
  std::memset(text, 0, VOS_SM_MODE_TEXT_SIZE);
  std::strncpy(text, base, VOS_SM_MODE_TEXT_SIZE - 1);
  if ((flags & (VOS_SM_FIFO | VOS_SM_PRIOR)) != 0) {
    // The longest text ("PRIOR | DELETE_SAFE | INVERSION_SAFE | GLOBAL") fits 64 bytes.
    if ((flags & VOS_SM_DELETE_SAFE) != 0) (void)VOS_StrCat_Safe(text, VOS_SM_MODE_TEXT_SIZE, " | DELETE_SAFE");
    if ((flags & VOS_SM_INVERSION_SAFE) != 0) (void)VOS_StrCat_Safe(text, VOS_SM_MODE_TEXT_SIZE, " | INVERSION_SAFE");
    if ((flags & VOS_SM_GLOBAL) != 0) (void)VOS_StrCat_Safe(text, VOS_SM_MODE_TEXT_SIZE, " | GLOBAL");
  }
  switch (info->kind) {
    case VOS_SM_KIND_BINARY: *kindNumber = 1; break;
    case VOS_SM_KIND_COUNTING: *kindNumber = 2; break;
    case VOS_SM_KIND_MUTEX: *kindNumber = 3; break;
    default: *kindNumber = 0; break;
  }
  return VOS_OK;
}

void vosSmTestingStatisticsSet(bool on) { g_sm.statistics.store(on); }
void vosSmTestingOverloadWatchSet(bool on) { g_sm.overloadWatch.store(on); }
unsigned vosSmTestingOverloadState() {
  if (table() == nullptr) return 0;
  TableLock guard;
  return g_sm.overloadState;
}
