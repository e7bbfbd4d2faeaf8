// Test seam of the event threads: the length of the pause after each event (default: one
// second), so that tests and benchmarks need not wait a second per event.
#pragma once

#include <cstdint>

// 0 gives no pause at all; eventThreadTestingRestorePause() brings back the second.
void eventThreadTestingSetPauseMs(uint32_t milliseconds);
void eventThreadTestingRestorePause();
