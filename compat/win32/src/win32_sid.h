// Internal to the stand-in: SIDs in Win32's own byte layout, the SID of a host user, the
// socket owners the TCP tables report, and what a token handle holds.
#pragma once

#include <sys/types.h>

#include "win32_process.h"
#include "win32_types.h"

namespace win32_standin {

// Revision, count, authority, then the sub-authorities: Win32's layout, so a SID can be
// copied and compared byte for byte; the stand-in keeps room for eight sub-authorities.
struct StandinSid {
  BYTE revision;
  BYTE count;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD sub[8];
};
static_assert(sizeof(StandinSid) == 40, "8 header bytes and eight sub-authorities");

inline DWORD sidLength(const StandinSid& sid) { return 8u + 4u * sid.count; }
bool sidValid(const StandinSid* sid);
bool sidEqual(const StandinSid* first, const StandinSid* second);
StandinSid sidMake(BYTE authority, BYTE count, const DWORD* sub);
// S-1-5-18 for root, S-1-22-1-uid for any other user.
StandinSid sidOfUser(uid_t uid);
// The first ordinary uid (UID_MIN of /etc/login.defs, default 1000).
uid_t firstOrdinaryUid();

// The process id that stands for "the owner of sockets of user uid"; 0 where none can.
DWORD socketOwnerPid(uid_t uid);
// True (and the uid) for a process id socketOwnerPid handed out.
bool socketOwnerUid(DWORD pid, uid_t* uid);

// The user and type of a token handle; false (ERROR_INVALID_HANDLE) for anything else.
bool tokenIdentity(HANDLE token, uid_t* uid, TOKEN_TYPE* type);

}  // namespace win32_standin
