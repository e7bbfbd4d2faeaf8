#include "ui_socket_owner.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "ddm_log.h"

namespace {

static_assert(UISOCKET_OWNER_SID_SIZE == SECURITY_MAX_SID_SIZE, "room for any SID");

// Closes a Win32 handle when it leaves scope.
class HandleGuard {
 public:
  HandleGuard() = default;
  ~HandleGuard() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The user of a token, copied into `sid`.
bool tokenUser(HANDLE token, unsigned char* sid) {
  alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, static_cast<DWORD>(sizeof buffer), &length)) return false;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
  return CopySid(SECURITY_MAX_SID_SIZE, sid, user->User.Sid) != FALSE;
}

// True when the NT-authority SID {count: sub0, sub1} is the token's user or one of its groups
// (some systems count only the groups in a membership test).
bool isUserOrMember(HANDLE identification, const unsigned char* user, BYTE count, DWORD sub0, DWORD sub1,
                    bool* member) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&nt, count, sub0, sub1, 0, 0, 0, 0, 0, 0, &sid)) return false;
  BOOL answer = FALSE;
  const BOOL ok = CheckTokenMembership(identification, sid, &answer);
  const bool isUser = EqualSid(const_cast<unsigned char*>(user), sid) != FALSE;
  FreeSid(sid);
  *member = answer != FALSE || isUser;
  return ok != FALSE;
}

// A standard user may not open a service account's process or token. Only services run in
// session 0, so a process there whose token this user cannot read is taken for a service;
// one in a user's session stays unknown.
bool ownerInServicesSession(DWORD pid, SOCKET_OWNER_S* owner) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(pid, &session)) return false;
  if (session != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  SOCKET_OWNER_S found{};
  found.serviceSession = true;
  *owner = found;
  return true;
}

// The owner of process `pid`: its token's user and the accounts and groups it stands for.
bool ownerOfProcess(DWORD pid, SOCKET_OWNER_S* owner) {
  if (pid == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a socket no process holds
    return false;
  }
  HandleGuard process;
  *process.out() = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  HandleGuard token;
  if (process.get() == nullptr || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, token.out())) {
    return GetLastError() == ERROR_ACCESS_DENIED && ownerInServicesSession(pid, owner);
  }
  SOCKET_OWNER_S found{};
  if (!tokenUser(token.get(), found.sid)) return false;
  // Membership is asked of an identification token, never of the primary one.
  HandleGuard identification;
  if (!DuplicateTokenEx(token.get(), TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation,
                        identification.out())) {
    return false;
  }
  bool system = false, localService = false, networkService = false, admin = false;
  const HANDLE id = identification.get();
  if (!isUserOrMember(id, found.sid, 1, SECURITY_LOCAL_SYSTEM_RID, 0, &system) ||
      !isUserOrMember(id, found.sid, 1, SECURITY_LOCAL_SERVICE_RID, 0, &localService) ||
      !isUserOrMember(id, found.sid, 1, SECURITY_NETWORK_SERVICE_RID, 0, &networkService) ||
      !isUserOrMember(id, found.sid, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, &admin)) {
    return false;
  }
  found.systemAccount = system || localService || networkService;
  found.administrator = admin;
  *owner = found;
  return true;
}

// One of the system's TCP tables with owning processes; empty (and false) when unreadable.
bool readTcpTable(ULONG family, TCP_TABLE_CLASS tableClass, std::vector<unsigned char>* table) {
  for (int attempt = 0; attempt < 4; ++attempt) {  // the table may grow between the two calls
    DWORD size = static_cast<DWORD>(table->size());
    const DWORD result = GetExtendedTcpTable(table->empty() ? nullptr : table->data(), &size, FALSE, family,
                                             tableClass, 0);
    if (result == NO_ERROR) return true;
    if (result != ERROR_INSUFFICIENT_BUFFER) {
      SetLastError(result);
      return false;
    }
    table->assign(size + 1024, 0);
  }
  return false;
}

// An IPv4 address (network order) as an IPv6 table holds it on a dual-stack socket.
void mappedAddress(DWORD address, unsigned char out[16]) {
  std::memset(out, 0, 16);
  out[10] = 0xFF;
  out[11] = 0xFF;
  std::memcpy(out + 12, &address, 4);
}

bool isIpv6Any(const unsigned char address[16]) {
  static const unsigned char kAny[16] = {};
  return std::memcmp(address, kAny, 16) == 0;
}

// The owning process of the socket whose local end is `local` and remote end `remote`
// (IPv4, network order), whether it is an IPv4 socket or a dual-stack IPv6 one.
bool connectionOwnerPid(const sockaddr_in& local, const sockaddr_in& remote, DWORD* pid) {
  std::vector<unsigned char> buffer;
  if (readTcpTable(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, &buffer)) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      if (row.dwLocalAddr == local.sin_addr.s_addr && static_cast<uint16_t>(row.dwLocalPort) == local.sin_port &&
          row.dwRemoteAddr == remote.sin_addr.s_addr && static_cast<uint16_t>(row.dwRemotePort) == remote.sin_port &&
          row.dwState != MIB_TCP_STATE_TIME_WAIT) {
        *pid = row.dwOwningPid;
        return true;
      }
    }
  }
  buffer.clear();
  if (readTcpTable(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS, &buffer)) {
    unsigned char localMapped[16], remoteMapped[16];
    mappedAddress(local.sin_addr.s_addr, localMapped);
    mappedAddress(remote.sin_addr.s_addr, remoteMapped);
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
      if (std::memcmp(row.ucLocalAddr, localMapped, 16) == 0 &&
          static_cast<uint16_t>(row.dwLocalPort) == local.sin_port &&
          std::memcmp(row.ucRemoteAddr, remoteMapped, 16) == 0 &&
          static_cast<uint16_t>(row.dwRemotePort) == remote.sin_port && row.dwState != MIB_TCP_STATE_TIME_WAIT) {
        *pid = row.dwOwningPid;
        return true;
      }
    }
  }
  return false;
}

