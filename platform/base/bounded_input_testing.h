// Test seam of the scan engine: makes the growth of the float text buffer fail.
#pragma once

// After `growths` more successful growths the next one fails; -1 switches this off.
void boundedInputTestingFailGrowthAfter(long growths);
// Heap blocks of float text buffers currently allocated (0 between calls).
long boundedInputTestingLiveBuffers();
