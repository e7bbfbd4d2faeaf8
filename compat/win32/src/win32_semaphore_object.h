// Internal to the stand-in: the counting semaphore object, visible to the wait path so a
// wait on a semaphore needs no virtual call.
#pragma once

#include <atomic>
#include <cstdint>

#include "win32_errors.h"
#include "win32_futex.h"
#include "win32_handle_table.h"
#include "win32_semaphore.h"

namespace win32_standin {

class SemaphoreObject final : public KernelObject {
 public:
  SemaphoreObject() : KernelObject(ObjectKind::Semaphore) {}

  void reset(LONG initialCount, LONG maximumCount) {
    count_.store(static_cast<uint32_t>(initialCount), std::memory_order_relaxed);
    maximum_ = static_cast<uint32_t>(maximumCount);
  }

  DWORD wait(DWORD milliseconds) override { return take(milliseconds); }

  DWORD take(DWORD milliseconds) {
    if (tryTake()) return WAIT_OBJECT_0;
    return takeSlow(milliseconds);
  }

 private:
  __attribute__((noinline)) DWORD takeSlow(DWORD milliseconds) {
    if (tryTake()) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    const timespec deadline = milliseconds == INFINITE ? timespec{} : deadlineAfter(milliseconds);
    for (;;) {
      // Counted before the last look at the count, so a release that follows sees a
      // sleeper to wake, and one that came before leaves the count the sleep compares.
      waiters_.fetch_add(1, std::memory_order_seq_cst);
      const bool inTime = futexWait(&count_, 0, milliseconds == INFINITE ? nullptr : &deadline);
      waiters_.fetch_sub(1, std::memory_order_seq_cst);
      if (tryTake()) return WAIT_OBJECT_0;
      if (!inTime) return WAIT_TIMEOUT;
    }
  }

 public:
  BOOL post(LONG releaseCount, LONG* previousCount) {
    if (releaseCount <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto added = static_cast<uint32_t>(releaseCount);
    uint32_t count = count_.load(std::memory_order_relaxed);
    do {
      if (count > maximum_ || added > maximum_ - count) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
      }
    } while (!count_.compare_exchange_weak(count, count + added, std::memory_order_seq_cst));
    if (previousCount != nullptr) *previousCount = static_cast<LONG>(count);
    if (waiters_.load(std::memory_order_seq_cst) != 0) futexWake(&count_, releaseCount);
    return TRUE;
  }

 protected:
  void recycle() override {
    // A waiter still asleep on a closed handle (undefined on Win32 too) keeps sleeping on
    // this pooled object, never on freed memory.
    ObjectPool<SemaphoreObject>::put(this);
  }

 private:
  bool tryTake() {
    uint32_t count = count_.load(std::memory_order_relaxed);
    while (count != 0) {
      if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) return true;
    }
    return false;
  }

  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> waiters_{0};
  uint32_t maximum_ = 0;
};

}  // namespace win32_standin
