// Internal to the stand-in: the process object, both for a process opened by its ID and
// for one started here. A started process is watched by a thread of its own that reaps
// it at its end (no zombie stays behind) and signals the object.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>

#include "win32_handle_table.h"

namespace win32_standin {

class ProcessObject final : public KernelObject {
 public:
  ProcessObject() : KernelObject(ObjectKind::Process) {}

  DWORD pid = 0;  // set before the first handle exists

  // Makes this the object of the child `child` and starts watching it; false (the child
  // is then ended and reaped, and the object returned to its pool) when no watcher could
  // be started.
  bool watchChild(pid_t child);
  bool isChild() const { return child_; }

  // A started process: signalled at its end. Others cannot be waited on.
  DWORD wait(DWORD milliseconds) override;
  // STILL_ACTIVE while a started process runs; false for others.
  bool exitCode(DWORD* code);
  // Kills a started process that still runs; false when it has ended.
  bool terminate(DWORD code);

 protected:
  void recycle() override;

 private:
  void watch();

  std::mutex lock_;
  std::condition_variable ended_;
  bool child_ = false;
  bool finished_ = false;    // reaped; under lock_
  bool terminated_ = false;  // ended by terminate(); under lock_
  DWORD exitCode_ = 0;
};

}  // namespace win32_standin
