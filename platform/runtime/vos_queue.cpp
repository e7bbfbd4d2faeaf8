/*
 * Implements bounded message queues between tasks, addressed by numeric IDs. An ID leads through a
 * page directory to a control block, whose own lock guards a ring of fixed-size slots. The
 * VOS_Queue and four-character VOS_Que calls turn their flags into arguments for QUE_CommonCreate,
 * QUE_CommonWrite and QUE_CommonRead. A task that must wait counts itself in the block and sleeps
 * on a semaphore that the opposite operation posts. vosQueueInit has to run first. A block's state
 * goes from 0 (free) to 1 (in use) to 2 (being deleted) and back to 0.
 */
#include "vos_queue.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_queue_name.h"
#include "vos_rescb.h"
#include "vos_show.h"
#include "vos_string.h"
#include "vos_systime.h"
#include "vos_tick.h"
#include "xkr_mem.h"

namespace {

constexpr VosSourceFile kSrc = VOS_SRC_VOS_QUEUE;
constexpr VosMid kQueueMid = 0;
constexpr uint32_t kSlotHeader = 4;  // the stored message's byte count
// Upper bound for the bytes of one ring. QUE_CommonCreate divides it by the slot size, so the
// later 32-bit product of slot size and length cannot wrap.
constexpr uint32_t kRingLimit = 0xFFFFFF73u;

// The formats begin with a %s for which the call sites pass no argument; VOS_REPORT_RECORD has to
// supply it. New messages must keep that first %s, or the arguments shift.
#define QUE_REPORT(result, format, ...) \
  VOS_REPORT_RECORD(kSrc, VOS_REPORT_ERROR, (result), format, ##__VA_ARGS__)

using DirectoryPage = std::atomic<VosQueueCb*>;

// The resource table aligns a block's data area to 16 bytes only. The control block
// starts at the next cache line inside its area, so the fields every read and write
// changes (head index to peak length) share one line: a writer and a reader on two
// cores then hand one line back and forth per message instead of two. The area size
// stays a multiple of 16, so every area of a page keeps the table's alignment.
constexpr uintptr_t kAreaAlign = 16;
constexpr uintptr_t kBlockAlign = 64;
// A 16-byte aligned area can lie up to 48 bytes before the next 64-byte boundary, so 48 spare
// bytes are added before the size is rounded up to a multiple of 16.
constexpr uint32_t kBlockAreaBytes =
    static_cast<uint32_t>((sizeof(VosQueueCb) + kBlockAlign - kAreaAlign + kAreaAlign - 1) & ~(kAreaAlign - 1));
static_assert(offsetof(VosQueueCb, head) % kBlockAlign == 0 && offsetof(VosQueueCb, peakTime) < 2 * kBlockAlign,
              "the fields of the message path fill one line");

// Rounds the area's address up to a multiple of 64: 0x1010 + 63 = 0x104F, masked to 0x1040. An
// address already on a boundary stays as it is.
void* blockIn(void* area) {
  return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(area) + kBlockAlign - 1) & ~(kBlockAlign - 1));
}

// State shared by all queues. Where both locks are needed, the module lock is taken first and a
// queue's lock inside it; code that holds a queue's lock must release it before taking this one,
// or two tasks can block each other.
struct QueueModule {
  OsalLock lock = 0;
  uint32_t tableId = VOS_RESCB_INVALID;
  // Raised at creation and lowered when a queue's block is given back, so a queue whose deletion
  // still waits for its sleepers is counted. totalCount only grows after start-up.
  std::atomic<uint32_t> currentCount{0};
  std::atomic<uint32_t> totalCount{0};
  // Pages of 512 block pointers, read without the module lock: the page words and the
  // entries are atomics, and pages are never given back.
  std::atomic<DirectoryPage*>* directory = nullptr;
  uint32_t capacity = 0;             // IDs the pages cover
  std::atomic<uint32_t> idLimit{0};  // highest valid ID + 1
  std::atomic<bool> ready{false};
  std::atomic<VosQueueLatencyHook> latencyHook{nullptr};
  std::atomic<VosQueReadHook> readHook{nullptr};
};
QueueModule g_que;

// The block of an ID whose directory entry is set (whatever its state), or null.
VosQueueCb* resolve(VosQueueId id) {
  // The acquire pairs with the release store at the end of vosQueueInit: whoever sees true also
  // sees the directory pointer and the first pages.
  if (!g_que.ready.load(std::memory_order_acquire)) return nullptr;
  // IDs start at 1, so 0 is free to mean no queue. The limit check also keeps the directory index
  // below within the pages that exist.
  if (id == 0 || id >= g_que.idLimit.load(std::memory_order_acquire)) return nullptr;
  // With 512 IDs to a page, ID 512 is entry 511 of page 0 and ID 513 is entry 0 of page 1.
  DirectoryPage* page = g_que.directory[(id - 1) / VOS_QUE_DIR_PAGE_IDS].load(std::memory_order_acquire);
  if (page == nullptr) return nullptr;
  return page[(id - 1) % VOS_QUE_DIR_PAGE_IDS].load(std::memory_order_acquire);
}

// Gives the address of the directory entry rather than the block, so that QUE_CommonCreate can
// fill it in later. It does not check the range: the ID must come from the resource table.
DirectoryPage* entryOf(VosQueueId id) {
  DirectoryPage* page = g_que.directory[(id - 1) / VOS_QUE_DIR_PAGE_IDS].load(std::memory_order_acquire);
  return page == nullptr ? nullptr : &page[(id - 1) % VOS_QUE_DIR_PAGE_IDS];
}

// Slots lie one maximum message plus the 4-byte header apart. With a maximum of 16 bytes, slot 3
// starts at byte 3 * 20 = 60.
uint8_t* slotOf(const VosQueueCb* cb, uint32_t index) {
  return cb->ring + static_cast<size_t>(index) * (cb->maxMsgSize + kSlotHeader);
}
// Copies a message into or out of a slot under the queue lock. The messages of the
// four-character API have one size, copied inline rather than through a library call.
void copyMessage(void* to, const void* from, uint32_t byteCount) {
  if (byteCount == VOS_QUE_MSG_SIZE) {
    std::memcpy(to, from, VOS_QUE_MSG_SIZE);
  } else {
    std::memcpy(to, from, byteCount);
  }
}
// Read with memcpy because a slot need not be aligned: a maximum message size of 5 makes slots of
// 9 bytes, so slot 1 starts at an odd offset.
uint32_t slotCount(const uint8_t* slot) {
  uint32_t count = 0;
  std::memcpy(&count, slot, sizeof count);
  return count;
}

void lockQueue(VosQueueCb* cb) { (void)OSAL_LockP(&cb->lock); }
void unlockQueue(VosQueueCb* cb) { (void)OSAL_LockV(&cb->lock); }

