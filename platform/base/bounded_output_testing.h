// Test seam of the print engine's float path: its heap buffers.
#pragma once

// After `allocations` more successful heap allocations the float path's allocator answers
// null once; -1 switches the pending failure off.
void boundedOutputTestingFailAfter(long allocations);
// Heap buffers of the float path handed out and not yet released.
long boundedOutputTestingLiveBuffers();
