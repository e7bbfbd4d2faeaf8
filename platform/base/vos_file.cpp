#include "vos_file.h"

#include <share.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "vos_host_path.h"

namespace {

constexpr uint32_t kCopyChunk = 1024;

FILE* openShared(const char* path, const char* mode) { return _fsopen(path, mode, _SH_DENYNO); }

// Opens and positions at the start; null (nothing left open) on failure.
FILE* openAtStart(const char* path, const char* mode) {
  FILE* stream = openShared(path, mode);
  if (stream == nullptr) return nullptr;
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

// Opening the target for writing empties it: a copy onto the source itself would lose it.
bool sameFile(const char* sourcePath, const char* targetPath) {
  std::error_code ec;
  return std::filesystem::equivalent(vosHostPath(sourcePath), vosHostPath(targetPath), ec) && !ec;
}

}  // namespace

VosResult VOS_OpenFile(const char* path, FILE** stream, const char* mode) {
  if (path == nullptr || stream == nullptr || mode == nullptr) return VOS_OK;
  FILE* opened = openAtStart(path, mode);
  if (opened == nullptr) return VOS_FILE_ERR_OPEN;
  *stream = opened;
  return VOS_OK;
}

VosResult VOS_CloseFile(FILE* stream) {
  if (stream == nullptr) return VOS_OK;
  return std::fclose(stream) == 0 ? VOS_OK : VOS_FILE_ERR_CLOSE;
}

VosResult VOS_ReadFile(FILE* stream, void* buffer, uint32_t count, uint32_t* countRead) {
  if (stream == nullptr || buffer == nullptr || countRead == nullptr) return VOS_OK;
  const size_t n = std::fread(buffer, 1, count, stream);
  *countRead = static_cast<uint32_t>(n);
  if (n < count && std::ferror(stream) != 0) return VOS_FILE_ERR_READ;
  return VOS_OK;
}

VosResult VOS_WriteFile(FILE* stream, const void* buffer, uint32_t count) {
  if (stream == nullptr || buffer == nullptr) return VOS_OK;
  return std::fwrite(buffer, 1, count, stream) == count ? VOS_OK : VOS_FILE_ERR_WRITE;
}

VosResult VOS_Seek(FILE* stream, uint32_t origin, int32_t offset, uint32_t* previous) {
  if (stream == nullptr) return VOS_OK;
  int whence;
  switch (origin) {
    case VOS_SEEK_SET: whence = SEEK_SET; break;
    case VOS_SEEK_CUR: whence = SEEK_CUR; break;
    case VOS_SEEK_END: whence = SEEK_END; break;
    default: return VOS_OK;
  }
  // The stream itself is read and moved, so its buffer stays in step with the file.
  VosResult rc = VOS_OK;
  const int64_t position = _ftelli64(stream);
  uint32_t before = 0;
  if (position < 0 || position > static_cast<int64_t>(UINT32_MAX)) {
    rc = VOS_FILE_ERR_TELL;
  } else {
    before = static_cast<uint32_t>(position);
  }
  if (previous != nullptr) *previous = before;
  if (_fseeki64(stream, offset, whence) != 0) return VOS_FILE_ERR_SEEK;
  return rc;
}

VosResult VOS_CreateFile(const char* path) {
  if (path == nullptr) return VOS_OK;
  FILE* stream = openShared(path, "wb");
  if (stream == nullptr) return VOS_FILE_ERR_CREATE;
  return std::fclose(stream) == 0 ? VOS_OK : VOS_FILE_ERR_CLOSE;
}

VosResult VOS_CreateDir(const char* path) {
  if (path == nullptr) return VOS_OK;
  return CreateDirectoryA(path, nullptr) ? VOS_OK : VOS_FILE_ERR_MKDIR;
}

VosResult VOS_DeleteFile(const char* path) {
  if (path == nullptr) return VOS_OK;
  return DeleteFileA(path) ? VOS_OK : VOS_FILE_ERR_DELETE;
}

VosResult VOS_DeleteDir(const char* path) {
  if (path == nullptr) return VOS_OK;
  return RemoveDirectoryA(path) ? VOS_OK : VOS_FILE_ERR_RMDIR;
}

VosResult VOS_Rename(const char* oldPath, const char* newPath) {
  if (oldPath == nullptr || newPath == nullptr) return VOS_OK;
  return MoveFileA(oldPath, newPath) ? VOS_OK : VOS_FILE_ERR_RENAME;
}

VosResult VOS_CopyFile(const char* sourcePath, const char* targetPath) {
  if (sourcePath == nullptr || targetPath == nullptr) return VOS_OK;
  FILE* source = openAtStart(sourcePath, "rb");
  if (source == nullptr) return VOS_FILE_ERR_COPY_OPEN;
  if (sameFile(sourcePath, targetPath)) {
    std::fclose(source);
    return VOS_FILE_ERR_COPY_OPEN;
  }
  FILE* target = openAtStart(targetPath, "wb");
  if (target == nullptr) {
    std::fclose(source);
    return VOS_FILE_ERR_COPY_OPEN;
  }
  char chunk[kCopyChunk];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, source);
    if (n == 0) {
      // A read error is no end of file: a short copy must not pass for a whole one.
      if (std::ferror(source) != 0) {
        std::fclose(source);
        std::fclose(target);
        return VOS_FILE_ERR_READ;
      }
      break;
    }
    if (std::fwrite(chunk, 1, n, target) != n) {
      std::fclose(source);
      std::fclose(target);
      return VOS_FILE_ERR_COPY_WRITE;
    }
  }
  const bool sourceClosed = std::fclose(source) == 0;
  const bool targetClosed = std::fclose(target) == 0;
  return sourceClosed && targetClosed ? VOS_OK : VOS_FILE_ERR_COPY_CLOSE;
}

VosResult VOS_IsFileExist(const char* path) {
  if (path == nullptr) return 1;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
}

VosResult VOS_GetFileSize(const char* path, uint32_t* size) {
  if (path == nullptr || size == nullptr) return 1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 1;
  // A folder cannot be opened as a file; a size above 32 bits cannot be given.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeHigh != 0) return 1;
  *size = data.nFileSizeLow;
  return 0;
}
