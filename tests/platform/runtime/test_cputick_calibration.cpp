// ctest-labels: realtime
// The one real calibration: a second of busy waiting against the host's counter, which
// on the Linux host counts nanoseconds, so the base is close to 10 000 000 per 10 ms.
#include <gtest/gtest.h>

#include "osal_cputick_testing.h"
#include "vos_cputick.h"

TEST(CpuTickCalibrationTest, TheHostCounterCalibratesToNanosecondsPerTick) {
  vosCpuTickTestingReset();
  ASSERT_EQ(VOS_CpuTickInit(), 0u);
  uint32_t base = 0;
  ASSERT_EQ(VOS_CpuTickBaseGet(&base), 0u);
  // The millisecond count advances in steps and a loaded machine may preempt the spin, so
  // the measured second may run long: only a plainly wrong unit fails here.
  EXPECT_GE(base, 9900000u);
  EXPECT_LE(base, 12000000u);
  vosCpuTickTestingReset();
}
