// The relative-timer kernel: a 1024-bucket timing wheel advanced in system ticks by the
// TICK task. Timers up to one wheel turn sit on their bucket's short ring (constant-time
// arm); longer ones on the bucket's long list, ordered and delta-coded in whole turns.
// Every operation here except vosRelTmKnlInit, vosRelTmTickProc and vosRelTmUpdateTickPass
// expects the caller to hold the kernel lock (vosRelTmLock / vosRelTmUnlock).
#pragma once

#include <cstddef>

#include "vos_hook.h"
#include "vos_types.h"

constexpr uint32_t VOS_RELTM_WHEEL_BITS = 10;
constexpr uint32_t VOS_RELTM_WHEEL_SIZE = 1u << VOS_RELTM_WHEEL_BITS;
constexpr uint32_t VOS_RELTM_BUCKET_MASK = VOS_RELTM_WHEEL_SIZE - 1;
constexpr uint32_t VOS_RELTM_TURN_MASK = ~VOS_RELTM_BUCKET_MASK;
constexpr uint32_t VOS_RELTM_POOL_SIZE = 2000;           // the pool starts with one more
constexpr uint32_t VOS_RELTM_POOL_NODES_MAX = 44739242;  // largest start pool allowed
constexpr uint32_t VOS_RELTM_POOL_GROWTH = 10000;
constexpr uint32_t VOS_RELTM_LOAD_THRESHOLD = 1000;
constexpr uint32_t VOS_RELTM_USER_WORDS = 5;

enum VosRelTmrKind : uint32_t {
  VOS_RELTMR_KIND_LOCKED = 1,    // callbacks with the kernel lock held
  VOS_RELTMR_KIND_UNLOCKED = 2,  // callbacks with the kernel lock released
  VOS_RELTMR_KIND_TASK = 3,      // handed to the task-timer expiry hook
};

enum VosRelTmrMode : uint8_t {
  VOS_RELTIMER_NOLOOP = 0x00,
  VOS_RELTIMER_LOOP = 0x01,
  VOS_RELTIMER_CBK = 0x02,
  VOS_RELTIMER_ONE_TIMEOUT_MSG_IN_QUEUE = 0x04,
  VOS_RELTIMER_CYCLE_RECORD = 0x08,
  VOS_RELTIMER_CYCLE_COMPENSATE = 0x10,
};

enum VosRelTmrState : uint8_t {
  VOS_RELTMR_IDLE = 0x5A,
  VOS_RELTMR_TICKING = 0xA5,
  VOS_RELTMR_DELETED = 0x55,
  VOS_RELTMR_OUT = 0xAA,
  VOS_RELTMR_PAUSEING = 0xAB,
  VOS_RELTMR_OUTSEND = 0xAC,
  VOS_RELTMR_PAUSED = 0xAE,
  VOS_RELTMR_DELETED_INQ = 0xAF,
};

struct VosRelTimer;
using VosRelTmrCallback = void (*)(VosRelTimer* node);

// The node: the kernel owns the header (up to handleStatPrevious); the user part follows.
struct VosRelTimer {
  uint32_t kind;
  uint32_t reserved;
  VosRelTimer* next;  // bucket ring or list, expired list, free list
  VosRelTimer* previous;
  VosRelTimer* allNext;  // the all-timers list
  VosRelTimer* allPrevious;
  uint32_t ownerHandle;
  VosRelTmrCallback callback;
  uint32_t lengthMs;
  uint32_t lengthTicks;  // a paused one-shot: its remaining ticks
  uint32_t cycleCount;
  uint32_t cycleBase;
  uint32_t expiryCode;   // bucket in the low bits, wheel turns above
  VosRelTimer** ownerWord;  // the creator's variable holding this node's address
  uint8_t ucMode;
  uint8_t infoByte;
  uint8_t state;
  uint8_t deleteFlag;
  uint32_t listSelector;  // 0 short ring, 1 long list
  uint32_t inQueue;
  VosRelTimer* handleNext;  // the owner handle's list
  VosRelTimer* handlePrevious;
  uintptr_t user[VOS_RELTM_USER_WORDS];
};

