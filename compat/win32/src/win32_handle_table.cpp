/*
 * Turns kernel objects into handles and retires those handles again. Slots change only under the
 * table lock, while the header's lookups read them without it, so a slot's tag is what makes an
 * entry visible or gone. Closing puts the slot on a free list and advances its generation count,
 * so the old handle no longer matches when the slot is reused. Each open handle holds one
 * reference to its object.
 */
#include "win32_handle_table.h"

#include <mutex>
#include <vector>

#include "win32_errors.h"
#include "win32_sync.h"

namespace win32_standin {
namespace {

// A handle has 64 bits: two low zero bits, 32 for the slot and the remaining 30 for the
// generation.
constexpr uint64_t kGenMask = (uint64_t{1} << 30) - 1;

struct Table {
  std::mutex lock;
  uint32_t used = 0;  // slots ever handed out
  std::vector<uint32_t> freeSlots;
};

Table& table() {
  static Table* t = new Table;  // outlives every static destructor that may close handles
  return *t;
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
    if (t.used == kMaxSlots) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    index = t.used++;
  }
  Slot* slot = handleSlotAt(index);
  object->addRef();
  const uint64_t generation = slot->usedGenerations % kGenMask + 1;  // 1 to kGenMask
  slot->object.store(object, std::memory_order_relaxed);
  // Stored after the object with release order, so a lookup that sees this tag also sees the
  // object.
  slot->tag.store(generation << 8 | static_cast<uint8_t>(object->kind()), std::memory_order_release);
  // Slot 0 in generation 1 gives 0x400000004, which handleDecode turns back into index 0 and
  // generation 1. Adding 1 to the index keeps the slot part from being zero.
  const uint64_t value = (generation << 32 | (uint64_t{index} + 1)) << 2;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

KernelObject* handleRefuse() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

Slot g_slots[kMaxSlots];

BOOL handleClose(HANDLE handle) {
  uint32_t index;
  uint64_t generation;
  KernelObject* object = nullptr;
  if (handleDecode(handle, &index, &generation)) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Slot* slot = index < t.used ? handleSlotAt(index) : nullptr;
    if (slot != nullptr) {
      const uint64_t tag = slot->tag.load(std::memory_order_relaxed);
      if (tag != 0 && (tag >> 8) == generation) {
        object = slot->object.load(std::memory_order_relaxed);
        slot->tag.store(0, std::memory_order_release);
        slot->object.store(nullptr, std::memory_order_release);
        ++slot->usedGenerations;
        t.freeSlots.push_back(index);
      }
    }
  }
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Done outside the table lock, since the last release runs the object's recycle().
  object->release();
  return TRUE;
}

}  // namespace win32_standin
