// Message queues: a ring of fixed-size slots per queue, a lock per queue, and for
// synchronous queues a read and a write semaphore on which readers wait for a message
// and writers for room. Messages are copied in and out; writes go to the tail or, urgent,
// to the head; reads and writes fail at once or wait with a time-out in milliseconds.
// Above the core sits the four-character-name API with its fixed-size messages.
#pragma once

#include <atomic>

#include "osal_lock.h"
#include "os_sema.h"
#include "vos_task.h"
#include "vos_types.h"

using VosQueueId = uint32_t;
using VosQueueMode = uint16_t;

// Mode bits.
constexpr VosQueueMode VOS_QUEUE_MODE_PRIO = 1;
constexpr VosQueueMode VOS_QUEUE_MODE_FIFO = 2;
constexpr VosQueueMode VOS_QUEUE_MODE_ASY = 4;
constexpr VosQueueMode VOS_QUEUE_MODE_SYN = 8;

// Read and write modes of the core operations, and the write position.
constexpr uint32_t VOS_QUEUE_WAIT = 16;
constexpr uint32_t VOS_QUEUE_NO_WAIT = 32;
constexpr uint32_t VOS_QUEUE_HEAD = 64;
constexpr uint32_t VOS_QUEUE_TAIL = 128;

// Flags of the four-character-name API.
constexpr uint32_t VOS_QUE_FLAG_PRIO = 1;
constexpr uint32_t VOS_QUE_FLAG_SYN = 8;
constexpr uint32_t VOS_QUE_FLAG_URGENT = 0x10000000u;
constexpr uint32_t VOS_QUE_FLAG_WAIT = 0x40000000u;

// Results of the message path.
constexpr uint32_t VOS_ERRNO_QUEUE_EMPTY = 0x20051064u;
constexpr uint32_t VOS_ERRNO_QUEUE_READ_TIMEOUT = 0x20051065u;
constexpr uint32_t VOS_ERRNO_QUEUE_FULL = 0x20051066u;
constexpr uint32_t VOS_ERRNO_QUEUE_WRITE_TIMEOUT = 0x20051067u;
constexpr uint32_t VOS_ERRNO_QUEUE_DELETED = 0x20051068u;

constexpr VosQueueId VOS_QUEUE_NONE = 0xFFFFFFFFu;
constexpr uint32_t VOS_QUEUE_FAIL = 0xFFFFFFFFu;

// Configuration.
constexpr uint32_t VOS_DEFAULT_QUEUE_SIZE = 768;
constexpr uint32_t VOS_QUE_PCB_INITNUM = 300;
constexpr uint32_t VOS_QUE_PCB_NEWPGNUM = 50;
constexpr uint32_t VOS_QUE_DIR_PAGE_IDS = 512;
constexpr uint32_t VOS_QUE_DIR_PAGES = (VOS_QUE_PCB_NEWPGNUM * 31 + VOS_QUE_PCB_INITNUM) / VOS_QUE_DIR_PAGE_IDS + 1;
constexpr uint32_t VOS_QUE_NAME_TABLE_SIZE = 300;

// The message of the four-character-name API: four words whose meaning belongs to the
// caller. Pointer-sized, since callers pass addresses in them.
struct VosQueueMsg {
  uintptr_t words[4];
};
constexpr uint32_t VOS_QUE_MSG_SIZE = sizeof(VosQueueMsg);
static_assert(VOS_QUE_MSG_SIZE == 4 * sizeof(void*), "a queue message is four pointer-sized words");

struct VosQueueCb {
  char name[16];
  std::atomic<uint16_t> state;  // 0 free, 1 in use, 2 being deleted; read without the lock by lookups
  VosQueueMode mode;
  uint32_t length;
  uint32_t maxMsgSize;
  uint16_t waitingOrder;
  uint16_t traceSwitch;
  uint8_t* ring;
  VosSema readSema;
  VosSema writeSema;
  OsalLock lock;
  uint32_t head;
  uint32_t tail;
  uint32_t count;
  VosTaskId lastReader;
  VosTaskId lastWriter;
  uint32_t writeCount;
  uint32_t readCount;
  uint32_t fullCount;
  uint32_t emptyCount;
  uint32_t writeTimeoutCount;
  uint32_t readTimeoutCount;
  int16_t readersToWake;
  int16_t readersInWait;
  int16_t writersToWake;
  int16_t writersInWait;
  uint32_t peakLength;
  VosSysTime peakTime;
  VosTaskId creator;
  VosTaskId readBlocked;
  VosTaskId writeBlocked;
  void* traceRecord;
  uint32_t traceWord;
  uint32_t latencyMark;
  std::atomic<uint32_t> postsInFlight;  // posts between a lock release and their semaphore call
};

