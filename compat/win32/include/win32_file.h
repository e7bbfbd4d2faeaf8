// Stand-in: the file and folder functions, and the Microsoft runtime's stream functions
// whose names the C library lacks (_fsopen, _fseeki64, _ftelli64). Every path is handed
// over in Windows form and mapped to the host by Win32StandinHostPath.
//
// The host has no sharing modes: _fsopen opens shared (_SH_DENYNO) and answers any other
// mode with failure (EACCES) rather than pretend to lock others out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "win32_types.h"

#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(0xFFFFFFFFu))

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

extern "C++" {
// Security attributes are not supported: the argument must be null.
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPVOID securityAttributes);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);
BOOL WINAPI DeleteFileA(LPCSTR path);
// Refuses an existing target (ERROR_ALREADY_EXISTS), atomically.
BOOL WINAPI MoveFileA(LPCSTR existingPath, LPCSTR newPath);
DWORD WINAPI GetFileAttributesA(LPCSTR path);
BOOL WINAPI GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);

FILE* _fsopen(const char* path, const char* mode, int share);
int _fseeki64(FILE* stream, int64_t offset, int origin);
int64_t _ftelli64(FILE* stream);
}