// Frees the block and its ring once nobody waits on the queue any more; called without
// the queue lock.
void finishDeletion(VosQueueCb* cb, VosQueueId id) {
  // A writer or reader may still be posting after its release of the lock: a few
  // instructions, so waiting for it is short.
  while (cb->postsInFlight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  // Only SYN queues have semaphores. Deleting them is possible here because no waiter is left and
  // the in-flight posts have drained.
  if ((cb->mode & VOS_QUEUE_MODE_SYN) != 0) {
    (void)VOS_SemaDelete(cb->readSema);
    (void)VOS_SemaDelete(cb->writeSema);
    cb->readSema = nullptr;
    cb->writeSema = nullptr;
  }
  // Keep the ring's address in a local: once the module lock is released, a creator may get this
  // block and store its own ring in it, and the free at the end must not hit that one.
  uint8_t* ring = cb->ring;
  (void)OSAL_LockP(&g_que.lock);
  cb->traceRecord = nullptr;
  cb->traceWord = 0;
  cb->ring = nullptr;
  (void)VOS_RescbFree(g_que.tableId, id);
  // The block, its lock and its directory entry stay behind for the next queue with this ID. A
  // caller with a stale ID can therefore still take the lock, and is turned away by the state of
  // 0. The module lock keeps a creator from taking the number before this store.
  cb->state.store(0, std::memory_order_release);
  g_que.currentCount.fetch_sub(1);
  (void)OSAL_LockV(&g_que.lock);
  (void)VOS_Free(ring);
}

// A waiter that woke on a queue being deleted passes the wake-up on, or finishes the
// deletion as the last one out. Called with the queue lock held; returns without it.
VosResult waiterSeesDeletion(VosQueueCb* cb, VosQueueId id) {
  // Copied while the lock is held, because after finishDeletion the block may already carry
  // another queue's name when the report is written.
  char name[16];
  std::memcpy(name, cb->name, sizeof name);
  // The caller has already taken itself out of the waiter count. With three readers asleep, the
  // deleter posts once; the first to wake sees 2 left and posts, the second sees 1 and posts, the
  // third sees 0 and frees the queue. Each post precedes the release of the lock, which the next
  // waiter needs before it can delete the semaphore.
  if (cb->readersInWait > 0) {
    (void)VOS_SemaV(cb->readSema);
    unlockQueue(cb);
  } else if (cb->writersInWait > 0) {
    (void)VOS_SemaV(cb->writeSema);
    unlockQueue(cb);
  } else {
    unlockQueue(cb);
    finishDeletion(cb, id);
  }
  QUE_REPORT(VOS_ERRNO_QUEUE_DELETED, "[ZARVO-%s]:QueueName(%s), QueueId(%d), has been deleted!", name, id);
  return VOS_ERRNO_QUEUE_DELETED;
}

// The shared wait of reads on an empty queue and writes on a full one. Called and, on 0,
// returning with the queue lock held; on any other result the lock is released.
struct WaitSide {
  // Member pointers let one wait loop serve both directions. toWake counts waiters that still have
  // a post coming, while inWait counts tasks between their release of the lock before the
  // semaphore and their return to it; the two differ once a post is given but the sleeper has not
  // yet run.
  bool reading;
  VosSema VosQueueCb::*sema;
  int16_t VosQueueCb::*toWake;
  int16_t VosQueueCb::*inWait;
  VosTaskId VosQueueCb::*blocked;
  uint32_t VosQueueCb::*timeouts;
  uint32_t timeoutCode;
};
constexpr WaitSide kReadSide{true,
                             &VosQueueCb::readSema,
                             &VosQueueCb::readersToWake,
                             &VosQueueCb::readersInWait,
                             &VosQueueCb::readBlocked,
                             &VosQueueCb::readTimeoutCount,
                             VOS_ERRNO_QUEUE_READ_TIMEOUT};
constexpr WaitSide kWriteSide{false,
                              &VosQueueCb::writeSema,
                              &VosQueueCb::writersToWake,
                              &VosQueueCb::writersInWait,
                              &VosQueueCb::writeBlocked,
                              &VosQueueCb::writeTimeoutCount,
                              VOS_ERRNO_QUEUE_WRITE_TIMEOUT};

// A reader waits for a message, a writer for a free slot. The test must run under the queue lock
// and be repeated after each wake-up.
bool mustWait(const VosQueueCb* cb, const WaitSide& side) {
  return side.reading ? cb->count == 0 : cb->count >= cb->length;
}

// Counts the timeout while the queue lock is still held, then releases it, as waitForSide promises
// for each result other than VOS_OK.
VosResult timedOut(VosQueueCb* cb, const WaitSide& side) {
  cb->*side.timeouts += 1;
  unlockQueue(cb);
  VOS_ErrorNoSet(side.timeoutCode);
  return side.timeoutCode;
}

// Loops because a wake-up is no claim on a message or slot: a task that never slept can take the
// lock first and use it up. The sleeper then finds the condition unmet and waits again with
// whatever time it has left. A timeout of 0 skips the time accounting and goes to VOS_SemaP as 0.
VosResult waitForSide(VosQueueCb* cb, VosQueueId id, uint32_t timeoutMs, const WaitSide& side) {
  const VosTaskId self = VOS_TaskCurrentIdGetEx();
  uint32_t remaining = timeoutMs;
  uint32_t previousLow = 0;
  bool firstPass = true;
  while (mustWait(cb, side)) {
    if (timeoutMs != 0) {
      uint32_t nowHigh = 0, nowLow = 0;
      (void)VOS_TickGet(&nowHigh, &nowLow);
      if (!firstPass) {
        // Starts as everything that is left, so without a usable tick difference the pass counts
        // as having used up the time and the wait ends instead of running on.
        uint32_t elapsed = remaining;
        if (nowLow >= previousLow) {
          uint32_t msHigh = 0, msLow = 0;
          if (VOS_Tick2Ms(0, nowLow - previousLow, &msHigh, &msLow) == VOS_OK && msHigh == 0) elapsed = msLow;
        }
        // Equality also ends the wait, so a timed wait never passes 0 to VOS_SemaP, the value used
        // for a timeout of 0. Given 100 ms, a wake-up after 30 leaves 70; if another 70 pass
        // without success, the call times out here.
        if (remaining <= elapsed) return timedOut(cb, side);
        remaining -= elapsed;
      }
      previousLow = nowLow;
      firstPass = false;
    }
    // Both counts go up before the lock is released. A writer that gets in between the release and
    // VOS_SemaP then sees a counted waiter and posts, and the semaphore keeps that post until the
    // wait begins.
    cb->*side.toWake += 1;
    cb->*side.inWait += 1;
    cb->*side.blocked = self;
    // Taken under the lock, since the field must not be read once the lock is released.
    VosSema sema = cb->*side.sema;
    unlockQueue(cb);
    const VosResult waited = VOS_SemaP(sema, timeoutMs == 0 ? 0 : remaining);
    lockQueue(cb);
    // Leave the waiter count before looking at the state: waiterSeesDeletion takes a count of 0 to
    // mean that this task is the last one out.
    cb->*side.inWait -= 1;
    // With several tasks waiting, the field holds the latest one to start waiting and is cleared
    // when the last of them leaves.
    if (cb->*side.inWait == 0) cb->*side.blocked = 0;
    // Checked before the result of the wait. A task whose wait timed out during a deletion must
    // also pass the wake-up on or free the queue, otherwise the block and the ring would stay
    // allocated.
    if (cb->state.load(std::memory_order_relaxed) == 2) return waiterSeesDeletion(cb, id);
    if (waited != VOS_OK) {
      // Our post may have been given meanwhile: the count stays with the semaphore, so
      // the next waiter takes it and no wake-up is lost.
      cb->*side.toWake -= 1;
      // On other failures the name is copied before the release, because the block may change
      // hands afterwards.
      if (waited == VOS_ERR_TIMEOUT) return timedOut(cb, side);
      char name[16];
      std::memcpy(name, cb->name, sizeof name);
      unlockQueue(cb);
      if (side.reading) {
        QUE_REPORT(waited, "[ZARVO-%s]:QueueName(%s), QueueId(%d), SemaP readSema4(0x%p) fail.", name, id,
                   static_cast<void*>(sema));
      } else {
        QUE_REPORT(waited, "[ZARVO-%s]:QueueName(%s), QueueId(%d), SemaP writeSema4(0x%p) fail.", name, id,
                   static_cast<void*>(sema));
      }
      return waited;
    }
  }
  return VOS_OK;
}

// Posts the other side's semaphore for one counted waiter, then releases the lock. The
// post itself follows the release, so the woken task does not run into the lock still
// held; the in-flight count keeps a deletion from freeing the semaphore meanwhile.
void wakeOneAndUnlock(VosQueueCb* cb, int16_t VosQueueCb::*toWake, VosSema VosQueueCb::*sema) {
  // The count can be below 0. If a writer's post crosses with a reader's timeout, the writer takes
  // it from 1 to 0 and the reader to -1, while the post stays in the semaphore. The next reader
  // raises it to 0 and uses that stored post, so no second one is due. Queues without SYN never
  // count a waiter, so their null semaphores are not posted.
  if (cb->*toWake >= 1) {
    cb->*toWake -= 1;
    VosSema s = cb->*sema;
    // Raised before the release of the lock: a deleter has to take the same lock first and so sees
    // the count. Doing it after the release would let finishDeletion delete the semaphore before
    // the post.
    cb->postsInFlight.fetch_add(1, std::memory_order_relaxed);
    unlockQueue(cb);
    (void)VOS_SemaV(s);
    // The release pairs with the acquire in finishDeletion, so the post is complete before the
    // semaphore is deleted. The block must not be touched after this line.
    cb->postsInFlight.fetch_sub(1, std::memory_order_release);
    return;
  }
  unlockQueue(cb);
}

// Here bit 1 stands for PRIO, 2 for FIFO, 4 for ASY and 8 for SYN. FIFO is tested first, so a mode
// with both order bits is shown as FIFO, in line with QUE_CommonCreate, which also lets FIFO win.
const char* modeText(VosQueueMode mode) {
  if ((mode & 2) && (mode & 8)) return "FIFO|SYN";
  if ((mode & 1) && (mode & 8)) return "PRIO|SYN";
  if ((mode & 2) && (mode & 4)) return "FIFO|ASY";
  if ((mode & 1) && (mode & 4)) return "PRIO|ASY";
  return "ERROR";
}

}  // namespace

