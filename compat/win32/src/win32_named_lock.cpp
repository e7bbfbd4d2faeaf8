/*
 * Implements a named lock shared between processes with flock() on files in a common folder. Each
 * user of a name keeps a shared lock on its ".open" file, which tells later openers that the name
 * is in use. The ".owner" file is locked exclusively by the current owner and holds one byte while
 * owned, so a byte found by the next owner means the last one never unlocked. open() must succeed
 * before the owner calls are used.
 */
#include "win32_named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "win32_errors.h"

namespace win32_standin {
namespace {

// A name is one file name: path separators become '_'.
std::string fileStem(const std::string& name) {
  std::string stem = name;
  for (char& c : stem) {
    if (c == '\\' || c == '/') c = '_';
  }
  return stem;
}

int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // The umask trims the mode given to open(), so it is set again here. Failure is ignored, since
  // only the file's owner may change it.
  if (fd >= 0) (void)::fchmod(fd, 0666);  // other users' programs share the folder
  return fd;
}

DWORD errnoToWin32(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

bool flockRetry(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    // A signal may interrupt the wait, which is no failure; other errors end it.
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::string lockFolder() {
  const char* dir = std::getenv("TRELVIO_LOCK_DIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp/trelvio-locks");
}

DWORD NamedLockFiles::open(const std::string& name, bool mustExist, bool* existed) {
  // Drops what an earlier open() held, so the object never holds two names.
  close();
  const std::string folder = lockFolder();
  if (::mkdir(folder.c_str(), 0777) == 0) {
    (void)::chmod(folder.c_str(), 01777);  // shared by every user, like /tmp
  } else if (errno != EEXIST) {
    return errnoToWin32(errno);
  }
  const std::string base = folder + "/" + fileStem(name);
  const int guard = openLockFile(folder + "/.guard");
  if (guard < 0) return errnoToWin32(errno);
  DWORD result = 0;
  openFd_ = openLockFile(base + ".open");
  if (openFd_ < 0 || !flockRetry(guard, LOCK_EX)) {
    result = errnoToWin32(errno);
  } else {
    // An exclusive lock is granted only if nobody else holds the shared one. Switching to shared
    // may let go of the lock for a moment, and the guard keeps other openers from probing in that
    // gap.
    const bool alone = ::flock(openFd_, LOCK_EX | LOCK_NB) == 0;
    *existed = !alone;
    if (alone && mustExist) {
      result = ERROR_FILE_NOT_FOUND;
    } else if (!flockRetry(openFd_, LOCK_SH)) {
      result = errnoToWin32(errno);
    }
    (void)::flock(guard, LOCK_UN);
  }
  ::close(guard);
  if (result == 0) {
    ownerFd_ = openLockFile(base + ".owner");
    if (ownerFd_ < 0) result = errnoToWin32(errno);
  }
  // Also gives up the shared lock, so a failed open does not make the name look in use.
  if (result != 0) close();
  return result;
}

bool NamedLockFiles::lockOwner(const std::chrono::steady_clock::time_point* deadline, bool* abandoned) {
  if (deadline == nullptr) {
    if (!flockRetry(ownerFd_, LOCK_EX)) return false;
  } else {
    // flock has no time-out: poll briefly until the deadline.
    while (::flock(ownerFd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      // Checked after an attempt, so a deadline already past still gets one try. A time-out and a
      // failure both return false.
      if (std::chrono::steady_clock::now() >= *deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  struct stat info{};
  *abandoned = ::fstat(ownerFd_, &info) == 0 && info.st_size > 0;
  // Marks the file as owned. If the process dies, the host drops the lock but the byte stays.
  const char held = 1;
  (void)::pwrite(ownerFd_, &held, 1, 0);
  return true;
}

// The file is emptied while still locked; afterwards, it could wipe the next owner's mark.
void NamedLockFiles::unlockOwner() {
  (void)::ftruncate(ownerFd_, 0);
  (void)::flock(ownerFd_, LOCK_UN);
}

// Leaves the byte in place, so the next lockOwner() reports the lock as abandoned.
void NamedLockFiles::abandonOwner() { (void)::flock(ownerFd_, LOCK_UN); }

void NamedLockFiles::close() {
  if (ownerFd_ >= 0) ::close(ownerFd_);
  if (openFd_ >= 0) ::close(openFd_);
  ownerFd_ = -1;
  openFd_ = -1;
}

}  // namespace win32_standin
