// Mutexes, waits and CloseHandle of the stand-in.
#include "win32_sync.h"

#include <sys/single_threaded.h>

#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32_errors.h"
#include "win32_futex.h"
#include "win32_handle_table.h"
#include "win32_named_lock.h"
#include "win32_process.h"
#include "win32_semaphore_object.h"
#include "win32_thread.h"

namespace win32_standin {
namespace {

class MutexObject;

// Every mutex object ever made (objects are never freed), for the end of a thread that
// still owns some.
std::mutex& allMutexesLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<MutexObject*>& allMutexes() {
  static auto* objects = new std::vector<MutexObject*>;
  return *objects;
}

// How many mutexes the calling thread owns; at its end, those are left abandoned. The
// count is a plain word (no guard on the lock path); the guard object whose destructor
// runs at the thread's end is made once per thread, at its first ownership.
thread_local int t_ownedCount = 0;
thread_local DWORD t_selfId = 0;  // the caller's thread ID, kept here for the lock path

inline DWORD selfId() {
  if (t_selfId == 0) t_selfId = GetCurrentThreadId();
  return t_selfId;
}
thread_local bool t_exitArmed = false;
struct ThreadExitGuard {
  ~ThreadExitGuard() { abandonOwnedMutexes(); }
  void arm() {}
};
thread_local ThreadExitGuard t_exitGuard;

void noteOwnership() {
  ++t_ownedCount;
  if (!t_exitArmed) {
    t_exitArmed = true;
    t_exitGuard.arm();
  }
}

std::mutex& registryLock() {
  static auto* m = new std::mutex;
  return *m;
}
// Named mutexes open in this process, by name. Entries hold no reference; an object
// removes its own entry when its last reference goes.
std::map<std::string, MutexObject*>& registry() {
  static auto* names = new std::map<std::string, MutexObject*>;
  return *names;
}

class MutexObject final : public KernelObject {
 public:
  MutexObject() : KernelObject(ObjectKind::Mutex) {
    std::lock_guard<std::mutex> guard(allMutexesLock());
    allMutexes().push_back(this);
  }

  DWORD wait(DWORD milliseconds) override { return take(milliseconds); }

  DWORD take(DWORD milliseconds) {
    const DWORD self = selfId();
    uint32_t expected = kFree;
    if (!lockFast(&expected)) {
      if (owner_.load(std::memory_order_relaxed) == self) {
        ++count_;
        return WAIT_OBJECT_0;
      }
      if (!lockSlow(expected, milliseconds)) return WAIT_TIMEOUT;
    }
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
    if (abandoned_ || isNamed_) return takeRest(milliseconds);
    noteOwnership();
    return WAIT_OBJECT_0;
  }

  BOOL releaseByOwner() {
    if (owner_.load(std::memory_order_relaxed) != selfId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--count_ == 0) {
      --t_ownedCount;
      if (namedHeld_) releaseNamed();
      unlock();
    }
    return TRUE;
  }

 private:
  // The rarer half of taking it, out of the lock path: an abandoned mutex, a named one.
  __attribute__((noinline)) DWORD takeRest(DWORD milliseconds) {
    bool abandoned = abandoned_;
    abandoned_ = false;
    if (isNamed_ && !namedHeld_) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      bool namedAbandoned = false;
      if (!named_.lockOwner(milliseconds == INFINITE ? nullptr : &deadline, &namedAbandoned)) {
        unlock();
        return WAIT_TIMEOUT;
      }
      namedHeld_ = true;
      abandoned = abandoned || namedAbandoned;
    }
    noteOwnership();
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  __attribute__((noinline)) void releaseNamed() {
    named_.unlockOwner();
    namedHeld_ = false;
  }

 public:
  // The owning thread ends: the next waiter, here or in another process, owns the mutex
  // and hears it was abandoned.
  void abandonIfOwnedBy(DWORD thread) {
    if (owner_.load(std::memory_order_relaxed) != thread) return;
    abandoned_ = true;
    if (namedHeld_) {
      named_.abandonOwner();
      namedHeld_ = false;
    }
    unlock();
  }

  DWORD openNamed(const std::string& name, bool mustExist, bool* existed) {
    name_ = name;
    const DWORD error = named_.open(name, mustExist, existed);
    isNamed_ = error == 0;
    return error;
  }

