// Waiting until sockets can be read, for any socket numbers: unlike an fd_set, the
// wait has no limit on the socket's value.
#pragma once

#include <cstdint>

#include "vos_socket.h"

// Waits until at least one of `sockets` has input, an end or an error (each counts as ready
// to read: the read tells which), at most `milliseconds` (-1: no limit). Sets ready[i] to 1
// for each such socket and 0 for the others. The count of ready sockets, 0 at the limit, -1
// on failure (VOS_GetSockErrNo tells why). A signal during the wait does not end it.
int VOS_PollRead(const VosSocket* sockets, uint32_t count, uint8_t* ready, int milliseconds);
