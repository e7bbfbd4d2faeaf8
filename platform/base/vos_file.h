// File wrappers over the C runtime and the Win32 file functions: each answers a small
// number that names the step that failed. An absent path, stream or buffer gives 0 and
// does nothing, unless said otherwise.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vos_types.h"

constexpr VosResult VOS_FILE_ERR_MKDIR = 4;  // creating the folder failed
constexpr VosResult VOS_FILE_ERR_CREATE = 5;  // creating the file failed
constexpr VosResult VOS_FILE_ERR_OPEN = 7;  // opening the file, or positioning it at its start, failed
constexpr VosResult VOS_FILE_ERR_READ = 8;  // reading failed
constexpr VosResult VOS_FILE_ERR_WRITE = 9;  // fewer bytes were written than asked
constexpr VosResult VOS_FILE_ERR_CLOSE = 10;  // closing failed
constexpr VosResult VOS_FILE_ERR_DELETE = 12;  // removing the file failed
constexpr VosResult VOS_FILE_ERR_RMDIR = 13;  // removing the folder failed
constexpr VosResult VOS_FILE_ERR_TELL = 14;  // reading the current position failed
constexpr VosResult VOS_FILE_ERR_SEEK = 15;  // setting the new position failed
constexpr VosResult VOS_FILE_ERR_RENAME = 16;  // giving the file its new name failed
constexpr VosResult VOS_FILE_ERR_COPY_OPEN = 17;  // copy: opening or positioning the source or the target failed
constexpr VosResult VOS_FILE_ERR_COPY_WRITE = 18;  // copy: a write was short
constexpr VosResult VOS_FILE_ERR_COPY_CLOSE = 20;  // copy: closing one of the two files failed

// Seek origins.
enum : uint32_t { VOS_SEEK_SET = 0, VOS_SEEK_CUR = 1, VOS_SEEK_END = 2 };

VosResult VOS_OpenFile(const char* path, FILE** stream, const char* mode);
VosResult VOS_CloseFile(FILE* stream);
VosResult VOS_ReadFile(FILE* stream, void* buffer, uint32_t count, uint32_t* countRead);
VosResult VOS_WriteFile(FILE* stream, const void* buffer, uint32_t count);
// Moves the stream (64-bit positions underneath); *previous gets the position before the
// move, or 0 with result 14 when it cannot be read or does not fit 32 bits.
VosResult VOS_Seek(FILE* stream, uint32_t origin, int32_t offset, uint32_t* previous);
VosResult VOS_CreateFile(const char* path);
VosResult VOS_CreateDir(const char* path);
VosResult VOS_DeleteFile(const char* path);
VosResult VOS_DeleteDir(const char* path);
// An existing target is refused.
VosResult VOS_Rename(const char* oldPath, const char* newPath);
VosResult VOS_CopyFile(const char* sourcePath, const char* targetPath);
// 0 when the path exists, 1 when it does not or is absent.
VosResult VOS_IsFileExist(const char* path);
// 0 with the size in bytes; 1 when an argument is absent, the file cannot be opened or its
// size cannot be read (or does not fit 32 bits).
VosResult VOS_GetFileSize(const char* path, uint32_t* size);
