// Stand-in for <ws2tcpip.h> on the Linux host: the address helpers (inet_pton, inet_ntop,
// getaddrinfo, sockaddr_in6) keep the C library's names and types.
#pragma once

#include <netdb.h>

#include "winsock2.h"

typedef struct sockaddr_in6 SOCKADDR_IN6;
typedef struct addrinfo ADDRINFOA;
typedef struct addrinfo* PADDRINFOA;
