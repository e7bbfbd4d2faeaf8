// Stand-in: critical sections. Recursive and owned by a thread, as Win32's are: the owner
// may enter again and must leave as often; other threads wait. The host mutex lives in
// the record, so a section needs no separate allocation and cannot fail to initialise.
#pragma once

#include <pthread.h>

#include "win32_types.h"

typedef struct _RTL_CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

extern "C++" {
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
}
