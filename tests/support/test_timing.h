// Real waits under a sanitizer: every thread runs several times slower, so a bound on how
// late something may happen, or on how long a wait lasts, is stretched by the tree's factor
// (1 on the plain build, where the documented values hold as written). A bound on how early
// something may happen stays, unless a slowed thread can itself make it early.
#pragma once

#include <chrono>

#ifndef TRELVIO_TEST_SLOWDOWN
#define TRELVIO_TEST_SLOWDOWN 1
#endif

namespace trelvio::test {

inline constexpr int kSlowdown = TRELVIO_TEST_SLOWDOWN;

template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> stretched(std::chrono::duration<Rep, Period> wait) {
  return wait * kSlowdown;
}

}  // namespace trelvio::test
