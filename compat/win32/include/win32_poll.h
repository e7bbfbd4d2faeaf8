// Stand-in for Winsock's WSAPoll: readiness of any number of sockets, with no descriptor
// limit of an fd_set. The event bits are the host's poll bits (the POLLRDNORM, POLLHUP ...
// names Winsock uses too); callers only name them, never their values.
#pragma once

#include <poll.h>

#include "win32_types.h"

typedef struct pollfd_win32 {
  UINT_PTR fd;  // a SOCKET
  short events;
  short revents;
} WSAPOLLFD, *PWSAPOLLFD, *LPWSAPOLLFD;

// The count of sockets with events, 0 at the time limit (ms, -1 none), SOCKET_ERROR with
// the Winsock error in the last-error word. A signal during the wait is retried.
int WSAPoll(LPWSAPOLLFD fds, ULONG count, INT timeoutMs);
