// Internal to the stand-in: sleeping on a 32-bit word until another thread changes it,
// with an absolute deadline on the monotonic clock.
#pragma once

#include <linux/futex.h>
#include <cerrno>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "win32_types.h"

namespace win32_standin {

// Sleeps while *word holds `expected`, until woken or the deadline (null: none). False
// when the deadline passed.
inline bool futexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline) {
  const long rc = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
                            expected, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  return !(rc != 0 && errno == ETIMEDOUT);
}

inline void futexWake(std::atomic<uint32_t>* word, int count) {
  (void)::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr,
                  nullptr, 0);
}

inline void futexWakeOne(std::atomic<uint32_t>* word) { futexWake(word, 1); }

inline timespec deadlineAfter(DWORD milliseconds) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const long long nanoseconds = now.tv_nsec + static_cast<long long>(milliseconds % 1000) * 1000000;
  now.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
  now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return now;
}

}  // namespace win32_standin
