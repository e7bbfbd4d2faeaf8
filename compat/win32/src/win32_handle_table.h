// Internal to the stand-in: the checked handle table every kernel object lives in.
//
// A handle names a slot and the slot's generation, so a closed or invented handle is
// recognised as unknown (ERROR_INVALID_HANDLE) instead of being followed. Slots and
// objects are never given back to the heap: a closed object returns to a pool of its
// kind and is reused, so a lookup is plain loads (no reference count on the lock path)
// and a stale handle can never reach freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "win32_types.h"

namespace win32_standin {

enum class ObjectKind : uint8_t { None = 0, Mutex, Thread, Process, Token, Snapshot, Semaphore, File, ChildThread };

// Base of every kernel object. An object is referenced by each handle that names it and
// by internal holders (a running thread keeps its own object); the last release returns
// it to its pool.
class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind kind() const { return kind_; }
  void addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Takes one more reference unless the object is already on its way to its pool.
  bool addRefIfAlive() {
    uint32_t refs = refs_.load(std::memory_order_relaxed);
    while (refs != 0) {
      if (refs_.compare_exchange_weak(refs, refs + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  // Drops one reference; the last one recycles the object.
  void release();

  // WaitForSingleObject on this object; kinds that cannot be waited on refuse.
  virtual DWORD wait(DWORD milliseconds);

 protected:
  // Clears the object's state for reuse; called when the last reference went.
  virtual void recycle() = 0;

 private:
  const ObjectKind kind_;
  std::atomic<uint32_t> refs_{0};
};

constexpr uint32_t kMaxSlots = 1u << 20;  // a million open handles

struct Slot {
  // (generation << 8) | kind; 0 while the slot is free. Written under the table lock,
  // read without it.
  std::atomic<uint64_t> tag{0};
  std::atomic<KernelObject*> object{nullptr};
  uint64_t usedGenerations = 0;  // generations handed out before; under the table lock
};

// All slots, zero-initialised: the host maps their pages only when a slot is first used,
// and a lookup needs no indirection. Usable from any static constructor.
extern Slot g_slots[kMaxSlots];

// A handle's slot index and generation; false for a value no handle can have.
inline bool handleDecode(HANDLE handle, uint32_t* index, uint64_t* generation) {
  const uint64_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || (value & 3) != 0) return false;
  const uint64_t low = (value >> 2) & 0xFFFFFFFFu;
  if (low == 0 || low > kMaxSlots) return false;
  *index = static_cast<uint32_t>(low - 1);
  *generation = value >> 34;
  return true;
}

inline Slot* handleSlotAt(uint32_t index) { return &g_slots[index]; }

// Sets ERROR_INVALID_HANDLE; answers null.
KernelObject* handleRefuse();

// Hands out a handle for `object` (taking one reference); null when the table is full.
HANDLE handleInsert(KernelObject* object);
// The object a handle names, or null (last error ERROR_INVALID_HANDLE) when the handle is
// closed, unknown or of another kind. ObjectKind::None accepts every kind.
// Plain loads only: this is on every lock's path. *found receives the object's kind,
// read from the slot (the object's own words are the lock's, busy under contention).
inline KernelObject* handleLookup(HANDLE handle, ObjectKind kind, ObjectKind* found = nullptr) {
  uint32_t index;
  uint64_t generation;
  if (handleDecode(handle, &index, &generation)) {
    Slot* slot = handleSlotAt(index);
    const uint64_t tag = slot->tag.load(std::memory_order_acquire);
    const auto slotKind = static_cast<ObjectKind>(tag & 0xFF);
    if (tag != 0 && (tag >> 8) == generation && (kind == ObjectKind::None || kind == slotKind)) {
      if (found != nullptr) *found = slotKind;
      return slot->object.load(std::memory_order_acquire);
    }
  }
  return handleRefuse();
}
// Closes a handle: FALSE with ERROR_INVALID_HANDLE when it is not open.
BOOL handleClose(HANDLE handle);

// Leaves every mutex the calling thread owns abandoned; run as the thread ends.
void abandonOwnedMutexes();

template <typename T>
T* handleLookupAs(HANDLE handle, ObjectKind kind) {
  return static_cast<T*>(handleLookup(handle, kind));
}

// Pool of recycled objects of one kind: objects are made once and kept for reuse, so
// memory a stale handle might still reach stays an object of the same kind.
template <typename T>
class ObjectPool {
 public:
  static T* take() {
    {
      std::lock_guard<std::mutex> guard(lock());
      auto& items = free();
      if (!items.empty()) {
        T* object = items.back();
        items.pop_back();
        return object;
      }
    }
    return new T();
  }
  static void put(T* object) {
    std::lock_guard<std::mutex> guard(lock());
    free().push_back(object);
  }

 private:
  static std::mutex& lock() {
    static std::mutex* m = new std::mutex;
    return *m;
  }
  static std::vector<T*>& free() {
    static auto* items = new std::vector<T*>;
    return *items;
  }
};

}  // namespace win32_standin