struct VosRelTmrBucket {
  VosRelTimer* shortHead;
  VosRelTimer* longHead;  // circular: the head's previous is the last node
  uint32_t longTotal;     // whole expiry code of the long list's last node
  uint32_t shortCount;
  uint32_t longCount;
};

struct VosReltmrHandleStat {
  VosRelTimer* next;  // circular list of the handle's nodes, through handleNext/Previous
  VosRelTimer* previous;
  uint32_t callbackCount;
  uint32_t currentCount;
  uint32_t peakCount;
  VosSysTime peakTime;
};

struct VosRelTmrStatistics {
  uint32_t inUse;
  uint32_t totalStarts;
  uint32_t totalStops;
  uint32_t peak;
  VosSysTime peakTime;
};

using VosRelTmrTaskExpiryHook = void (*)(VosRelTimer* node);
using VosRelTmrTickPassHook = void (*)(uint32_t ticks);

VosResult vosRelTmKnlInit();
VosResult vosRelTmWheelInit();
VosResult vosRelTmPoolGrow(uint32_t count);
VosResult VOS_RelTmrPoolAlloc(void** userPart);
VosResult VOS_RelTmrPoolFree(uint32_t type, void* userPart);
void vosRelTmInsert(VosRelTimer* node);
void vosRelTmRemove(VosRelTimer* node);
// Picks the expiry code (stored in the node) and answers the due tick; may enlarge *ticks.
uint32_t vosRelTmLoadSpread(VosRelTimer* node, uint32_t* ticks);
void vosRelTmTickProc(uint32_t ticks);
void vosRelTmExpireProc(VosRelTimer* expiredHead);
VosResult vosRelImpTimerStop(VosRelTimer* node);
VosResult vosReltmrDbgHandleStatRemove(uint32_t ownerHandle, VosRelTimer* node);
void vosRelTmUpdateTickPass(uint32_t ticks);
VosResult vosRelTmTickPassHookSet(VosHookFunc function);

// The creator's side: counts a started node in the statistics and links it into the
// all-timers list and into its owner handle's list (the record is made on first use).
// 0; 22 when the handle is not live; 12 without memory for the handle's record.
VosResult vosReltmrDbgHandleStatAdd(uint32_t ownerHandle, VosRelTimer* node);

// The kernel lock (recursive).
void vosRelTmLock();
void vosRelTmUnlock();
uint32_t vosRelTmTickGet();
uint32_t vosRelTmPendingGet();
// 0 and the ticks until the node falls due, or 22 when it is not on its bucket.
VosResult vosRelTmRemainTicksGet(const VosRelTimer* node, uint32_t* ticks);
// The node of a user part handed out by the pool.
inline VosRelTimer* vosRelTmNodeOfUser(void* userPart) {
  return reinterpret_cast<VosRelTimer*>(static_cast<char*>(userPart) - offsetof(VosRelTimer, user));
}
// 1 when the address is a node of a pool chunk.
uint32_t vosRelTmIsPoolNode(const void* address);
// The state's name; only the low 16 bits of the value count.
const char* vosReltmrStateName(uint32_t state);
void vosRelTmStatisticsGet(VosRelTmrStatistics* out);
const VosRelTmrBucket* vosRelTmBucketGet(uint32_t index);
uint32_t vosRelTmHandleModuleGet();
void vosRelTmTaskExpiryHookSet(VosRelTmrTaskExpiryHook hook);
// Free nodes in the pool.
uint32_t vosRelTmFreeCountGet();
// The all-timers list's head: the list runs through allNext from head->allNext back to
// the head (both links null before start-up).
VosRelTimer* vosRelTmAllTimersHead();
// The owner handle's statistics record: 22 when the handle is not live; 0 and null when
// the handle has no record yet.
VosResult vosRelTmHandleStatGet(uint32_t ownerHandle, VosReltmrHandleStat** stat);
