// ctest-labels: realtime no-tsan -- the pacing thread is a QThread whose signals pass through uninstrumented Qt code (Debian's Qt is not built with ThreadSanitizer)
// The pacing thread's values and their rhythm, read straight from its signal.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <mutex>
#include <vector>

#include "update_thread.h"

namespace {

struct Paced {
  std::vector<int> values;
  std::vector<qint64> times;
};

// Runs the thread to its end; `stopAt` stops it once that value was emitted (-1: before the
// start, never: no stop before 99 was reached, then one).
Paced pace(int stopAt) {
  updateThread thread;
  Paced paced;
  std::mutex lock;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(
      &thread, &updateThread::signal_updateProgress, &thread,
      [&](int value) {
        std::lock_guard<std::mutex> guard(lock);
        paced.values.push_back(value);
        paced.times.push_back(clock.elapsed());
        if (value == stopAt || (stopAt == 1000 && value == 99)) thread.stop();
      },
      Qt::DirectConnection);
  if (stopAt < 0) thread.stop();
  thread.start();
  EXPECT_TRUE(thread.wait(60000));
  return paced;
}

void expectClimbFromZero(const std::vector<int>& values, size_t count) {
  ASSERT_GE(values.size(), count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(values[i], static_cast<int>(i)) << i;
}

}  // namespace

TEST(UpdateThread, ClimbsByOnesEvery201MsAndEndsAt99) {
  const Paced paced = pace(1000);
  expectClimbFromZero(paced.values, 100);
  for (int value : paced.values) EXPECT_LE(value, 99);
  EXPECT_EQ(paced.values.back(), 99);
  const double mean = static_cast<double>(paced.times[99] - paced.times[0]) / 99.0;
  EXPECT_GE(mean, 200.0);
  EXPECT_LT(mean, 230.0);
}

TEST(UpdateThread, AStopBeforeFiftyStillClimbsTo49ThenJumpsTo99) {
  const Paced paced = pace(-1);
  expectClimbFromZero(paced.values, 50);
  ASSERT_EQ(paced.values.size(), 51u);
  EXPECT_EQ(paced.values.back(), 99);
}

TEST(UpdateThread, AStopAtSeventyEndsRightAfterIt) {
  const Paced paced = pace(70);
  expectClimbFromZero(paced.values, 71);
  ASSERT_GE(paced.values.size(), 72u);
  ASSERT_LE(paced.values.size(), 73u);
  EXPECT_EQ(paced.values.back(), 99);
}