// Core operations.
VosResult QUE_CommonCreate(const char* name, uint32_t length, VosQueueId* id, VosQueueMode mode,
                           uint32_t maxMsgSize);
VosResult QUE_CommonRead(VosQueueId id, uint32_t timeoutMs, void* buffer, uint32_t length, uint32_t readMode,
                         uint32_t* byteCount);
VosResult QUE_CommonWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t writeMode,
                          uint32_t timeoutMs, uint32_t position);

VosResult VOS_QueueCreate(const char* name, uint32_t length, VosQueueId* id, uint32_t flags, uint32_t maxMsgSize);
VosResult VOS_QueueDelete(VosQueueId id);
// The byte count, or VOS_QUEUE_FAIL (last error tells why).
uint32_t VOS_QueueRead(VosQueueId id, uint32_t timeoutMs, void* buffer, uint32_t length);
uint32_t VOS_QueueAsynRead(VosQueueId id, void* buffer, uint32_t length);
VosResult VOS_QueueWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t timeoutMs);
VosResult VOS_QueueUrgentWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t timeoutMs);
VosResult VOS_QueueAsynWrite(VosQueueId id, const void* message, uint32_t byteCount);
VosResult VOS_QueueUrgentAsynWrite(VosQueueId id, const void* message, uint32_t byteCount);
VosResult VOS_QueuePeekMsg(VosQueueId id, uint32_t index, void* buffer, uint32_t bufferSize, uint32_t* byteCount);
VosResult VOS_QueueMaxNumGet(VosQueueId id, uint32_t* length);
uint32_t VOS_QueueMsgNumGet(VosQueueId id);
VosResult VOS_QueueNameGet(VosQueueId id, char name[16]);
VosResult VOS_QueuePeakLenReset(VosQueueId id);
uint32_t VOS_QueueIdValid(VosQueueId id);
VosQueueId VOS_QueueIdGetByName(const char* name);
uint32_t VOS_QueueCurNumGet();
uint32_t VOS_QueueTotalNumGet();
using VosQueueLatencyHook = void (*)(VosQueueId id, uint32_t msOverThreshold);
VosResult VOS_QueueLatencyHookReg(VosQueueLatencyHook hook);
VosResult VOS_QueueInfoShow(VosQueueId id, uint32_t showContext);
VosResult vosQueueInit();
VosResult vosQueueRcbAppend(uint32_t blockCount);

// The four-character-name API.
VosResult VOS_QueCreate(const char* name, uint32_t length, uint32_t flags, VosQueueId* id);
VosResult VOS_QueDelete(VosQueueId id);
VosResult VOS_QueRead(VosQueueId id, VosQueueMsg* buffer, uint32_t flags, uint32_t timeoutMs);
VosResult VOS_QueWrite(VosQueueId id, const VosQueueMsg* message, uint32_t flags, uint32_t timeoutMs);
uint32_t VOS_QueIsValid(VosQueueId id);
VosResult VOS_QueIdGet(const char* name, VosQueueId* id);
VosResult VOS_QueMaxNumGet(VosQueueId id, uint32_t* length);
VosResult VOS_QueMsgNumGet(VosQueueId id, uint32_t* count);
VosResult VOS_QuePeek(VosQueueId id, uint32_t index, VosQueueMsg* buffer);
using VosQueReadHook = void (*)(VosQueueId id, VosQueueMsg* buffer, uint32_t flags, uint32_t timeoutMs,
                                VosResult result);
VosResult VOS_QueReadHookSet(VosQueReadHook hook);
VosResult VOS_QueReadHookGet(VosQueReadHook* hook);

// The name registry (its three operations: vos_queue_name.h).
VosResult vosQueueNameRegInit();
VosResult VOS_QueNameHooksSet(uint32_t (*add)(const char*, char*), uint32_t (*remove)(uint32_t),
                              uint32_t (*tableInit)());
