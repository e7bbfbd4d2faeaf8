// Test seam of the system tick: the VCLK and TICK passes run by hand, without the 10 ms
// sleep and without the tasks, against the CPU tick's fake counter.
#pragma once

#include "vos_types.h"

// Back to the load-time state: tick count 0, remainder 0, first-pass flag set, nothing
// pending, hooks and lists empty, locks and "SEM_TM_ISR" made, the tick-count advance
// installed, VCLK's base = `base`, and the counter's previous value 0.
void vosTickTestingReset(uint32_t base);
// One VCLK pass from step 2 on (reads the counter, counts, advances, posts); the pass's
// elapsed ticks.
uint32_t vosTickTestingVclkPass();
// One TICK pass without the wait.
void vosTickTestingTickPass();
// VCLK's carried remainder, in counter increments.
uint32_t vosTickTestingRemainderGet();
