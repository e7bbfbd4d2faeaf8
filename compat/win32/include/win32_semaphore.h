// Stand-in: unnamed counting semaphores.
//
// WaitForSingleObject takes one count, waiting while it is 0; ReleaseSemaphore adds to it
// and fails with ERROR_TOO_MANY_POSTS when the maximum would be passed (the count is left
// as it was). Named semaphores are not offered: a name is refused with
// ERROR_NOT_SUPPORTED.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#define SEMAPHORE_ALL_ACCESS 0x001F0003u

extern "C++" {
// ERROR_INVALID_PARAMETER for a maximum below 1 or an initial count outside 0 to maximum.
HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
}

#define CreateSemaphore CreateSemaphoreA