// Builds the module from the inside out: lock, resource table, directory, first pages. The ready
// flag comes last, because resolve uses the directory without a lock as soon as that flag is set.
// Must be called by one task only, since the check at its start does not keep two first calls
// apart.
VosResult vosQueueInit() {
  static_assert(VOS_DEFAULT_QUEUE_SIZE != 0, "the config VOS_DEFAULT_QUEUE_SIZE is zero.");
  static_assert(VOS_QUE_PCB_INITNUM != 0, "the config VOS_QUE_PCB_INITNUM is 0.");
  static_assert(VOS_QUE_PCB_NEWPGNUM <= 4096, "the config VOS_QUE_PCB_NEWPGNUM is too big.");
  // The module starts once; a second start-up keeps the queues that exist.
  if (g_que.ready.load()) return VOS_OK;
  g_que.currentCount.store(0);
  g_que.totalCount.store(0);
  VosResult result = OSAL_LockCreate(&g_que.lock);
  if (result != VOS_OK) {
    QUE_REPORT(result, "[ZARVO-%s]:OSAL_LockCreate fail.");
    return result;
  }
  // The append function is handed to the table as its callback for added blocks, so that the
  // directory covers their IDs.
  result = VOS_RescbTableCreate(kBlockAreaBytes, VOS_QUE_PCB_INITNUM, VOS_QUE_PCB_NEWPGNUM, &vosQueueRcbAppend,
                                &g_que.tableId);
  if (result != VOS_OK) {
    QUE_REPORT(result, "[ZARVO-%s]:VOS_RescbTableCreate fail.");
    return result;
  }
  const uint32_t directoryBytes = sizeof(std::atomic<DirectoryPage*>) * VOS_QUE_DIR_PAGES;
  void* directory = VOS_Malloc(kQueueMid, directoryBytes);
  if (directory == nullptr) {
    QUE_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:MemAlloc(%u) for Queue CB array fail.", directoryBytes);
    return VOS_ERR_NOMEM;
  }
  g_que.directory = new (directory) std::atomic<DirectoryPage*>[VOS_QUE_DIR_PAGES];
  for (uint32_t i = 0; i < VOS_QUE_DIR_PAGES; ++i) g_que.directory[i].store(nullptr);
  // Rounded up to whole pages of 512 entries: 600 initial blocks would give (600 + 511) / 512 *
  // 512 = 1024 entries.
  const uint32_t capacity =
      (VOS_QUE_PCB_INITNUM + VOS_QUE_DIR_PAGE_IDS - 1) / VOS_QUE_DIR_PAGE_IDS * VOS_QUE_DIR_PAGE_IDS;
  const uint32_t pageBytes = static_cast<uint32_t>(sizeof(DirectoryPage)) * capacity;
  void* pages = VOS_Malloc(kQueueMid, pageBytes);
  if (pages == nullptr) {
    QUE_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:MemAlloc(%d) for Queue CB fail.", pageBytes);
    return VOS_ERR_NOMEM;
  }
  auto* entries = new (pages) DirectoryPage[capacity];
  for (uint32_t i = 0; i < capacity; ++i) entries[i].store(nullptr);
  // The entries come from one allocation, and each directory word points 512 entries further into
  // it.
  for (uint32_t p = 0; p < capacity / VOS_QUE_DIR_PAGE_IDS; ++p) {
    g_que.directory[p].store(entries + p * VOS_QUE_DIR_PAGE_IDS, std::memory_order_release);
  }
  g_que.capacity = capacity;
  // One above the highest ID, so the IDs 1 to VOS_QUE_PCB_INITNUM become valid.
  g_que.idLimit.store(VOS_QUE_PCB_INITNUM + 1, std::memory_order_release);
  g_que.ready.store(true, std::memory_order_release);
  return VOS_OK;
}

// Makes room for blockCount more IDs. The capacity is a plain field and the limit is read and
// written back separately, so calls must not overlap. On failure the old limit stays and the
// existing queues are unaffected.
VosResult vosQueueRcbAppend(uint32_t blockCount) {
  const uint32_t newLimit = g_que.idLimit.load() + blockCount;
  // With a limit of 101 and 512 entries, 100 more blocks need IDs up to 200 and no new page. With
  // a limit of 513 they need IDs up to 612, so one page is added and the capacity becomes 1024.
  if (g_que.capacity < newLimit - 1) {
    // Sized by the new blocks alone, without regard to spare entries. That is enough, because the
    // IDs valid so far never exceed the capacity.
    const uint32_t pageCount = (blockCount + VOS_QUE_DIR_PAGE_IDS - 1) / VOS_QUE_DIR_PAGE_IDS;
    const uint32_t firstPage = g_que.capacity / VOS_QUE_DIR_PAGE_IDS;
    const size_t bytes = sizeof(DirectoryPage) * VOS_QUE_DIR_PAGE_IDS * pageCount;
    // The directory has a fixed number of page words. A request beyond them is treated like a
    // failed allocation, so nothing is written past its end.
    void* memory = firstPage + pageCount <= VOS_QUE_DIR_PAGES ? VOS_Malloc(kQueueMid, static_cast<uint32_t>(bytes))
                                                               : nullptr;
    if (memory == nullptr) {
      QUE_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:MemAlloc(%lu) for Append (%u) Queue CB fail.",
                 static_cast<unsigned long>(bytes), blockCount);
      return VOS_ERR_NOMEM;
    }
    auto* entries = new (memory) DirectoryPage[VOS_QUE_DIR_PAGE_IDS * pageCount];
    for (uint32_t i = 0; i < VOS_QUE_DIR_PAGE_IDS * pageCount; ++i) entries[i].store(nullptr);
    for (uint32_t p = 0; p < pageCount; ++p) {
      // Pages are stored before the limit below is raised, so a reader that accepts a new ID also
      // finds its page.
      g_que.directory[firstPage + p].store(entries + p * VOS_QUE_DIR_PAGE_IDS, std::memory_order_release);
    }
    g_que.capacity += VOS_QUE_DIR_PAGE_IDS * pageCount;
  }
  g_que.idLimit.store(newLimit, std::memory_order_release);
  return VOS_OK;
}

