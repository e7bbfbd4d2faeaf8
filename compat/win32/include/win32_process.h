// Stand-in: processes, access tokens and the administrator test.
//
// A token carries the host user of its process. The host cannot give a thread another
// user's identity: ImpersonateLoggedOnUser fails (ERROR_NOT_SUPPORTED) and the thread
// keeps the process identity, so a thread never has a token of its own (OpenThreadToken
// answers ERROR_NO_TOKEN). Membership of the built-in Administrators group means the
// effective user is root.
#pragma once

#include "win32_sync.h"
#include "win32_types.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu
#define MAXIMUM_ALLOWED 0x02000000u

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ALL_ACCESS 0x000F01FFu

typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;

typedef enum _TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation } TOKEN_TYPE;

typedef void* PSID;
typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

#define SECURITY_NT_AUTHORITY \
  {                           \
    { 0, 0, 0, 0, 0, 5 }      \
  }
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u

extern "C++" {
DWORD WINAPI GetCurrentProcessId();
// The pseudo-handle that names the calling process.
HANDLE WINAPI GetCurrentProcess();
// A handle to a running process; ERROR_INVALID_PARAMETER when no such process exists.
HANDLE WINAPI OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// The process's token: ERROR_ACCESS_DENIED for another user's process unless root.
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL WINAPI ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
BOOL WINAPI DuplicateTokenEx(HANDLE existing, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE newToken);
BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
BOOL WINAPI RevertToSelf();
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid);
PVOID WINAPI FreeSid(PSID sid);
// A null token tests the calling thread's identity (the process's on the host).
BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember);
// The host user's login name.
BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size);
}
