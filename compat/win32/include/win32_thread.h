// Stand-in: threads, their priorities and sleeping.
//
// Priorities are recorded and read back, never applied to the host scheduler (an idle
// thread must not starve on a busy machine). Suspending, resuming or terminating another
// thread is beyond the host: those calls fail (ERROR_NOT_SUPPORTED).
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

extern "C++" {
// The host's own thread ID (the Linux thread ID, as in /proc).
DWORD WINAPI GetCurrentThreadId();
}