// Shared creation for both APIs. The ring is allocated before the module lock is taken, which
// keeps the lock short. The block is then filled in while its state is still 0, and only the final
// store of 1 opens the queue to callers with its ID. On failure the ring and the table entry are
// given back and *id is left alone.
VosResult QUE_CommonCreate(const char* name, uint32_t length, VosQueueId* id, VosQueueMode mode,
                           uint32_t maxMsgSize) {
  if (id == nullptr || maxMsgSize == 0) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param pQueueId(0x%p), uiMaxMsgSize(%d).", static_cast<void*>(id),
               maxMsgSize);
    return VOS_ERR_INVAL;
  }
  if (name == nullptr) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pscName is null.");
    return VOS_ERR_INVAL;
  }
  if (!g_que.ready.load(std::memory_order_acquire)) return VOS_ERR_INVAL;
  if (length == 0) length = VOS_DEFAULT_QUEUE_SIZE;
  // Keeps the addition of the 4-byte header from wrapping to a tiny slot size.
  if (maxMsgSize > 0xFFFFFFFAu) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:pscName(%s), the Param uiMaxMsgSize(%d) is too big!", name, maxMsgSize);
    return VOS_ERR_INVAL;
  }
  const uint32_t slotSize = maxMsgSize + kSlotHeader;
  // Divides instead of multiplying, so the check itself cannot overflow. A length of 100 with
  // 16-byte messages needs 20 * 100 = 2000 bytes.
  if (kRingLimit / slotSize < length) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:pscName(%s), the Param uiLength(%d) is too big!", name, length);
    return VOS_ERR_INVAL;
  }
  const uint32_t ringBytes = slotSize * length;
  auto* ring = static_cast<uint8_t*>(VOS_Malloc(kQueueMid, ringBytes));
  if (ring == nullptr) {
    QUE_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:pscName(%s), VOS_MemAlloc_F(%d) fail.", name, ringBytes);
    return VOS_ERR_NOMEM;
  }

  (void)OSAL_LockP(&g_que.lock);
  void* data = nullptr;
  const uint32_t number = VOS_RescbAlloc(g_que.tableId, &data);
  if (number == VOS_RESCB_INVALID) {
    (void)OSAL_LockV(&g_que.lock);
    (void)VOS_Free(ring);
    QUE_REPORT(VOS_ERR_NOMEM, "[ZARVO-%s]:pscName(%s), VOS_RescbAlloc(%d, 0x%p) fail.", name, g_que.tableId,
               data);
    return VOS_ERR_NOMEM;
  }
  DirectoryPage* entry = entryOf(number);
  VosQueueCb* cb = entry != nullptr ? entry->load(std::memory_order_acquire) : nullptr;
  // An empty directory entry means this ID has not yet had a working queue. Otherwise the earlier
  // block is reused with its lock, and constructing it anew would destroy a lock that a caller
  // with a stale ID may be holding.
  const bool firstUse = cb == nullptr;
  if (firstUse) {
    cb = new (blockIn(data)) VosQueueCb{};
    cb->state.store(0, std::memory_order_relaxed);
  }
  std::memset(cb->name, 0, sizeof cb->name);
  // Copies at most one character less than the field holds; after the memset the name always ends
  // in a zero, and longer names are cut.
  for (size_t i = 0; i < sizeof cb->name - 1 && name[i] != '\0'; ++i) cb->name[i] = name[i];
  cb->mode = mode;
  cb->length = length;
  cb->maxMsgSize = maxMsgSize;
  cb->ring = ring;
  cb->head = cb->tail = cb->count = 0;
  cb->readersToWake = cb->readersInWait = cb->writersToWake = cb->writersInWait = 0;
  cb->writeCount = cb->readCount = cb->fullCount = cb->emptyCount = 0;
  cb->writeTimeoutCount = cb->readTimeoutCount = 0;
  cb->lastReader = cb->lastWriter = 0;
  cb->readBlocked = cb->writeBlocked = 0;
  cb->traceRecord = nullptr;
  cb->traceWord = 0;
  cb->traceSwitch = 0;
  cb->latencyMark = 0;
  cb->peakLength = 0;
  cb->peakTime = VosSysTime{};
  cb->creator = VOS_TaskCurrentIdGetEx();
  g_que.currentCount.fetch_add(1);
  g_que.totalCount.fetch_add(1);
  (void)OSAL_LockV(&g_que.lock);

  // Undoes the creation when its lock or semaphores cannot be made.
  auto fail = [&](VosResult result) {
    // Only a lock made by this call is removed. The directory entry is not set at this point, so
    // the next creation with this ID builds the block again from the start. A reused block keeps
    // its lock.
    if (firstUse && cb->lock != 0) {
      (void)OSAL_LockDelete(&cb->lock);
      cb->lock = 0;
    }
    (void)OSAL_LockP(&g_que.lock);
    cb->ring = nullptr;
    (void)VOS_RescbFree(g_que.tableId, number);
    g_que.currentCount.fetch_sub(1);
    (void)OSAL_LockV(&g_que.lock);
    (void)VOS_Free(ring);
    return result;
  };
  if (firstUse) {
    const VosResult lockResult = OSAL_LockCreate(&cb->lock);
    if (lockResult != VOS_OK) {
      QUE_REPORT(lockResult, "[ZARVO-%s]:pscName(%s), OSAL_LockCreate fail.", name);
      return fail(lockResult);
    }
  }
  // The order handed to VOS_SemaCreate, 1 for FIFO and 2 otherwise. The second argument of those
  // calls, the initial count, is 0, so a wait succeeds only after a post.
  const uint32_t order = (mode & VOS_QUEUE_MODE_FIFO) != 0 ? 1 : 2;
  cb->waitingOrder = (mode & VOS_QUEUE_MODE_FIFO) != 0 ? 0 : 1;
  if ((mode & VOS_QUEUE_MODE_SYN) != 0) {
    VosResult result = VOS_SemaCreate(cb->name, 0, order, &cb->readSema);
    if (result == VOS_OK) {
      result = VOS_SemaCreate(cb->name, 0, order, &cb->writeSema);
      // Removes the first semaphore when the second cannot be made, because fail does not deal
      // with semaphores.
      if (result != VOS_OK) (void)VOS_SemaDelete(cb->readSema);
    }
    if (result != VOS_OK) {
      QUE_REPORT(result, "[ZARVO-%s]:pscName(%s), VOS_SemaCreate fail.", name);
      return fail(result);
    }
  } else {
    cb->readSema = nullptr;
    cb->writeSema = nullptr;
  }
  // Published only now that the lock exists, since whoever gets a block from resolve locks it
  // right away.
  if (firstUse) entry->store(cb, std::memory_order_release);
  cb->state.store(1, std::memory_order_release);
  *id = number;
  return VOS_OK;
}

