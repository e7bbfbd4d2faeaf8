// Stand-in for <winsock2.h> on the Linux host: Windows Sockets 2 over the host's sockets.
//
// The C library's names (send, recv, select, socket, fd_set, sockaddr ...) are kept; where
// Winsock's argument types differ (a pointer-sized SOCKET, int lengths, char buffers) the
// stand-in adds an overload of the same name that answers as Winsock does:
//   - errors are Winsock numbers in the thread's last-error word (WSAGetLastError);
//   - a send never raises SIGPIPE;
//   - SO_RCVTIMEO and SO_SNDTIMEO take and give Winsock's 4-byte millisecond value, and a
//     receive or send that times out fails with WSAETIMEDOUT;
//   - every link to a loopback address sets TCP_NODELAY;
//   - descriptors 0 to 2 are never handed out as sockets (WSAStartup keeps them taken);
//   - select ignores its first argument, as Winsock does, and refuses three empty sets;
//   - an accepted socket inherits the listening socket's non-blocking mode.
// socket() itself has the C library's argument types, so it is routed to the stand-in by
// a function-like macro. What the host cannot do, see docs/design.md.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "win32_types.h"
#include "win32_poll.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct in_addr IN_ADDR;
typedef struct hostent HOSTENT;
typedef struct hostent* LPHOSTENT;
typedef struct timeval TIMEVAL;
// Winsock leaves select's time limit untouched; the stand-in's select takes it const so
// that it is told apart from the C library's, and PTIMEVAL names that pointer type.
typedef const struct timeval* PTIMEVAL;

// Winsock's option that keeps a bound port to its one socket. The host's nearest meaning
// is SO_REUSEADDR: the host never lets a second socket bind a port a socket listens on,
// and SO_REUSEADDR only lets a new listener take a port that closed links still hold.
#define SO_EXCLUSIVEADDRUSE SO_REUSEADDR

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Winsock's ioctlsocket commands (their Windows values).
#define FIONBIO (static_cast<long>(static_cast<int32_t>(0x8004667Eu)))
#define FIONREAD (static_cast<long>(0x4004667F))

#ifndef MAKEWORD
#define MAKEWORD(low, high) (static_cast<WORD>((static_cast<BYTE>(low)) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8)))
#endif
#ifndef LOBYTE
#define LOBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w)) & 0xFF))
#endif
#ifndef HIBYTE
#define HIBYTE(w) (static_cast<BYTE>(((static_cast<DWORD_PTR>(w)) >> 8) & 0xFF))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Winsock error numbers the stand-in answers.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSASYSCALLFAILURE 10107
#define WSAHOST_NOT_FOUND 11001

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// Winsock's socket() under a name of its own: the C library's socket() takes the same
// arguments, and a macro over that name would break every later header that declares or
// calls it (Qt's socket notifier among them). Host code calls win32_socket by name.
SOCKET win32_socket(int family, int type, int protocol);

SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength);
int bind(SOCKET s, const struct sockaddr* address, int addressLength);
int closesocket(SOCKET s);
int connect(SOCKET s, const struct sockaddr* address, int addressLength);
int ioctlsocket(SOCKET s, long command, u_long* argument);
int getpeername(SOCKET s, struct sockaddr* address, int* addressLength);
int getsockname(SOCKET s, struct sockaddr* address, int* addressLength);
int getsockopt(SOCKET s, int level, int option, char* value, int* valueLength);
int setsockopt(SOCKET s, int level, int option, const char* value, int valueLength);
int listen(SOCKET s, int backlog);
int recv(SOCKET s, char* buffer, int length, int flags);
int recvfrom(SOCKET s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const struct sockaddr* to, int toLength);
int shutdown(SOCKET s, int how);
int select(int ignored, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, PTIMEVAL limit);
int gethostname(char* name, int length);