// Every process listening where a connection to 127.0.0.1:port may arrive.
std::vector<DWORD> listenerPids(uint16_t port) {
  std::vector<DWORD> pids;
  const uint16_t wirePort = htons(port);
  const DWORD loopback = htonl(INADDR_LOOPBACK);
  std::vector<unsigned char> buffer;
  if (readTcpTable(AF_INET, TCP_TABLE_OWNER_PID_LISTENER, &buffer)) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      if (static_cast<uint16_t>(row.dwLocalPort) == wirePort &&
          (row.dwLocalAddr == loopback || row.dwLocalAddr == htonl(INADDR_ANY))) {
        pids.push_back(row.dwOwningPid);
      }
    }
  }
  buffer.clear();
  if (readTcpTable(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER, &buffer)) {
    unsigned char loopbackMapped[16];
    mappedAddress(loopback, loopbackMapped);
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
      if (static_cast<uint16_t>(row.dwLocalPort) == wirePort &&
          (isIpv6Any(row.ucLocalAddr) || std::memcmp(row.ucLocalAddr, loopbackMapped, 16) == 0)) {
        pids.push_back(row.dwOwningPid);
      }
    }
  }
  return pids;
}

bool sameOwner(const SOCKET_OWNER_S& a, const SOCKET_OWNER_S& b) {
  if (a.serviceSession || b.serviceSession) return a.serviceSession && b.serviceSession;
  return EqualSid(const_cast<unsigned char*>(a.sid), const_cast<unsigned char*>(b.sid)) != FALSE;
}

}  // namespace

uint32_t Support_PeerOwner(VosSocket accepted, SOCKET_OWNER_S* owner) {
  if (owner == nullptr) return 1;
  sockaddr_in local{}, remote{};
  int localLength = static_cast<int>(sizeof local);
  int remoteLength = static_cast<int>(sizeof remote);
  if (VOS_Getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      VOS_Getpeername(accepted, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
      local.sin_family != AF_INET || remote.sin_family != AF_INET) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Socket owner][no IPv4 link on fd %d, error %d]",
                 static_cast<int>(accepted), VOS_GetSockErrNo());
    return 1;
  }
  // The peer's socket has our ends swapped.
  DWORD pid = 0;
  if (!connectionOwnerPid(remote, local, &pid)) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Socket owner][the peer of fd %d is not in the TCP table]",
                 static_cast<int>(accepted));
    return 1;
  }
  SOCKET_OWNER_S found{};
  if (!ownerOfProcess(pid, &found)) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR,
                 "[Socket owner][the user of the peer of fd %d is unknown: process %u, error %u]",
                 static_cast<int>(accepted), static_cast<unsigned>(pid), static_cast<unsigned>(GetLastError()));
    return 1;
  }
  *owner = found;
  return 0;
}

uint32_t Support_LocalListenerOwner(uint16_t port, SOCKET_OWNER_S* owner) {
  if (owner == nullptr) return 1;
  const std::vector<DWORD> pids = listenerPids(port);
  if (pids.empty()) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Socket owner][no listener on port %u]",
                 static_cast<unsigned>(port));
    return 1;
  }
  SOCKET_OWNER_S found{};
  for (size_t i = 0; i < pids.size(); ++i) {
    SOCKET_OWNER_S next{};
    if (!ownerOfProcess(pids[i], &next)) {
      DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR,
                   "[Socket owner][the user of the listener on port %u is unknown: process %u, error %u]",
                   static_cast<unsigned>(port), static_cast<unsigned>(pids[i]), static_cast<unsigned>(GetLastError()));
      return 1;
    }
    if (i != 0 && !sameOwner(found, next)) {
      DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Socket owner][listeners of different users on port %u]",
                   static_cast<unsigned>(port));
      return 1;
    }
    found = next;
  }
  *owner = found;
  return 0;
}

bool Support_OwnerIsOwnUser(const SOCKET_OWNER_S& owner) {
  HandleGuard token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
  unsigned char own[SECURITY_MAX_SID_SIZE] = {};
  if (!tokenUser(token.get(), own)) return false;
  return IsValidSid(const_cast<unsigned char*>(owner.sid)) &&
         EqualSid(own, const_cast<unsigned char*>(owner.sid)) != FALSE;
}

bool Support_OwnerMayRunService(const SOCKET_OWNER_S& owner) {
  return owner.systemAccount || owner.administrator || owner.serviceSession || Support_OwnerIsOwnUser(owner);
}

bool Support_PluginPeerAllowed(VosSocket accepted) {
  SOCKET_OWNER_S owner{};
  return Support_PeerOwner(accepted, &owner) == 0 && Support_OwnerIsOwnUser(owner);
}

bool Support_ServiceListenerAllowed(uint16_t port) {
  SOCKET_OWNER_S owner{};
  return Support_LocalListenerOwner(port, &owner) == 0 && Support_OwnerMayRunService(owner);
}
