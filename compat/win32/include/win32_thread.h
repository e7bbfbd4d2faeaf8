// Stand-in: threads, their priorities and sleeping.
//
// Priorities are recorded and read back, never applied to the host scheduler (an idle
// thread must not starve on a busy machine). Suspending, resuming or terminating a thread
// is beyond the host: those calls fail with ERROR_NOT_SUPPORTED. A thread handle is
// signalled when its thread ends.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define STILL_ACTIVE 259u

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

extern "C++" {
// The host's own thread ID (the Linux thread ID, as in /proc).
DWORD WINAPI GetCurrentThreadId();
// The pseudo-handle that names the calling thread wherever a thread handle is taken.
HANDLE WINAPI GetCurrentThread();
// The thread starts at once; CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED).
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
DWORD WINAPI GetThreadId(HANDLE thread);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD WINAPI SuspendThread(HANDLE thread);
DWORD WINAPI ResumeThread(HANDLE thread);
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode);
VOID WINAPI Sleep(DWORD milliseconds);
}
