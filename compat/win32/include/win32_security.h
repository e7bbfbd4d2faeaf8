// Stand-in: security identifiers and what a token tells about its user.
//
// A token's user is the host user of its process: root is LocalSystem (S-1-5-18), any other
// uid u is S-1-22-1-u, the usual Unix-user form. The host's system accounts (uids below the
// first ordinary uid, UID_MIN of /etc/login.defs, default 1000) stand for LocalService: a
// token of such a user is a member of S-1-5-19. Only TokenUser can be read from a token.
#pragma once

#include "win32_process.h"
#include "win32_types.h"

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
#define SECURITY_MAX_SID_SIZE (8 + SID_MAX_SUB_AUTHORITIES * 4)
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
#define SECURITY_LOCAL_SERVICE_RID 0x00000013u
#define SECURITY_NETWORK_SERVICE_RID 0x00000014u
#define ERROR_NO_IMPERSONATION_TOKEN 1309L

typedef enum _TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType
} TOKEN_INFORMATION_CLASS;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;

typedef struct _TOKEN_USER {
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

extern "C++" {
// TokenUser: a TOKEN_USER whose SID follows it in the same buffer; a short buffer answers
// ERROR_INSUFFICIENT_BUFFER with the size needed. Other classes: ERROR_NOT_SUPPORTED.
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                LPDWORD returnLength);
BOOL WINAPI IsValidSid(PSID sid);
DWORD WINAPI GetLengthSid(PSID sid);
BOOL WINAPI EqualSid(PSID first, PSID second);
BOOL WINAPI CopySid(DWORD length, PSID destination, PSID source);
}
