// Test seam of the stand-in's drive figures: a chosen free size instead of the host's.
#pragma once

#include <cstdint>

// From now on GetDiskFreeSpaceA reports `bytes` free (one-byte sectors and clusters, so
// the product is exact); a negative value makes it fail with ERROR_NOT_READY.
void win32DiskTestingSetFreeBytes(int64_t bytes);
// Back to the host's figures.
void win32DiskTestingReset();
