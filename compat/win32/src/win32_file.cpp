// The stand-in's file and folder functions over POSIX.
#include "win32_file.h"

#include <fcntl.h>
#include <share.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "win32_errors.h"
#include "win32_file_errors.h"
#include "win32_paths.h"
#include "win32_system_programs.h"

namespace {

std::string hostPath(const char* path) { return Win32StandinHostPath(path); }

}  // namespace

namespace win32_standin {

DWORD errorFromErrno(int error, const char* path) {
  switch (error) {
    case ENOENT: {
      // Win32 tells a missing file from a missing folder on the way to it.
      std::string parent = hostPath(path);
      const size_t cut = parent.find_last_of('/');
      if (cut == std::string::npos || cut == 0) return ERROR_FILE_NOT_FOUND;
      parent.resize(cut);
      struct stat info;
      return stat(parent.c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EBUSY: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace win32_standin

using win32_standin::errorFromErrno;

namespace {

BOOL failFromErrno(const char* path) {
  SetLastError(errorFromErrno(errno, path));
  return FALSE;
}

bool badPath(const char* path) {
  if (path != nullptr && path[0] != '\0') return false;
  SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
  return true;
}

}  // namespace

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPVOID securityAttributes) {
  if (badPath(path)) return FALSE;
  if (securityAttributes != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (mkdir(hostPath(path).c_str(), 0777) != 0) return failFromErrno(path);
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  if (badPath(path)) return FALSE;
  const std::string host = hostPath(path);
  struct stat info;
  if (lstat(host.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (rmdir(host.c_str()) != 0) return failFromErrno(path);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  if (badPath(path)) return FALSE;
  const std::string host = hostPath(path);
  struct stat info;
  if (lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) return failFromErrno(path);
  return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR existingPath, LPCSTR newPath) {
  if (badPath(existingPath) || badPath(newPath)) return FALSE;
  const std::string from = hostPath(existingPath);
  const std::string to = hostPath(newPath);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  if (errno != EINVAL && errno != ENOSYS) {
    if (errno == ENOENT && access(from.c_str(), F_OK) == 0) return failFromErrno(newPath);
    return failFromErrno(existingPath);
  }
  // A file system without the no-replace rename: link and unlink keep the refusal
  // atomic for files.
  if (link(from.c_str(), to.c_str()) != 0) return failFromErrno(newPath);
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    errno = error;
    return failFromErrno(existingPath);
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  if (badPath(path)) return INVALID_FILE_ATTRIBUTES;
  std::string systemProgram;
  if (win32_standin::systemFolderFile(path, &systemProgram)) {
    // The system folder's programs are the host's, wherever they live there.
    if (win32_standin::systemProgramExists(systemProgram)) return FILE_ATTRIBUTE_NORMAL;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info;
  if (stat(hostPath(path).c_str(), &info) != 0) {
    failFromErrno(path);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (badPath(path)) return FALSE;
  struct stat info;
  if (stat(hostPath(path).c_str(), &info) != 0) return failFromErrno(path);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  std::memset(data, 0, sizeof *data);
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  data->dwFileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  // Win32 reports no size for a folder.
  const uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // File times (100 ns since 1601) from the host's modification time.
  const uint64_t ticks = (static_cast<uint64_t>(info.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
  data->ftLastWriteTime = {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  data->ftLastAccessTime = data->ftLastWriteTime;
  data->ftCreationTime = data->ftLastWriteTime;
  return TRUE;
}

FILE* _fsopen(const char* path, const char* mode, int share) {
  if (path == nullptr || mode == nullptr || path[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  if (share != _SH_DENYNO) {
    errno = EACCES;
    return nullptr;
  }
  // The runtime's "t" (text) and "b" (binary) letters: the host has no text mode.
  std::string hostMode;
  for (const char* m = mode; *m != '\0'; ++m)
    if (*m != 't') hostMode.push_back(*m);
  const std::string host = hostPath(path);
  struct stat info;
  // Win32 refuses to open a folder as a file.
  if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EACCES;
    return nullptr;
  }
  return std::fopen(host.c_str(), hostMode.c_str());
}

int _fseeki64(FILE* stream, int64_t offset, int origin) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return fseeko(stream, static_cast<off_t>(offset), origin);
}

int64_t _ftelli64(FILE* stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int64_t>(ftello(stream));
}
