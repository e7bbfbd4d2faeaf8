// Stand-in for <tlhelp32.h>: the process snapshot, read from /proc. szExeFile holds the
// host's program name (on the host "Trelvio", not "Trelvio.exe").
#pragma once

#include "win32_paths.h"
#include "win32_sync.h"
#include "win32_types.h"

#define TH32CS_SNAPPROCESS 0x00000002u

typedef struct tagPROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  CHAR szExeFile[MAX_PATH];
} PROCESSENTRY32, *PPROCESSENTRY32, *LPPROCESSENTRY32;

extern "C++" {
// Only TH32CS_SNAPPROCESS is offered; other kinds fail with ERROR_NOT_SUPPORTED.
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL WINAPI Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL WINAPI Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
}
