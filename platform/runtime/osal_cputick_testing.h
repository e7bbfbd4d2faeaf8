// Test seam of the CPU tick: a fake counter and a fake millisecond count, so tests drive
// the calibration without a second of busy waiting, and a return to the load-time state.
#pragma once

#include "vos_types.h"

using VosCpuTickCounterFn = uint64_t (*)();
using VosCpuTickMsClockFn = uint32_t (*)();

// Null restores the processor counter.
void vosCpuTickTestingCounterSet(VosCpuTickCounterFn counter);
// Null restores the system's millisecond tick count.
void vosCpuTickTestingMsClockSet(VosCpuTickMsClockFn clock);
// Base unset, guards intact, previous and start values 0, base-changed flag clear.
void vosCpuTickTestingReset();
