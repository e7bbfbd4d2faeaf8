// Processes, tokens and SIDs of the stand-in.
#include "win32_process.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32_errors.h"
#include "win32_handle_table.h"
#include "win32_process_object.h"
#include "win32_security.h"
#include "win32_sid.h"
#include "win32_token_testing.h"

namespace win32_standin {
namespace {

const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

class TokenObject final : public KernelObject {
 public:
  TokenObject() : KernelObject(ObjectKind::Token) {}
  uid_t uid = 0;
  TOKEN_TYPE type = TokenPrimary;

 protected:
  void recycle() override {
    uid = 0;
    type = TokenPrimary;
    ObjectPool<TokenObject>::put(this);
  }
};

// The effective user of a running process, from /proc/<pid>/status.
std::atomic<bool> g_callAsStandardUser{false};

bool callerIsStandardUser() { return ::geteuid() != 0 || g_callAsStandardUser.load(); }

bool processUser(DWORD pid, uid_t* uid) {
  if (socketOwnerUid(pid, uid)) return true;
  if (pid == static_cast<DWORD>(::getpid())) {
    *uid = ::geteuid();
    return true;
  }
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char line[256];
  bool found = false;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    unsigned real = 0, effective = 0;
    if (std::sscanf(line, "Uid: %u %u", &real, &effective) == 2) {
      *uid = static_cast<uid_t>(effective);
      found = true;
      break;
    }
  }
  std::fclose(file);
  return found;
}

HANDLE newToken(uid_t uid, TOKEN_TYPE type) {
  TokenObject* token = ObjectPool<TokenObject>::take();
  token->uid = uid;
  token->type = type;
  HANDLE handle = handleInsert(token);
  if (handle == nullptr) {
    token->addRef();
    token->release();
  }
  return handle;
}

}  // namespace

bool tokenIdentity(HANDLE token, uid_t* uid, TOKEN_TYPE* type) {
  auto* object = handleLookupAs<TokenObject>(token, ObjectKind::Token);
  if (object == nullptr) return false;
  *uid = object->uid;
  *type = object->type;
  return true;
}

}  // namespace win32_standin

using namespace win32_standin;

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE WINAPI GetCurrentProcess() { return kCurrentProcessPseudo; }

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD processId) {
  uid_t uid = 0;
  if (processId == 0 || !processUser(processId, &uid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ProcessObject* process = ObjectPool<ProcessObject>::take();
  process->pid = processId;
  HANDLE handle = handleInsert(process);
  if (handle == nullptr) {
    process->addRef();
    process->release();
  }
  return handle;
}

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  DWORD pid;
  if (process == kCurrentProcessPseudo) {
    pid = GetCurrentProcessId();
  } else {
    auto* object = handleLookupAs<ProcessObject>(process, ObjectKind::Process);
    if (object == nullptr) return FALSE;
    pid = object->pid;
  }
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uid_t uid = 0;
  if (!processUser(pid, &uid)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the process has ended
    return FALSE;
  }
  // As on Windows, a standard user may not read another account's token.
  if (uid != ::geteuid() && callerIsStandardUser()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *token = newToken(uid, TokenPrimary);
  return *token != nullptr;
}

// Services run in session 0; users' programs in the sessions after it. On the host the
// system accounts (root and uids below the first ordinary uid) stand for the services.
BOOL WINAPI ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
  uid_t uid = 0;
  if (sessionId == nullptr || processId == 0 || !processUser(processId, &uid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *sessionId = uid < firstOrdinaryUid() ? 0 : 1;
  return TRUE;
}

void win32TestingCallAsStandardUser(bool standard) { g_callAsStandardUser.store(standard); }

BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD, BOOL, PHANDLE token) {
  (void)thread;
  if (token != nullptr) *token = nullptr;
  SetLastError(ERROR_NO_TOKEN);  // threads never impersonate on the host
  return FALSE;
}

BOOL WINAPI DuplicateTokenEx(HANDLE existing, DWORD, LPSECURITY_ATTRIBUTES, SECURITY_IMPERSONATION_LEVEL level,
                             TOKEN_TYPE type, PHANDLE newTokenOut) {
  auto* source = handleLookupAs<TokenObject>(existing, ObjectKind::Token);
  if (source == nullptr) return FALSE;
  if (newTokenOut == nullptr || level < SecurityAnonymous || level > SecurityDelegation ||
      (type != TokenPrimary && type != TokenImpersonation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *newTokenOut = newToken(source->uid, type);
  return *newTokenOut != nullptr;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  if (handleLookupAs<TokenObject>(token, ObjectKind::Token) == nullptr) return FALSE;
  SetLastError(ERROR_NOT_SUPPORTED);  // the thread keeps the process identity
  return FALSE;
}

BOOL WINAPI RevertToSelf() { return TRUE; }

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid) {
  if (authority == nullptr || sid == nullptr || count == 0 || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* made = new StandinSid{SID_REVISION, count, *authority, {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7}};
  for (BYTE i = count; i < 8; ++i) made->sub[i] = 0;
  *sid = made;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
  delete static_cast<StandinSid*>(sid);
  return nullptr;
}

// A token is a member of its user's SID; root of Administrators; the host's system accounts
// of LocalService. Win32 asks an impersonation token (or none: the caller's own identity).
BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) {
  uid_t uid = ::geteuid();
  if (token != nullptr) {
    TOKEN_TYPE type = TokenPrimary;
    if (!tokenIdentity(token, &uid, &type)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (type != TokenImpersonation) {
      SetLastError(ERROR_NO_IMPERSONATION_TOKEN);
      return FALSE;
    }
  }
  const auto* asked = static_cast<const StandinSid*>(sid);
  if (isMember == nullptr || !sidValid(asked)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const DWORD kAdministrators[2] = {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
  static const DWORD kLocalService[1] = {SECURITY_LOCAL_SERVICE_RID};
  const StandinSid administrators = sidMake(5, 2, kAdministrators);
  const StandinSid localService = sidMake(5, 1, kLocalService);
  const StandinSid own = sidOfUser(uid);
  bool member = sidEqual(asked, &own);
  if (sidEqual(asked, &administrators)) member = uid == 0;
  if (sidEqual(asked, &localService)) member = uid != 0 && uid < firstOrdinaryUid();
  *isMember = member ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  passwd entry{};
  passwd* found = nullptr;
  char scratch[4096];
  std::string name;
  if (::getpwuid_r(::geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found != nullptr) {
    name = found->pw_name;
  } else {
    name = std::to_string(::geteuid());
  }
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), needed);
  *size = needed;
  return TRUE;
}
