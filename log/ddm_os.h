// PLACEHOLDER seam: what the log module and the crash dumps ask of the system, until
// the platform's own calls land (the lock API VOS_LockCreate/VOS_LockP/VOS_LockV, the
// file wrappers of vos_file.h, and on the Linux host the stand-in's GetLocalTime,
// GetUserNameA, GetModuleFileNameA, SHGetFolderPathA, process and thread IDs and its
// path mapping). It is deleted then and its callers call those directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DdmLocalTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

void ddmOsLocalTime(DdmLocalTime& time);
uint32_t ddmOsProcessId();
uint32_t ddmOsThreadId();
bool ddmOsUserName(char* buffer, uint32_t size);
bool ddmOsModulePath(char* buffer, uint32_t size);
bool ddmOsAppDataFolder(char* buffer, uint32_t size);

void* ddmOsLockCreate();
void ddmOsLockP(void* lock);
void ddmOsLockV(void* lock);

// The host form of a path the code built in Windows form (identity on Windows).
std::string ddmOsHostPath(const char* path);
bool ddmOsAppend(const char* path, const char* bytes, size_t length);
int64_t ddmOsFileSize(const char* path);  // -1 when absent or unreadable
bool ddmOsDeleteFile(const char* path);
bool ddmOsIsFolder(const char* path);
bool ddmOsMakeFolder(const char* path);
// Calls visit for each entry of the folder; false when it cannot be listed.
bool ddmOsListFolder(const char* folder, void (*visit)(void* context, const char* name, bool isFolder),
                     void* context);