// Shared write. Once the queue is locked, every path out has to release it: the error paths do so
// before reporting, waitForSide does so on failure, and wakeOneAndUnlock does so on success.
VosResult QUE_CommonWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t writeMode,
                          uint32_t timeoutMs, uint32_t position) {
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr || message == nullptr || byteCount == 0) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d), pBuffer(0x%p), uiLength(%d).", id, message,
               byteCount);
    return VOS_ERR_INVAL;
  }
  // Asked before the lock is taken, so the lock is held no longer than the queue needs.
  const VosTaskId self = VOS_TaskCurrentIdGetEx();
  lockQueue(cb);
  // A deleted queue's ID still resolves to its block, so the state decides, and it has to be read
  // under the lock.
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d), pBuffer(0x%p), uiLength(%d).", id, message,
               byteCount);
    return VOS_ERR_INVAL;
  }
  // Counts attempts, including those refused below as too long or because the queue is full.
  cb->writeCount += 1;
  if (byteCount > cb->maxMsgSize) {
    char name[16];
    std::memcpy(name, cb->name, sizeof name);
    const uint32_t maxSize = cb->maxMsgSize;
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL,
               "[ZARVO-%s]:QueueName(%s), QueueId(%d), uiMaxMsgSize(%d), the Param uiLength(%d) is too long! ", name,
               id, maxSize, byteCount);
    return VOS_ERR_INVAL;
  }
  if (cb->count >= cb->length) {
    if (writeMode == VOS_QUEUE_NO_WAIT) {
      cb->fullCount += 1;
      unlockQueue(cb);
      VOS_ErrorNoSet(VOS_ERRNO_QUEUE_FULL);
      return VOS_ERRNO_QUEUE_FULL;
    }
    // A queue without SYN has no semaphore to sleep on. The branch for a queue with room refuses
    // the waiting mode as well, so the result does not depend on how full the queue happens to be.
    if ((cb->mode & VOS_QUEUE_MODE_SYN) == 0) {
      char name[16];
      std::memcpy(name, cb->name, sizeof name);
      unlockQueue(cb);
      QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:strName(%s), QueueId(%d), QueueMode is asy, syn write is inhibitive.",
                 name, id);
      return VOS_ERR_INVAL;
    }
    // On VOS_OK the lock is held again and a slot is free; on any other result the lock is already
    // released and the block must not be touched.
    const VosResult waited = waitForSide(cb, id, timeoutMs, kWriteSide);
    if (waited != VOS_OK) return waited;
  } else if (writeMode != VOS_QUEUE_NO_WAIT && (cb->mode & VOS_QUEUE_MODE_SYN) == 0) {
    char name[16];
    std::memcpy(name, cb->name, sizeof name);
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:strName(%s), QueueId(%d), QueueMode is asy, syn write is inhibitive.",
               name, id);
    return VOS_ERR_INVAL;
  }
  uint32_t index = 0;
  // A head write steps the head back, in a ring of 4 from 0 to 3, so this message is read next.
  // Several urgent messages in a row therefore come out newest first. A tail write goes forward
  // and wraps from 3 to 0.
  if (position == VOS_QUEUE_HEAD) {
    cb->head = cb->head == 0 ? cb->length - 1 : cb->head - 1;
    index = cb->head;
  } else {
    index = cb->tail;
    cb->tail = cb->tail + 1 == cb->length ? 0 : cb->tail + 1;
  }
  uint8_t* slot = slotOf(cb, index);
  // The actual size is stored ahead of the message, so a reader gets the written length and not
  // the slot size.
  std::memcpy(slot, &byteCount, sizeof byteCount);
  copyMessage(slot + kSlotHeader, message, byteCount);
  cb->count += 1;
  cb->lastWriter = self;
  // The time is fetched only for a new maximum, so most writes to a busy queue are spared that
  // call.
  if (cb->count > cb->peakLength) {
    cb->peakLength = cb->count;
    (void)vosSystimeGet(&cb->peakTime);
  }
  wakeOneAndUnlock(cb, &VosQueueCb::readersToWake, &VosQueueCb::readSema);
  return VOS_OK;
}

// Shared read, the counterpart of QUE_CommonWrite with the same locking rules. It takes the oldest
// slot at the head, copies it out under the lock and then wakes one waiting writer.
VosResult QUE_CommonRead(VosQueueId id, uint32_t timeoutMs, void* buffer, uint32_t length, uint32_t readMode,
                         uint32_t* byteCount) {
  // Set first, so each error return below leaves the failure value without having to store it.
  if (byteCount != nullptr) *byteCount = VOS_QUEUE_FAIL;
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr || buffer == nullptr || length == 0) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d), pBuffer(0x%p), uiLength(%d).", id, buffer,
               length);
    return VOS_ERR_INVAL;
  }
  const VosTaskId self = VOS_TaskCurrentIdGetEx();
  lockQueue(cb);
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d), pBuffer(0x%p), uiLength(%d).", id, buffer,
               length);
    return VOS_ERR_INVAL;
  }
  cb->readCount += 1;
  const bool syn = (cb->mode & VOS_QUEUE_MODE_SYN) != 0;
  // Tested before the count, so a waiting read on a queue without SYN is refused even when a
  // message is there.
  if (readMode != VOS_QUEUE_NO_WAIT && !syn) {
    char name[16];
    std::memcpy(name, cb->name, sizeof name);
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:QueueName(%s), QueueId(%d), QueueMode is asy, syn read is inhibitive",
               name, id);
    return VOS_ERR_INVAL;
  }
  if (cb->count == 0) {
    if (readMode == VOS_QUEUE_NO_WAIT) {
      cb->emptyCount += 1;
      unlockQueue(cb);
      VOS_ErrorNoSet(VOS_ERRNO_QUEUE_EMPTY);
      return VOS_ERRNO_QUEUE_EMPTY;
    }
    const VosResult waited = waitForSide(cb, id, timeoutMs, kReadSide);
    if (waited != VOS_OK) return waited;
  }
  const uint8_t* slot = slotOf(cb, cb->head);
  const uint32_t stored = slotCount(slot);
  // A message longer than the buffer is cut, and the rest is lost because the slot is freed
  // anyway. With 40 bytes stored and a buffer of 16, the caller gets 16 and VOS_OK.
  const uint32_t copied = stored < length ? stored : length;
  copyMessage(buffer, slot + kSlotHeader, copied);
  cb->head = cb->head + 1 == cb->length ? 0 : cb->head + 1;
  cb->count -= 1;
  cb->lastReader = self;
  wakeOneAndUnlock(cb, &VosQueueCb::writersToWake, &VosQueueCb::writeSema);
  if (byteCount != nullptr) *byteCount = copied;
  return VOS_OK;
}

// Flag 0 makes waiters queue in FIFO order, 1 by priority. SYN is set either way, so queues made
// here accept both waiting and non-waiting calls.
VosResult VOS_QueueCreate(const char* name, uint32_t length, VosQueueId* id, uint32_t flags, uint32_t maxMsgSize) {
  if (flags > 1) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiFlags(%d).", flags);
    return VOS_ERR_INVAL;
  }
  const VosQueueMode mode = static_cast<VosQueueMode>((flags == 1 ? VOS_QUEUE_MODE_PRIO : VOS_QUEUE_MODE_FIFO) |
                                                      VOS_QUEUE_MODE_SYN);
  return QUE_CommonCreate(name, length, id, mode, maxMsgSize);
}

// Marks the queue as being deleted, which turns away new calls. With tasks asleep it wakes one of
// them and returns at once; they wake each other and the last one frees the ring, so the memory
// may still be in use when this returns.
VosResult VOS_QueueDelete(VosQueueId id) {
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d).", id);
    return VOS_ERR_INVAL;
  }
  lockQueue(cb);
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d).", id);
    return VOS_ERR_INVAL;
  }
  // Set under the lock, so no task can begin to wait afterwards and a second delete is refused.
  cb->state.store(2, std::memory_order_relaxed);
  if ((cb->mode & VOS_QUEUE_MODE_SYN) != 0) {
    // Readers are woken first. The post comes before the release of the lock, so the woken task
    // cannot finish the deletion while the semaphore is still being posted.
    if (cb->readersInWait > 0) {
      (void)VOS_SemaV(cb->readSema);
      unlockQueue(cb);
      return VOS_OK;
    }
    if (cb->writersInWait > 0) {
      (void)VOS_SemaV(cb->writeSema);
      unlockQueue(cb);
      return VOS_OK;
    }
  }
  unlockQueue(cb);
  finishDeletion(cb, id);
  return VOS_OK;
}

// Returns the byte count of the message, or VOS_QUEUE_FAIL for each kind of failure; a caller who
// has to tell a timeout from a bad ID needs QUE_CommonRead.
uint32_t VOS_QueueRead(VosQueueId id, uint32_t timeoutMs, void* buffer, uint32_t length) {
  uint32_t count = VOS_QUEUE_FAIL;
  return QUE_CommonRead(id, timeoutMs, buffer, length, VOS_QUEUE_WAIT, &count) == VOS_OK ? count : VOS_QUEUE_FAIL;
}

uint32_t VOS_QueueAsynRead(VosQueueId id, void* buffer, uint32_t length) {
  uint32_t count = VOS_QUEUE_FAIL;
  return QUE_CommonRead(id, 0, buffer, length, VOS_QUEUE_NO_WAIT, &count) == VOS_OK ? count : VOS_QUEUE_FAIL;
}

