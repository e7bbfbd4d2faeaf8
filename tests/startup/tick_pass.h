// Shared by the start-up timer tests: waiting for the next pass of the running tick task.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "vos_tick.h"

namespace startup_test {

// A timer armed just after a pass starts from a count that is not behind the clock (a late
// pass catches up, firing a timer armed meanwhile that much early).
inline void waitForTickPass() {
  auto now = [] {
    uint32_t high = 0, low = 0;
    (void)VOS_TickGet(&high, &low);
    return (uint64_t{high} << 32) | low;
  };
  const uint64_t first = now();
  while (now() == first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace startup_test
