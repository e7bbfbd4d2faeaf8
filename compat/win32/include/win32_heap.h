// Process heap: one heap per process, over the C runtime's allocator.
#pragma once

#include "win32_types.h"

#define HEAP_ZERO_MEMORY 0x00000008

HANDLE GetProcessHeap();
// Null for a null heap or when the host has no memory.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// FALSE for a null heap; freeing null succeeds.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
