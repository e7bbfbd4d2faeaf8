// Which user is at the other end of a local TCP link, and whether the client trusts it.
//
// The owner comes from the system's TCP table (the owning process of the socket) and that
// process's token. A lookup that cannot be answered fails; every policy below then refuses.
#pragma once

#include <cstdint>

#include "vos_socket.h"

// Room for any SID (8 header bytes and up to 15 sub-authorities).
constexpr uint32_t UISOCKET_OWNER_SID_SIZE = 68;

struct SOCKET_OWNER_S {
  unsigned char sid[UISOCKET_OWNER_SID_SIZE];  // the owning process's user
  bool systemAccount;  // LocalSystem, LocalService or NetworkService (the host: root or a system uid)
  bool administrator;  // a member of the Administrators group
  // The process runs in the services' session and its token is not readable by this user
  // (a standard user may not open a service account's token): its user is unknown (sid
  // all zero) and it counts as a service.
  bool serviceSession;
};

// The user of the process holding the other end of an accepted loopback connection; 0, or 1
// with a log line (the owner untouched).
uint32_t Support_PeerOwner(VosSocket accepted, SOCKET_OWNER_S* owner);
// The user of the process listening on loopback `port` (a listener on any address counts). 0,
// or 1 with a log line: no listener, or listeners of different users share the port.
uint32_t Support_LocalListenerOwner(uint16_t port, SOCKET_OWNER_S* owner);

// True when the owner is the user this process runs as.
bool Support_OwnerIsOwnUser(const SOCKET_OWNER_S& owner);
// True for the client's own user, a system account or an administrator: who may run the service.
bool Support_OwnerMayRunService(const SOCKET_OWNER_S& owner);

// The plugin link is accepted only from the client's own user.
bool Support_PluginPeerAllowed(VosSocket accepted);
// The port request (followed by passwords) goes only to a listener Support_OwnerMayRunService allows.
bool Support_ServiceListenerAllowed(uint16_t port);
