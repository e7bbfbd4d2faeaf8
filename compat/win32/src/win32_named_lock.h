// Internal to the stand-in: the lock files behind a named mutex.
//
// Each name has two files in the lock folder. "<name>.open" is held shared by every
// process that has the mutex open: a process that can take it exclusively is alone, so
// the mutex is new there. "<name>.owner" is held exclusively by the owning process and
// carries one byte while owned; a holder that dies leaves the byte behind, which tells
// the next owner the mutex was abandoned. The kernel drops every flock of a dead process,
// so a crash never blocks a new start. One ".guard" file serialises the "am I alone" test.
#pragma once

#include <chrono>
#include <string>

#include "win32_types.h"

namespace win32_standin {

class NamedLockFiles {
 public:
  NamedLockFiles() = default;
  NamedLockFiles(const NamedLockFiles&) = delete;
  NamedLockFiles& operator=(const NamedLockFiles&) = delete;
  ~NamedLockFiles() { close(); }

  // Opens the files for `name`. With mustExist, fails (ERROR_FILE_NOT_FOUND) when no other
  // process has the mutex open. *existed: another process had it open. On failure returns
  // the Win32 error, else 0.
  DWORD open(const std::string& name, bool mustExist, bool* existed);
  // Takes the owner file before `deadline` (none: wait without limit). *abandoned: the
  // previous owner died owning it. False on time-out.
  bool lockOwner(const std::chrono::steady_clock::time_point* deadline, bool* abandoned);
  void unlockOwner();
  // Lets go of the owner file but leaves its byte: the next owner, in any process, hears
  // that the mutex was abandoned.
  void abandonOwner();
  void close();
  bool isOpen() const { return openFd_ >= 0; }

 private:
  int openFd_ = -1;
  int ownerFd_ = -1;
};

// The lock folder: TRELVIO_LOCK_DIR, default /tmp/trelvio-locks.
std::string lockFolder();

}  // namespace win32_standin
