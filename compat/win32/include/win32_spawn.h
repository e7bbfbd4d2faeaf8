// Stand-in: starting programs (CreateProcessA) and the system folder.
//
// The command line is split into arguments by the Windows rules and handed to the host
// program as they are, never to a shell. The system folder is "C:\Windows\System32": its
// programs are the host's (a small table maps the listings the code runs, such as "route
// print", onto the host's own; any other name is looked up without ".exe" in /usr/sbin,
// /usr/bin, /sbin and /bin). A path outside the system folder names a host program
// through the path mapping; a bare name is looked for in the system folder only.
//
// With STARTF_USESTDHANDLES the child gets the three given file handles (a null or
// non-inherited one reads or writes /dev/null), otherwise the caller's own standard
// descriptors; no other descriptor reaches it. The process handle is signalled at the
// child's end; the thread handle can be waited on and closed, nothing else. Not
// supported (ERROR_NOT_SUPPORTED): an environment block, a current folder, creation
// flags other than CREATE_NO_WINDOW and DETACHED_PROCESS.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define DETACHED_PROCESS 0x00000008u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define SW_HIDE 0

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

extern "C++" {
// "C:\Windows\System32": its length, or the size needed (with the terminator) when the
// buffer is too small.
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the process runs. Only processes started here have an exit code on
// the host: for others, ERROR_NOT_SUPPORTED.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends a started process with `exitCode`; one that has ended already answers
// ERROR_ACCESS_DENIED, as on Win32. Other processes: ERROR_NOT_SUPPORTED.
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
}

#define STARTUPINFO STARTUPINFOA
#define CreateProcess CreateProcessA
#define GetSystemDirectory GetSystemDirectoryA
