// Threads of the stand-in.
#include "win32_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

DWORD WINAPI GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}
