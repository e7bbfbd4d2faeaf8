// SIDs of the stand-in and the user a token names.
#include "win32_security.h"

#include <cstdio>
#include <cstring>

#include "win32_errors.h"
#include "win32_sid.h"

namespace win32_standin {

// Null is answered before a field is read. Holding the count to 1 through 8 keeps sidLength
// between 12 and 40, the size of a StandinSid.
bool sidValid(const StandinSid* sid) {
  return sid != nullptr && sid->revision == SID_REVISION && sid->count >= 1 && sid->count <= 8;
}

// Two null or malformed SIDs are not equal. The counts are compared first because memcmp takes its
// length from the first SID alone.
bool sidEqual(const StandinSid* first, const StandinSid* second) {
  return sidValid(first) && sidValid(second) && first->count == second->count &&
         std::memcmp(first, second, sidLength(*first)) == 0;
}

StandinSid sidMake(BYTE authority, BYTE count, const DWORD* sub) {
  // The authority goes into the last of its six bytes, the lowest one of a big-endian number;
  // sub-authorities that are not filled stay zero.
  StandinSid sid{SID_REVISION, count, {{0, 0, 0, 0, 0, authority}}, {}};
  for (BYTE i = 0; i < count && i < 8; ++i) sid.sub[i] = sub[i];
  return sid;
}

StandinSid sidOfUser(uid_t uid) {
  if (uid == 0) {
    const DWORD system[1] = {SECURITY_LOCAL_SYSTEM_RID};
    return sidMake(5, 1, system);
  }
  const DWORD unixUser[2] = {1, static_cast<DWORD>(uid)};
  // Uid 1000 becomes S-1-22-1-1000: two sub-authorities, so sidLength gives 16.
  return sidMake(22, 2, unixUser);
}

uid_t firstOrdinaryUid() {
  // The static's initializer reads the file once, on the first call, so later edits of the file go
  // unnoticed until the process restarts.
  static const uid_t value = [] {
    uid_t found = 1000;
    if (FILE* file = std::fopen("/etc/login.defs", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned number = 0;
        // The key must be the first word of the line, so neither "#UID_MIN 500" nor "SYS_UID_MIN
        // 100" matches. If several lines match, the last one counts.
        if (std::sscanf(line, " UID_MIN %u", &number) == 1) found = static_cast<uid_t>(number);
      }
      std::fclose(file);
    }
    return found;
  }();
  return value;
}

namespace {
constexpr DWORD kSocketOwnerBit = 0x80000000u;
}

DWORD socketOwnerPid(uid_t uid) {
  // Uid 1000 gives 0x800003E8. A uid that already uses the top bit could not be recovered by
  // socketOwnerUid, so it gets 0.
  return static_cast<DWORD>(uid) < kSocketOwnerBit ? (kSocketOwnerBit | static_cast<DWORD>(uid)) : 0;
}

bool socketOwnerUid(DWORD pid, uid_t* uid) {
  // Zero has the bit clear and is refused too; the caller's uid is then left unwritten.
  if ((pid & kSocketOwnerBit) == 0) return false;
  *uid = static_cast<uid_t>(pid & ~kSocketOwnerBit);
  return true;
}

}  // namespace win32_standin

using namespace win32_standin;

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                LPDWORD returnLength) {
  uid_t uid = 0;
  TOKEN_TYPE type = TokenPrimary;
  if (!tokenIdentity(token, &uid, &type)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (returnLength == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (infoClass != TokenUser) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const StandinSid sid = sidOfUser(uid);
  const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER)) + sidLength(sid);
  *returnLength = needed;
  // The needed size is already stored here, so a caller can ask with a null buffer first, allocate
  // that many bytes and call again.
  if (info == nullptr || length < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* user = static_cast<TOKEN_USER*>(info);
  // The SID sits right behind the TOKEN_USER in the caller's buffer and User.Sid points at it, so
  // the pointer lasts only as long as that buffer.
  BYTE* sidBytes = static_cast<BYTE*>(info) + sizeof(TOKEN_USER);
  std::memcpy(sidBytes, &sid, sidLength(sid));
  user->User.Sid = sidBytes;
  user->User.Attributes = 0;
  return TRUE;
}

BOOL WINAPI IsValidSid(PSID sid) { return sidValid(static_cast<const StandinSid*>(sid)) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID sid) {
  const auto* known = static_cast<const StandinSid*>(sid);
  return sidValid(known) ? sidLength(*known) : 0;
}

BOOL WINAPI EqualSid(PSID first, PSID second) {
  const auto* a = static_cast<const StandinSid*>(first);
  const auto* b = static_cast<const StandinSid*>(second);
  if (!sidValid(a) || !sidValid(b)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clearing the last error lets the caller tell FALSE for different SIDs from FALSE for an
  // invalid one.
  SetLastError(ERROR_SUCCESS);
  return sidEqual(a, b) ? TRUE : FALSE;
}

BOOL WINAPI CopySid(DWORD length, PSID destination, PSID source) {
  const auto* from = static_cast<const StandinSid*>(source);
  if (!sidValid(from) || destination == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length < sidLength(*from)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Only the used bytes are copied, so a destination of 12 bytes is enough for a SID with one
  // sub-authority.
  std::memcpy(destination, from, sidLength(*from));
  return TRUE;
}
