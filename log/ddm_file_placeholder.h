// PLACEHOLDER until the platform's file wrappers (vos_file.h) land: the four file steps
// of the log module over the C++ runtime. It is deleted then, and the log module calls
// VOS_OpenFile/VOS_WriteFile/VOS_CloseFile, VOS_GetFileSize, VOS_DeleteFile and
// VOS_CreateDir directly.
#pragma once

#include <cstddef>
#include <cstdint>

bool ddmFileAppend(const char* path, const char* bytes, size_t length);
int64_t ddmFileSize(const char* path);  // -1 when absent or unreadable
bool ddmFileDelete(const char* path);
bool ddmFolderCreate(const char* path);