VosResult VOS_QueueWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t timeoutMs) {
  return QUE_CommonWrite(id, message, byteCount, VOS_QUEUE_WAIT, timeoutMs, VOS_QUEUE_TAIL);
}
VosResult VOS_QueueUrgentWrite(VosQueueId id, const void* message, uint32_t byteCount, uint32_t timeoutMs) {
  return QUE_CommonWrite(id, message, byteCount, VOS_QUEUE_WAIT, timeoutMs, VOS_QUEUE_HEAD);
}
// Never sleeps: a full queue gives VOS_ERRNO_QUEUE_FULL at once. It works on queues with and
// without SYN.
VosResult VOS_QueueAsynWrite(VosQueueId id, const void* message, uint32_t byteCount) {
  return QUE_CommonWrite(id, message, byteCount, VOS_QUEUE_NO_WAIT, 0, VOS_QUEUE_TAIL);
}
VosResult VOS_QueueUrgentAsynWrite(VosQueueId id, const void* message, uint32_t byteCount) {
  return QUE_CommonWrite(id, message, byteCount, VOS_QUEUE_NO_WAIT, 0, VOS_QUEUE_HEAD);
}

// Copies a message without removing it: index 0 is the next one to be read. Head, counts and
// statistics stay unchanged, and no writer is woken.
VosResult VOS_QueuePeekMsg(VosQueueId id, uint32_t index, void* buffer, uint32_t bufferSize, uint32_t* byteCount) {
  if (buffer == nullptr) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pBufferAddr is Null.");
    return VOS_ERR_INVAL;
  }
  if (bufferSize == 0) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param uiBuffersize is Zero.");
    return VOS_ERR_INVAL;
  }
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  lockQueue(cb);
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%d).", id);
    return VOS_ERR_INVAL;
  }
  if (index >= cb->count) {
    const uint32_t current = cb->count;
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiCurLen(%d), uiIndex(%d).", current, index);
    return VOS_ERR_INVAL;
  }
  // The sum is formed in 64 bits so that it cannot wrap before the modulo. With a length of 8, a
  // head at 6 and index 3, the slot is 9 % 8 = 1.
  const uint8_t* slot = slotOf(cb, static_cast<uint32_t>((uint64_t{cb->head} + index) % cb->length));
  const uint32_t stored = slotCount(slot);
  const uint32_t copied = stored < bufferSize ? stored : bufferSize;
  std::memcpy(buffer, slot + kSlotHeader, copied);
  unlockQueue(cb);
  if (byteCount != nullptr) *byteCount = copied;
  return VOS_OK;
}

// Gives the length in force: a queue created with length 0 reports VOS_DEFAULT_QUEUE_SIZE, which
// creation stored in its place.
VosResult VOS_QueueMaxNumGet(VosQueueId id, uint32_t* length) {
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr || length == nullptr || cb->state.load(std::memory_order_acquire) != 1) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:VOS_RescbValidate fail, Inval Param QueueId(%d), puiMaxNum(0x%p).", id,
               static_cast<void*>(length));
    return VOS_ERR_INVAL;
  }
  lockQueue(cb);
  *length = cb->length;
  unlockQueue(cb);
  return VOS_OK;
}

// The number is a snapshot, and other tasks may change it as soon as the lock is released.
uint32_t VOS_QueueMsgNumGet(VosQueueId id) {
  VosQueueCb* cb = resolve(id);
  if (cb != nullptr) {
    lockQueue(cb);
    if (cb->state.load(std::memory_order_relaxed) == 1) {
      const uint32_t count = cb->count;
      unlockQueue(cb);
      return count;
    }
    unlockQueue(cb);
  }
  QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:VOS_RescbValidate fail, Inval param QueueId(%d).", id);
  return VOS_QUEUE_FAIL;
}

// The caller's buffer must have room for 16 bytes: up to 15 characters and the closing zero are
// written whatever the length of the name.
VosResult VOS_QueueNameGet(VosQueueId id, char name[16]) {
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr || name == nullptr) {
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  lockQueue(cb);
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    VOS_ErrorNoSet(VOS_ERR_INVAL);
    return VOS_ERR_INVAL;
  }
  std::memcpy(name, cb->name, 15);
  name[15] = '\0';
  unlockQueue(cb);
  return VOS_OK;
}

VosResult VOS_QueuePeakLenReset(VosQueueId id) {
  // This ID stands for all queues. The module lock is held for the whole pass, so no block is set
  // up or given back meanwhile, and each queue's lock is taken inside it.
  if (id == 0xFFFFFFFFu) {
    if (!g_que.ready.load()) return VOS_OK;
    (void)OSAL_LockP(&g_que.lock);
    const uint32_t limit = g_que.idLimit.load();
    for (VosQueueId q = 1; q < limit; ++q) {
      VosQueueCb* cb = resolve(q);
      if (cb == nullptr || cb->state.load(std::memory_order_acquire) != 1) continue;
      lockQueue(cb);
      cb->peakLength = 0;
      unlockQueue(cb);
    }
    (void)OSAL_LockV(&g_que.lock);
    return VOS_OK;
  }
  VosQueueCb* cb = resolve(id);
  if (cb == nullptr) {
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%u).", id);
    return VOS_ERR_INVAL;
  }
  lockQueue(cb);
  if (cb->state.load(std::memory_order_relaxed) != 1) {
    unlockQueue(cb);
    QUE_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param QueueId(%u). Queue maybe deleted.", id);
    return VOS_ERR_INVAL;
  }
  // Starts again from 0 and not from the current count, so the next successful write records a new
  // peak and its time, even if the queue is emptier than before. Until then the old time stays.
  cb->peakLength = 0;
  unlockQueue(cb);
  return VOS_OK;
}

uint32_t VOS_QueueIdValid(VosQueueId id) {
  VosQueueCb* cb = resolve(id);
  return cb != nullptr && cb->state.load(std::memory_order_acquire) == 1 ? 1 : 0;
}

// Names need not be unique; the lowest matching ID wins. Creation writes names under the module
// lock, so holding it here keeps a name from changing during the comparison.
VosQueueId VOS_QueueIdGetByName(const char* name) {
  if (name == nullptr || !g_que.ready.load()) return VOS_QUEUE_NONE;
  VosQueueId found = VOS_QUEUE_NONE;
  (void)OSAL_LockP(&g_que.lock);
  const uint32_t limit = g_que.idLimit.load();
  for (VosQueueId q = 1; q < limit && found == VOS_QUEUE_NONE; ++q) {
    VosQueueCb* cb = resolve(q);
    if (cb == nullptr || cb->state.load(std::memory_order_acquire) != 1) continue;
    if (VOS_StrCmp(cb->name, name) == 0) found = q;
  }
  (void)OSAL_LockV(&g_que.lock);
  return found;
}

uint32_t VOS_QueueCurNumGet() { return g_que.currentCount.load(); }
uint32_t VOS_QueueTotalNumGet() { return g_que.totalCount.load(); }

VosResult VOS_QueueLatencyHookReg(VosQueueLatencyHook hook) {
  g_que.latencyHook.store(hook);
  return VOS_OK;
}

// ---- the four-character-name API ----

