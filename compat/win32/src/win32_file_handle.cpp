// CreateFileA of the stand-in: a host descriptor in the handle table.
#include "win32_file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "win32_errors.h"
#include "win32_file_errors.h"
#include "win32_file_object.h"
#include "win32_paths.h"

namespace win32_standin {

// Runs when the last reference goes. The pool put comes last: from then on another thread may take
// the object, so its descriptor must already be closed and its fields reset.
void FileObject::recycle() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  inheritable = false;
  ObjectPool<FileObject>::put(this);
}

FileObject* fileObjectTake(HANDLE handle) {
  auto* file = handleLookupAs<FileObject>(handle, ObjectKind::File);
  if (file == nullptr) return nullptr;
  // The lookup takes no reference, so another thread may close the handle before this step. An
  // object found at zero references is refused like an unknown handle.
  if (!file->addRefIfAlive()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return file;
}

}  // namespace win32_standin

using namespace win32_standin;

namespace {

bool isNullDevice(const char* path) {
  // Matches "NUL", "nul" and "\\.\NUL", but not "NUL.txt", since the fourth character must be the
  // terminator. The tests stop at the first mismatch, so a shorter name is not read past its end.
  const char* name = std::strncmp(path, "\\\\.\\", 4) == 0 ? path + 4 : path;
  return (name[0] == 'n' || name[0] == 'N') && (name[1] == 'u' || name[1] == 'U') &&
         (name[2] == 'l' || name[2] == 'L') && name[3] == '\0';
}

int accessFlags(DWORD access) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
  const bool append = (access & FILE_APPEND_DATA) != 0;
  // Append data alone writes at the end, whatever the file pointer says.
  const int flags = (write || append) ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  return append && !write ? flags | O_APPEND : flags;
}

// Opens with the disposition's rule; *existed tells whether the file was there before.
int openWithDisposition(const std::string& host, int flags, DWORD disposition, bool* existed) {
  *existed = false;
  constexpr mode_t kMode = 0644;
  // Keeps the descriptor from leaking into programs this process starts.
  flags |= O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: return ::open(host.c_str(), flags | O_CREAT | O_EXCL, kMode);
    case OPEN_EXISTING: *existed = true; return ::open(host.c_str(), flags);
    case TRUNCATE_EXISTING: *existed = true; return ::open(host.c_str(), flags | O_TRUNC);
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
      // O_EXCL makes the host say whether this call created the file. For CREATE_ALWAYS on an
      // existing file this open fails with EEXIST, and the second one empties the file with
      // *existed set.
      const int fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, kMode);
      if (fd >= 0 || errno != EEXIST) return fd;
      *existed = true;
      return ::open(host.c_str(), flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
    }
    default: errno = EINVAL; return -1;
  }
}

// Moves a descriptor above the standard three, which only a started program's own
// standard handles may take.
int aboveStandard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  // If standard input was closed, open() may return 0; this duplicates it to the lowest free
  // number from 3 up. A plain duplicate would lose the close-on-exec flag.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // close() may overwrite errno, which CreateFileA still reads when the duplication failed.
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD, HANDLE templateFile) {
  if (path == nullptr || path[0] == '\0' || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    // An empty path counts as a path that is not found; a null path or a disposition out of range
    // is a bad parameter.
    SetLastError(path != nullptr && path[0] == '\0' ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Sharing limits are not enforced on the host, so a caller that wants to shut out other readers
  // or writers is refused instead of being misled.
  if (templateFile != nullptr || (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) != (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const bool nullDevice = isNullDevice(path);
  const std::string host = nullDevice ? std::string("/dev/null") : Win32StandinHostPath(path);
  const int flags = accessFlags(access);
  bool existed = false;
  // The null device is always there, so CREATE_NEW on it must not fail with "file exists".
  int fd = openWithDisposition(host, flags, nullDevice ? OPEN_EXISTING : disposition, &existed);
  if (fd >= 0) fd = aboveStandard(fd);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? static_cast<DWORD>(ERROR_FILE_EXISTS) : errorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  // The host lets a folder be opened for reading, so success of open() alone does not prove a
  // file.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);  // Win32 opens no folder as a file
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  FileObject* file = ObjectPool<FileObject>::take();
  file->descriptor = fd;
  file->inheritable = attributes != nullptr && attributes->bInheritHandle != FALSE;
  HANDLE handle = handleInsert(file);
  if (handle == nullptr) {
    // The object has no references yet because handleInsert failed before taking one. Going from 0
    // to 1 and back makes release() recycle it, which closes the descriptor; the last error from
    // handleInsert stays.
    file->addRef();
    file->release();
    return INVALID_HANDLE_VALUE;
  }
  // The last error is set on success too: a valid handle with ERROR_ALREADY_EXISTS tells the
  // caller that the file was there before.
  SetLastError((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed && !nullDevice
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}
