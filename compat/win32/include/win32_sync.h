// Stand-in: mutexes (unnamed and named), waits and handle closing.
//
// Mutexes are recursive and owned by a thread, as Win32's are: only the owner releases,
// a thread that ends while owning one leaves it abandoned (the next wait answers
// WAIT_ABANDONED and owns it). Named mutexes are machine-wide: each name is a pair of
// lock files in TRELVIO_LOCK_DIR (default /tmp/trelvio-locks) held with flock, so a
// holder that crashes releases it with its process.
#pragma once

#include "win32_types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

extern "C++" {
// A name of an existing mutex gives a new handle to it and ERROR_ALREADY_EXISTS (the
// initial-owner request is then ignored, as on Win32).
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Opens an existing named mutex; null with ERROR_FILE_NOT_FOUND when no process has it.
HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL WINAPI CloseHandle(HANDLE handle);
}

#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA
