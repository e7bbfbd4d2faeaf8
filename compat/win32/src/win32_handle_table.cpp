#include "win32_handle_table.h"

#include <mutex>
#include <vector>

#include "win32_errors.h"
#include "win32_sync.h"

namespace win32_standin {
namespace {

constexpr uint32_t kChunkSlots = 4096;
constexpr uint32_t kMaxChunks = 256;  // a million open handles
constexpr uint64_t kGenMask = (uint64_t{1} << 30) - 1;

struct Slot {
  // (generation << 8) | kind; 0 while the slot is free. Written under the table lock,
  // read without it.
  std::atomic<uint64_t> tag{0};
  std::atomic<KernelObject*> object{nullptr};
  uint64_t generation = 1;  // next generation to hand out; under the table lock
};

struct Table {
  std::mutex lock;
  std::atomic<Slot*> chunks[kMaxChunks] = {};
  uint32_t used = 0;  // slots ever handed out
  std::vector<uint32_t> freeSlots;
};

Table& table() {
  static Table* t = new Table;  // outlives every static destructor that may close handles
  return *t;
}

Slot* slotAt(Table& t, uint32_t index) {
  Slot* chunk = t.chunks[index / kChunkSlots].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[index % kChunkSlots];
}

bool decode(HANDLE handle, uint32_t* index, uint64_t* generation) {
  const uint64_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || (value & 3) != 0) return false;
  const uint64_t low = (value >> 2) & 0xFFFFFFFFu;
  if (low == 0 || low > uint64_t{kChunkSlots} * kMaxChunks) return false;
  *index = static_cast<uint32_t>(low - 1);
  *generation = value >> 34;
  return true;
}

}  // namespace

void KernelObject::release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) recycle();
}

DWORD KernelObject::wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE handleInsert(KernelObject* object) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.used == kChunkSlots * kMaxChunks) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    index = t.used++;
    if (index % kChunkSlots == 0) t.chunks[index / kChunkSlots].store(new Slot[kChunkSlots], std::memory_order_release);
  }
  Slot* slot = slotAt(t, index);
  object->addRef();
  const uint64_t generation = slot->generation;
  slot->object.store(object, std::memory_order_relaxed);
  slot->tag.store(generation << 8 | static_cast<uint8_t>(object->kind()), std::memory_order_release);
  const uint64_t value = (generation << 32 | (uint64_t{index} + 1)) << 2;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

KernelObject* handleLookup(HANDLE handle, ObjectKind kind) {
  uint32_t index;
  uint64_t generation;
  Slot* slot = nullptr;
  if (decode(handle, &index, &generation)) slot = slotAt(table(), index);
  if (slot != nullptr) {
    const uint64_t tag = slot->tag.load(std::memory_order_acquire);
    const auto slotKind = static_cast<ObjectKind>(tag & 0xFF);
    if (tag != 0 && (tag >> 8) == generation && (kind == ObjectKind::None || kind == slotKind)) {
      return slot->object.load(std::memory_order_acquire);
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL handleClose(HANDLE handle) {
  uint32_t index;
  uint64_t generation;
  KernelObject* object = nullptr;
  if (decode(handle, &index, &generation)) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Slot* slot = index < t.used ? slotAt(t, index) : nullptr;
    if (slot != nullptr) {
      const uint64_t tag = slot->tag.load(std::memory_order_relaxed);
      if (tag != 0 && (tag >> 8) == generation) {
        object = slot->object.load(std::memory_order_relaxed);
        slot->tag.store(0, std::memory_order_release);
        slot->object.store(nullptr, std::memory_order_release);
        slot->generation = slot->generation % kGenMask + 1;
        t.freeSlots.push_back(index);
      }
    }
  }
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->release();
  return TRUE;
}

}  // namespace win32_standin