 protected:
  void recycle() override {
    if (!name_.empty()) {
      std::lock_guard<std::mutex> guard(registryLock());
      auto it = registry().find(name_);
      if (it != registry().end() && it->second == this) registry().erase(it);
    }
    // The last handle went: the object ends, owned or not.
    if (namedHeld_) named_.unlockOwner();
    named_.close();
    namedHeld_ = false;
    isNamed_ = false;
    name_.clear();
    if (owner_.load(std::memory_order_relaxed) != 0) unlock();
    abandoned_ = false;
    ObjectPool<MutexObject>::put(this);
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kLocked = 1;
  static constexpr uint32_t kContended = 2;  // locked, and someone may sleep on it

  // Free to locked in one step; *seen gets the word when it was not free. While the C
  // library knows the process to run one thread, no other thread can see the word (a
  // new thread starts after the library clears the flag, and its start orders our
  // writes before its reads), so plain loads and stores do, as the C library's own
  // mutexes do then. Otherwise one exchange, which fetches a free mutex once, for writing.
  bool lockFast(uint32_t* seen) {
    if (__libc_single_threaded != 0) {
      *seen = state_.load(std::memory_order_relaxed);
      if (*seen != kFree) return false;
      state_.store(kLocked, std::memory_order_relaxed);
      return true;
    }
    return state_.compare_exchange_strong(*seen, kLocked, std::memory_order_acquire);
  }

  // Slow path: mark the word contended and sleep until it is free or the time is up.
  __attribute__((noinline)) bool lockSlow(uint32_t seen, DWORD milliseconds) {
    if (milliseconds == 0) return false;
    const timespec deadline = milliseconds == INFINITE ? timespec{} : deadlineAfter(milliseconds);
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      if (!futexWait(&state_, kContended, milliseconds == INFINITE ? nullptr : &deadline)) {
        seen = kFree;
        return state_.compare_exchange_strong(seen, kContended, std::memory_order_acquire);
      }
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
    return true;
  }

  void unlock() {
    count_ = 0;
    owner_.store(0, std::memory_order_relaxed);
    uint32_t before;
    if (__libc_single_threaded != 0) {
      before = state_.load(std::memory_order_relaxed);
      state_.store(kFree, std::memory_order_relaxed);
    } else {
      before = state_.exchange(kFree, std::memory_order_release);
    }
    if (before == kContended) futexWakeOne(&state_);
  }

  // The words of the lock path first, together.
  std::atomic<uint32_t> state_{kFree};
  std::atomic<DWORD> owner_{0};  // thread ID of the owner, 0 when free
  uint32_t count_ = 0;           // recursion depth; only the owner touches it
  bool abandoned_ = false;       // set by a dying owner, read by the next one
  bool isNamed_ = false;         // named_ is open; set before the first handle exists
  bool namedHeld_ = false;       // this process holds the owner file; only the owner touches it
  std::string name_;
  NamedLockFiles named_;
};

HANDLE newHandle(MutexObject* object) {
  HANDLE handle = handleInsert(object);
  if (handle == nullptr) {
    object->addRef();
    object->release();
  }
  return handle;
}

HANDLE openNamedMutex(const char* name, bool mustExist, bool initialOwner) {
  if (std::char_traits<char>::length(name) >= 260) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::unique_lock<std::mutex> guard(registryLock());
  auto it = registry().find(name);
  if (it != registry().end() && it->second->addRefIfAlive()) {
    MutexObject* object = it->second;
    guard.unlock();
    HANDLE handle = handleInsert(object);
    object->release();
    if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  MutexObject* object = ObjectPool<MutexObject>::take();
  bool existed = false;
  const DWORD error = object->openNamed(name, mustExist, &existed);
  if (error != 0) {
    object->addRef();
    guard.unlock();
    object->release();
    SetLastError(error);
    return nullptr;
  }
  object->addRef();  // keeps the entry alive until the handle holds it
  registry()[name] = object;
  guard.unlock();
  HANDLE handle = handleInsert(object);
  object->release();
  if (handle == nullptr) return nullptr;
  if (!existed && initialOwner) (void)object->wait(INFINITE);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

void abandonOwnedMutexes() {
  if (t_ownedCount == 0) return;
  t_ownedCount = 0;
  const DWORD self = selfId();
  std::lock_guard<std::mutex> guard(allMutexesLock());
  for (MutexObject* object : allMutexes()) object->abandonIfOwnedBy(self);
}

}  // namespace win32_standin

using namespace win32_standin;

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (name != nullptr && *name != '\0') return openNamedMutex(name, false, initialOwner != FALSE);
  MutexObject* object = ObjectPool<MutexObject>::take();
  HANDLE handle = newHandle(object);
  if (handle == nullptr) return nullptr;
  if (initialOwner) (void)object->wait(INFINITE);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE handle = openNamedMutex(name, true, false);
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto* object = handleLookupAs<MutexObject>(mutex, ObjectKind::Mutex);
  return object != nullptr ? object->releaseByOwner() : FALSE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  ObjectKind kind = ObjectKind::None;
  KernelObject* object = handleLookup(handle, ObjectKind::None, &kind);
  if (object == nullptr) return WAIT_FAILED;
  // Mutexes without the virtual call: this is every lock's path.
  if (kind == ObjectKind::Mutex) return static_cast<MutexObject*>(object)->take(milliseconds);
  if (kind == ObjectKind::Semaphore) return static_cast<SemaphoreObject*>(object)->take(milliseconds);
  return object->wait(milliseconds);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  // The pseudo-handles of the calling process and thread need no closing.
  if (handle == GetCurrentProcess() || handle == GetCurrentThread()) return TRUE;
  return handleClose(handle);
}
