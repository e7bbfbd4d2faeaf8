/*
 * Serves the process heap from the C allocator. The only heap handle accepted is the address of a
 * private variable; others fail with ERROR_INVALID_HANDLE.
 */
#include <cstdlib>

#include "win32_errors.h"
#include "win32_heap.h"

namespace {
int g_processHeap;  // its address is the heap's handle
}

HANDLE GetProcessHeap() { return &g_processHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Zero bytes become one, because malloc(0) may return null, which would look like a failure.
  void* p = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, bytes == 0 ? 1 : bytes) : std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  if (heap != &g_processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::free(memory);
  return TRUE;
}