VosResult VOS_QueCreate(const char* name, uint32_t length, uint32_t flags, VosQueueId* id) {
  char shortName[4] = {0, 0, 0, 0};
  char given[5] = {0, 0, 0, 0, 0};
  const char* nameArgument = nullptr;
  if (name != nullptr) {
    // Up to four characters: a shorter name is not read past its end.
    for (size_t i = 0; i < 4 && name[i] != '\0'; ++i) given[i] = name[i];
    nameArgument = given;
  }
  // With a name hook installed, the hook decides the final name, also when none was given (it then
  // gets null), and a result other than 0 cancels the creation. Without a hook the given
  // characters are used as they are.
  const auto add = vosHookGet<VosQueueNameAddFn>(VOS_HOOK_QUE_NAME_ADD);
  if (add != nullptr) {
    const uint32_t added = add(nameArgument, shortName);
    if (added != 0) return added;
  } else if (name != nullptr) {
    std::memcpy(shortName, given, 4);
  }
  // Without the SYN flag the waiting behaviour comes from g_vosQueDefaultMode, so the same call
  // can create a queue of another mode after that variable changes.
  const VosQueueMode mode =
      static_cast<VosQueueMode>(((flags & VOS_QUE_FLAG_PRIO) != 0 ? VOS_QUEUE_MODE_PRIO : VOS_QUEUE_MODE_FIFO) |
                                ((flags & VOS_QUE_FLAG_SYN) != 0 ? VOS_QUEUE_MODE_SYN : g_vosQueDefaultMode.load()));
  // shortName has no closing zero; the cleared 16-byte buffer supplies it.
  char queueName[16] = {};
  std::memcpy(queueName, shortName, 4);
  return QUE_CommonCreate(queueName, length, id, mode, VOS_QUE_MSG_SIZE);
}

// The name is taken off first, while the ID still belongs to this queue. The hook's answer is
// ignored, and it is called for an invalid ID too.
VosResult VOS_QueDelete(VosQueueId id) {
  if (const auto remove = vosHookGet<VosQueueNameRemoveFn>(VOS_HOOK_QUE_NAME_REMOVE); remove != nullptr) {
    (void)remove(id);
  }
  return VOS_QueueDelete(id);
}

VosResult VOS_QueRead(VosQueueId id, VosQueueMsg* buffer, uint32_t flags, uint32_t timeoutMs) {
  uint32_t count = 0;
  const uint32_t mode = (flags & VOS_QUE_FLAG_WAIT) != 0 ? VOS_QUEUE_WAIT : VOS_QUEUE_NO_WAIT;
  const VosResult result = QUE_CommonRead(id, timeoutMs, buffer, VOS_QUE_MSG_SIZE, mode, &count);
  // The hook runs after failed reads as well and gets the result, so it must not take the buffer
  // for a valid message unless that is VOS_OK. It is called without the queue lock.
  if (const auto hook = g_que.readHook.load(); hook != nullptr) hook(id, buffer, flags, timeoutMs, result);
  return result;
}

// The message has to be VOS_QUE_MSG_SIZE bytes long, as there is no length argument. Without the
// wait flag the timeout has no effect.
VosResult VOS_QueWrite(VosQueueId id, const VosQueueMsg* message, uint32_t flags, uint32_t timeoutMs) {
  const bool urgent = (flags & VOS_QUE_FLAG_URGENT) != 0;
  if ((flags & VOS_QUE_FLAG_WAIT) != 0) {
    return urgent ? VOS_QueueUrgentWrite(id, message, VOS_QUE_MSG_SIZE, timeoutMs)
                  : VOS_QueueWrite(id, message, VOS_QUE_MSG_SIZE, timeoutMs);
  }
  return urgent ? VOS_QueueUrgentAsynWrite(id, message, VOS_QUE_MSG_SIZE)
                : VOS_QueueAsynWrite(id, message, VOS_QUE_MSG_SIZE);
}

uint32_t VOS_QueIsValid(VosQueueId id) { return VOS_QueueIdValid(id); }

// Compares the first four characters only, so "ABCDE" finds a queue named "ABCD". Failure is
// VOS_QUEUE_FAIL here, unlike most calls of this API, which answer VOS_ERR_INVAL.
VosResult VOS_QueIdGet(const char* name, VosQueueId* id) {
  if (id == nullptr || name == nullptr) return VOS_QUEUE_FAIL;
  char shortName[5] = {0, 0, 0, 0, 0};
  for (size_t i = 0; i < 4 && name[i] != '\0'; ++i) shortName[i] = name[i];
  const VosQueueId found = VOS_QueueIdGetByName(shortName);
  if (found == VOS_QUEUE_NONE) return VOS_QUEUE_FAIL;
  *id = found;
  return VOS_OK;
}

VosResult VOS_QueMaxNumGet(VosQueueId id, uint32_t* length) { return VOS_QueueMaxNumGet(id, length); }

// On failure *count still receives VOS_QUEUE_FAIL, so the value is usable only together with
// VOS_OK.
VosResult VOS_QueMsgNumGet(VosQueueId id, uint32_t* count) {
  if (count == nullptr) return VOS_ERR_INVAL;
  *count = VOS_QueueMsgNumGet(id);
  return *count == VOS_QUEUE_FAIL ? VOS_ERR_INVAL : VOS_OK;
}

VosResult VOS_QuePeek(VosQueueId id, uint32_t index, VosQueueMsg* buffer) {
  return VOS_QueuePeekMsg(id, index, buffer, VOS_QUE_MSG_SIZE, nullptr);
}

VosResult VOS_QueReadHookSet(VosQueReadHook hook) {
  g_que.readHook.store(hook);
  return VOS_OK;
}

VosResult VOS_QueReadHookGet(VosQueReadHook* hook) {
  if (hook != nullptr) *hook = g_que.readHook.load();
  return VOS_OK;
}

VosResult VOS_QueNameHooksSet(uint32_t (*add)(const char*, char*), uint32_t (*remove)(uint32_t),
                              uint32_t (*tableInit)()) {
  // The three hooks belong together. If one is null, none of the given ones is stored and
  // vosQueueNameHooksDefault is called instead.
  if (add != nullptr && remove != nullptr && tableInit != nullptr) {
    vosHookStore(VOS_HOOK_QUE_NAME_ADD, add);
    vosHookStore(VOS_HOOK_QUE_NAME_REMOVE, remove);
    vosHookStore(VOS_HOOK_QUE_NAME_TABLE_INIT, tableInit);
  } else {
    vosQueueNameHooksDefault();
  }
  return VOS_OK;
}

// ---- the show command ----

namespace {

// The fields the show command prints, copied under a lock and printed without it.
struct QueueView {
  VosQueueId id;
  char name[16];
  VosQueueMode mode;
  uint16_t traceSwitch;
  uint32_t length, count, maxMsgSize, head, tail;
  const void* ring;
  uint32_t writeCount, readCount, fullCount, emptyCount, writeTimeoutCount, readTimeoutCount;
  // Signed, because a timeout that crosses with a post takes them below 0; showDetail prints such
  // a value as 0.
  int16_t readersToWake, writersToWake;
  VosTaskId creator, lastReader, lastWriter, readBlocked, writeBlocked;
  uint32_t peakLength;
  VosSysTime peakTime;
};

// The caller must hold the queue lock, so that the fields belong to the same moment.
QueueView viewOf(VosQueueId id, const VosQueueCb* cb) {
  QueueView v{};
  v.id = id;
  std::memcpy(v.name, cb->name, sizeof v.name);
  v.name[15] = '\0';
  v.mode = cb->mode;
  v.traceSwitch = cb->traceSwitch;
  v.length = cb->length;
  v.count = cb->count;
  v.maxMsgSize = cb->maxMsgSize;
  v.head = cb->head;
  v.tail = cb->tail;
  v.ring = cb->ring;
  v.writeCount = cb->writeCount;
  v.readCount = cb->readCount;
  v.fullCount = cb->fullCount;
  v.emptyCount = cb->emptyCount;
  v.writeTimeoutCount = cb->writeTimeoutCount;
  v.readTimeoutCount = cb->readTimeoutCount;
  v.readersToWake = cb->readersToWake;
  v.writersToWake = cb->writersToWake;
  v.creator = cb->creator;
  v.lastReader = cb->lastReader;
  v.lastWriter = cb->lastWriter;
  v.readBlocked = cb->readBlocked;
  v.writeBlocked = cb->writeBlocked;
  v.peakLength = cb->peakLength;
  v.peakTime = cb->peakTime;
  return v;
}

// Replaces everything but letters, digits and underscores with blanks, in place, so that odd
// characters cannot upset the table: "a-b" becomes "a b".
void printableName(char name[16]) {
  for (size_t i = 0; i < 16 && name[i] != '\0'; ++i) {
    const char c = name[i];
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) name[i] = ' ';
  }
}

