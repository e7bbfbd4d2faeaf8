// Mutexes, waits and CloseHandle of the stand-in.
#include "win32_sync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32_errors.h"
#include "win32_handle_table.h"
#include "win32_named_lock.h"
#include "win32_thread.h"

namespace win32_standin {
namespace {

using Clock = std::chrono::steady_clock;

class MutexObject;

// Mutexes the calling thread owns, so its end can leave them abandoned. An entry names
// the object's incarnation: an object recycled meanwhile is left alone.
struct OwnedMutex {
  MutexObject* object;
  uint64_t incarnation;
};
struct OwnedMutexes {
  std::vector<OwnedMutex> items;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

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
  MutexObject() : KernelObject(ObjectKind::Mutex) {}

  DWORD wait(DWORD milliseconds) override {
    const DWORD self = GetCurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++count_;
      return WAIT_OBJECT_0;
    }
    DWORD expected = 0;
    if (!owner_.compare_exchange_strong(expected, self) && !waitOwnership(self, milliseconds)) return WAIT_TIMEOUT;
    count_ = 1;
    bool abandoned = abandoned_;
    abandoned_ = false;
    if (named_.isOpen() && !namedHeld_) {
      const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
      bool namedAbandoned = false;
      if (!named_.lockOwner(milliseconds == INFINITE ? nullptr : &deadline, &namedAbandoned)) {
        count_ = 0;
        giveUp();
        return WAIT_TIMEOUT;
      }
      namedHeld_ = true;
      abandoned = abandoned || namedAbandoned;
    }
    t_owned.items.push_back({this, incarnation_.load(std::memory_order_relaxed)});
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  BOOL releaseByOwner() {
    if (owner_.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--count_ == 0) {
      forgetOwned();
      if (namedHeld_) {
        named_.unlockOwner();
        namedHeld_ = false;
      }
      giveUp();
    }
    return TRUE;
  }

  // The owning thread ends: the next waiter owns the mutex and hears it was abandoned.
  // A named mutex keeps its lock file held by this process for that next owner.
  void abandon(DWORD thread, uint64_t incarnation) {
    if (incarnation != incarnation_.load(std::memory_order_relaxed)) return;
    if (owner_.load(std::memory_order_relaxed) != thread) return;
    count_ = 0;
    abandoned_ = true;
    giveUp();
  }

  DWORD openNamed(const std::string& name, bool mustExist, bool* existed) {
    name_ = name;
    return named_.open(name, mustExist, existed);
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
    name_.clear();
    incarnation_.fetch_add(1, std::memory_order_relaxed);
    owner_.store(0);
    count_ = 0;
    abandoned_ = false;
    ObjectPool<MutexObject>::put(this);
  }

 private:
  // Slow path: sleep until the owner lets go or the time is up.
  bool waitOwnership(DWORD self, DWORD milliseconds) {
    if (milliseconds == 0) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> guard(waitLock_);
    waiters_.fetch_add(1);
    bool taken = false;
    for (;;) {
      DWORD expected = 0;
      if (owner_.compare_exchange_strong(expected, self)) {
        taken = true;
        break;
      }
      if (milliseconds == INFINITE) {
        wakeup_.wait(guard);
      } else if (wakeup_.wait_until(guard, deadline) == std::cv_status::timeout) {
        expected = 0;
        taken = owner_.compare_exchange_strong(expected, self);
        break;
      }
    }
    waiters_.fetch_sub(1);
    return taken;
  }

  void giveUp() {
    owner_.store(0);
    if (waiters_.load() != 0) {
      std::lock_guard<std::mutex> guard(waitLock_);
      wakeup_.notify_one();
    }
  }

  void forgetOwned() {
    auto& items = t_owned.items;
    for (size_t i = items.size(); i-- > 0;) {
      if (items[i].object == this) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  std::atomic<DWORD> owner_{0};  // thread ID of the owner, 0 when free
  uint32_t count_ = 0;           // recursion depth; only the owner touches it
  bool abandoned_ = false;       // set by a dying owner, read by the next one
  std::atomic<uint64_t> incarnation_{0};
  std::atomic<uint32_t> waiters_{0};
  std::mutex waitLock_;
  std::condition_variable wakeup_;
  std::string name_;
  NamedLockFiles named_;
  bool namedHeld_ = false;  // this process holds the owner file; only the owner touches it
};

OwnedMutexes::~OwnedMutexes() { abandonOwnedMutexes(); }

}  // namespace

void abandonOwnedMutexes() {
  const DWORD self = GetCurrentThreadId();
  std::vector<OwnedMutex> left;
  left.swap(t_owned.items);
  for (const OwnedMutex& item : left) item.object->abandon(self, item.incarnation);
}

namespace {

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
  KernelObject* object = handleLookup(handle, ObjectKind::None);
  return object != nullptr ? object->wait(milliseconds) : WAIT_FAILED;
}

BOOL WINAPI CloseHandle(HANDLE handle) { return handleClose(handle); }
