// Numbered semaphores: IDs 1 to 400 over the OS semaphores, of three kinds (binary,
// counting, mutex), with per-kind counts and optional statistics and overload watch.
#pragma once

#include "os_sema.h"
#include "vos_types.h"

using VosSmId = uint32_t;

constexpr uint32_t VOS_MAX_SEMA4 = 400;
constexpr VosSmId VOS_SM_NO_ID = 0xFFFFFFFFu;
constexpr uint32_t VOS_SM_NAME_MAX = 16;  // characters of name kept with each ID

// Creation flags.
enum : uint32_t {
  VOS_SM_FIFO = 1,
  VOS_SM_PRIOR = 2,
  VOS_SM_DELETE_SAFE = 4,
  VOS_SM_INVERSION_SAFE = 8,
  VOS_SM_GLOBAL = 16,
};

// Kinds recorded per ID.
enum : uint32_t { VOS_SM_KIND_BINARY = 0, VOS_SM_KIND_COUNTING = 1, VOS_SM_KIND_MUTEX = 2 };

// Statistics kinds of VOS_GetSmStatInfo.
enum : uint32_t { VOS_SM_STAT_CREATE = 0, VOS_SM_STAT_DELETE = 1, VOS_SM_STAT_P = 2, VOS_SM_STAT_V = 3 };

// Overload notices handed to the hook and stored as last error.
constexpr uint32_t VOS_SM_OVERLOAD = 0x138C;
constexpr uint32_t VOS_SM_OVERLOAD_RECOVERED = 0x138D;
// The semaphore overload notice of the hook table: (notice, maximum, free, free percent).
using VosSemOverloadHook = void (*)(uint32_t notice, uint32_t maximum, uint32_t freeCount, uint32_t freePercent);

struct VosSema4Stats {
  uint32_t binaryCount;
  uint32_t countingCount;
  uint32_t mutexCount;
  uint32_t maximum;
};

// The first eight bytes of a VosSysTime.
struct VosSmFailTime {
  uint16_t usYear;
  uint8_t ucMonth;
  uint8_t ucDate;
  uint8_t ucHour;
  uint8_t ucMinute;
  uint8_t ucSecond;
  uint8_t ucWeek;
};

struct VosSmStatInfo {
  uint32_t successCount;
  uint32_t failureCount;
  uint32_t windowSuccessCount;
  uint32_t windowFailureCount;
  uint32_t consecutiveFailures;
  VosSmFailTime firstFailure;
};

// Input of SEM_ModeStrGet.
struct VosSmModeInfo {
  uint16_t flags;
  uint32_t kind;  // VOS_SM_KIND_*
};
constexpr uint32_t VOS_SM_MODE_TEXT_SIZE = 64;

VosResult Sema4Init();
VosResult VOS_SmBCreate(const char* name, uint32_t initialCount, uint32_t flags, VosSmId* id);
VosResult VOS_SmCCreate(const char* name, uint32_t initialCount, uint32_t flags, VosSmId* id);
VosResult VOS_SmMCreate(const char* name, uint32_t flags, VosSmId* id);
VosResult VOS_SmDelete(VosSmId id);
// A time-out of 0 waits without limit.
VosResult VOS_SmP(VosSmId id, uint32_t milliseconds);
VosResult VOS_Sm_AsyP(VosSmId id);
// Any failure of the OS layer gives 22.
VosResult VOS_SmV(VosSmId id);
// 1 when the ID holds a semaphore, else 0.
uint32_t VOS_CheckSmId(VosSmId id);
uint32_t VOS_GetOsalsmIDFromSmID(VosSmId id);
// The lowest ID whose semaphore carries `name` (16 characters compared).
VosResult VOS_GetSmID(const char* name, VosSmId* id);
VosSmId VOS_GetSmIDByMatch(uintptr_t key);
VosSmId vosSmIdBySemaGet(VosSema sema);
VosResult VOS_GetSema4Stats(VosSema4Stats* stats);
VosResult VOS_GetSema4StatsNoLock(VosSema4Stats* stats);
VosResult VOS_GetSmStatInfo(uint32_t kind, VosSmStatInfo* info);
// 1 closes the statistics window; 0 opens a new one.
VosResult VOS_SetSmStatInfo(uint32_t flag);
VosResult VOS_ShowSema4Info(uint32_t channel);
// text: VOS_SM_MODE_TEXT_SIZE bytes; kindNumber: 1 binary, 2 counting, 3 mutex, 0 other.
VosResult SEM_ModeStrGet(const VosSmModeInfo* info, char* text, uint32_t* kindNumber);