constexpr const char* kStars =
    "\r\n********************************************************************************";
constexpr const char* kDashes =
    "\r\n--------------------------------------------------------------------------------";

void showBrief(uint32_t ctx) {
  (void)VOS_ShowPrintf(ctx, kStars);
  (void)VOS_ShowPrintf(ctx, "\r\n Current Queue Count                         = %u ", g_que.currentCount.load());
  (void)VOS_ShowPrintf(ctx, "\r\n Total Created Count                         = %u ", g_que.totalCount.load());
  (void)VOS_ShowPrintf(ctx, "\r\n Default Queue Size                          = %u ", VOS_DEFAULT_QUEUE_SIZE);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Num In The First Page                 = %u ", VOS_QUE_PCB_INITNUM);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Num In New created Page               = %u ", VOS_QUE_PCB_NEWPGNUM);
  (void)VOS_ShowPrintf(ctx, "\r\n The Mem PtNo of Queue Use                   = %u ", 0u);
  if (g_que.currentCount.load() == 0) {
    (void)VOS_ShowPrintf(ctx, kStars);
    return;
  }
  (void)VOS_ShowPrintf(ctx, kDashes);
  (void)VOS_ShowPrintf(ctx, "\r\nQID   QueMode  TotLen   CurLen   MaxSize    Block       Block     Name");
  (void)VOS_ShowPrintf(ctx, "\r\n                                           TaskId(W)   TaskId(R)");
  (void)VOS_ShowPrintf(ctx, kDashes);
  const uint32_t limit = g_que.idLimit.load();
  // The locks are taken anew for each ID and released before printing, so slow output does not
  // hold up the queues. The rows can thus come from different moments, and the list may not match
  // the count printed above.
  for (VosQueueId q = 1; q < limit; ++q) {
    (void)OSAL_LockP(&g_que.lock);
    VosQueueCb* cb = resolve(q);
    const bool inUse = cb != nullptr && cb->state.load(std::memory_order_acquire) == 1;
    QueueView v{};
    if (inUse) {
      lockQueue(cb);
      v = viewOf(q, cb);
      unlockQueue(cb);
    }
    (void)OSAL_LockV(&g_que.lock);
    if (!inUse) continue;
    printableName(v.name);
    (void)VOS_ShowPrintf(ctx, "\r\n%-6u%-9s%-8u %-8u %-10u%-11d %-9d  %s", v.id, modeText(v.mode), v.length, v.count,
                         v.maxMsgSize, static_cast<int>(v.writeBlocked), static_cast<int>(v.readBlocked), v.name);
  }
  (void)VOS_ShowPrintf(ctx, kStars);
}

// Works on a copy, so no lock is held while printing. The percentage is computed in 64 bits and
// rounded down: 3 of 8 gives 300 / 8 = 37. The division relies on the length not being 0, which
// creation ensures by putting the default in its place.
void showDetail(uint32_t ctx, const QueueView& v) {
  (void)VOS_ShowPrintf(ctx, kStars);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue ID                     = %u", v.id);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Name                   = %s", v.name);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Mode                   = %s", modeText(v.mode));
  (void)VOS_ShowPrintf(ctx, v.traceSwitch == 0 ? "\r\n Queue Trace Switch           = Fasle"
                                                : "\r\n Queue Trace Switch           = True");
  (void)VOS_ShowPrintf(ctx, "\r\n Total Length                 = %u", v.length);
  (void)VOS_ShowPrintf(ctx, "\r\n Current Length               = %u", v.count);
  (void)VOS_ShowPrintf(ctx, "\r\n Used Percent                 = %u%%",
                       static_cast<uint32_t>(uint64_t{v.count} * 100 / v.length));
  (void)VOS_ShowPrintf(ctx, "\r\n Max Msg Size                 = %u", v.maxMsgSize);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Msg Start Addr         = 0x%p", v.ring);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Msg Head Index         = %u", v.head);
  (void)VOS_ShowPrintf(ctx, "\r\n Queue Msg Tail Index         = %u", v.tail);
  (void)VOS_ShowPrintf(ctx, "\r\n Total Write Count            = %u", v.writeCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Total Read Count             = %u", v.readCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Write Count For Msg Full     = %u (Asy Write)", v.fullCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Write Count For Time Out     = %u (Syn Write)", v.writeTimeoutCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Read Count For No Msg        = %u (Asy Read)", v.emptyCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Read Count For Time Out      = %u (Syn Read)", v.readTimeoutCount);
  (void)VOS_ShowPrintf(ctx, "\r\n Count Of Waiting To Write    = %u",
                       static_cast<uint32_t>(v.writersToWake < 0 ? 0 : v.writersToWake));
  (void)VOS_ShowPrintf(ctx, "\r\n Count Of Waiting To Read     = %u",
                       static_cast<uint32_t>(v.readersToWake < 0 ? 0 : v.readersToWake));
  (void)VOS_ShowPrintf(ctx, "\r\n Task ID Created This Queue   = %d (0 For None)", static_cast<int>(v.creator));
  (void)VOS_ShowPrintf(ctx, "\r\n Task ID Last-Readed-OK       = %d (0 For None)", static_cast<int>(v.lastReader));
  (void)VOS_ShowPrintf(ctx, "\r\n Task ID Last-Writed-OK       = %d (0 For None)", static_cast<int>(v.lastWriter));
  (void)VOS_ShowPrintf(ctx, "\r\n Task ID Writing-Blocked      = %d (0 For None)", static_cast<int>(v.writeBlocked));
  (void)VOS_ShowPrintf(ctx, "\r\n Task ID Reading-Blocked      = %d (0 For None)", static_cast<int>(v.readBlocked));
  (void)VOS_ShowPrintf(ctx, "\r\n Peak Length                  = %u", v.peakLength);
  (void)VOS_ShowPrintf(ctx, "\r\n Peak Time                    = %04d.%02d.%02d %02d:%02d:%02d[LMT]",
                       static_cast<int>(v.peakTime.usYear), static_cast<int>(v.peakTime.ucMonth),
                       static_cast<int>(v.peakTime.ucDate), static_cast<int>(v.peakTime.ucHour),
                       static_cast<int>(v.peakTime.ucMinute), static_cast<int>(v.peakTime.ucSecond));
  (void)VOS_ShowPrintf(ctx, kStars);
}

}  // namespace

VosResult VOS_QueueInfoShow(VosQueueId id, uint32_t showContext) {
  // ID 0 belongs to no queue and asks for the table of all queues. Before start-up nothing is
  // printed, and the result is still VOS_OK.
  if (id == 0) {
    if (g_que.ready.load()) showBrief(showContext);
    return VOS_OK;
  }
  VosQueueCb* cb = resolve(id);
  if (cb != nullptr) {
    lockQueue(cb);
    // An ID that does not resolve, or whose queue is deleted or being deleted, falls through to
    // the usage text and VOS_ERR_INVAL.
    if (cb->state.load(std::memory_order_relaxed) == 1) {
      const QueueView v = viewOf(id, cb);
      unlockQueue(cb);
      showDetail(showContext, v);
      return VOS_OK;
    }
    unlockQueue(cb);
  }
  (void)VOS_ShowPrintf(showContext, kStars);
  (void)VOS_ShowPrintf(showContext, "\r\n Invalid QueueID,show queue info usage help of parameter QueueID:");
  (void)VOS_ShowPrintf(showContext, "\r\n 0         : show brief info of all queues");
  (void)VOS_ShowPrintf(showContext, "\r\n QueueID   : show detail info of special queue");
  (void)VOS_ShowPrintf(showContext, "\r\n 0xffffffff: show the help info");
  (void)VOS_ShowPrintf(showContext, kStars);
  return VOS_ERR_INVAL;
}
