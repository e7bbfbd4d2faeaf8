// Test seam of the module-ID memory: live-block count and injected allocation failure.
#pragma once

// Blocks handed out by VOS_Malloc and not yet freed.
long vosMemTestingLiveBlocks();
// After `allocations` more successful allocations, VOS_Malloc answers null; -1 switches off.
void vosMemTestingFailAfter(long allocations);
