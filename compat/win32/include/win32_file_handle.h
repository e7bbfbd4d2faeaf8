// Stand-in: file handles from CreateFileA, kept in the handle table over a host
// descriptor. They serve as a started program's standard handles and are closed with
// CloseHandle; they cannot be waited on.
//
// The host has no sharing modes: a request that would keep others out (without both
// FILE_SHARE_READ and FILE_SHARE_WRITE) is refused with ERROR_NOT_SUPPORTED. "NUL" is the
// host's /dev/null.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_WRITE_DATA 0x00000002u
#define FILE_APPEND_DATA 0x00000004u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

extern "C++" {
// CREATE_ALWAYS and OPEN_ALWAYS answer ERROR_ALREADY_EXISTS as the last error when the
// file was there. A template file is not supported.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
}

#define CreateFile CreateFileA
