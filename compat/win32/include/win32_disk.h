// Stand-in: the free space of a drive.
//
// A null root, or a root path of the current drive, asks about the file system of the
// current folder; other roots are mapped like every path the stand-in is handed. The
// figures come from the host's statvfs (space available to an unprivileged user), with
// the block size as the cluster and 512-byte sectors; a count beyond 32 bits is capped.
#pragma once

#include "win32_types.h"

#ifndef ERROR_NOT_READY
#define ERROR_NOT_READY 21L
#endif

extern "C++" {
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters);
}
