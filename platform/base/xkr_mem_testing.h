// Test seam of the module-ID memory: live-block count and injected allocation failure.
#pragma once

// Tagged blocks handed out (by VOS_Malloc and the block engine beneath it) and not yet
// released; a release that only drops a reference counts nothing.
long vosMemTestingLiveBlocks();
// After `allocations` more successful allocations, every allocation fails as an exhausted
// partition does (null, last error 0x21182731); -1 switches off.
void vosMemTestingFailAfter(long allocations);
