// The stand-in's Windows Sockets over the host's sockets (see winsock2.h for the rules).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
// The host's ioctl numbers, taken before winsock2.h replaces the names with Winsock's.
constexpr unsigned long kHostFionread = FIONREAD;
}  // namespace
#undef FIONBIO
#undef FIONREAD

#include "win32_errors.h"
#include "win32_socket_testing.h"
#include "winsock2.h"

#undef socket

namespace {

// Calls of WSAStartup not yet matched by WSACleanup; win32_socket refuses to create sockets while
// it is zero.
std::atomic<int> g_startups{0};
// Zero means no override, and WSAStartup then negotiates the version itself.
std::atomic<WORD> g_grantOverride{0};

// Linux gives EWOULDBLOCK the same number as EAGAIN, so it can have no case of its own. Errors
// without a case become WSASYSCALLFAILURE.
int wsaErrorFromErrno(int error) {
  switch (error) {
    case EINTR: return WSAEINTR;
    // A socket is a plain descriptor here, so a closed one, or the -1 that toFd gives for an
    // impossible value, is reported as not being a socket.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // Winsock's answer to a connect under way
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ENAMETOOLONG: return WSAEFAULT;  // Winsock's answer to a buffer too small
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
  }
}

// Winsock errors go into the same slot as SetLastError, where WSAGetLastError finds them.
// Functions that return a SOCKET ignore this result and return INVALID_SOCKET themselves.
int failWith(int wsaError) {
  SetLastError(static_cast<DWORD>(wsaError));
  return SOCKET_ERROR;
}

// Call this directly after the failed host call, before anything else can overwrite errno.
int failFromErrno() { return failWith(wsaErrorFromErrno(errno)); }

// The host descriptor of a socket; -1 for values no descriptor can have.
int toFd(SOCKET s) { return s > static_cast<SOCKET>(INT_MAX) ? -1 : static_cast<int>(s); }

bool isNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// A receive or send that ran into its time-out fails as Winsock's does.
int failTransfer(int fd) {
  // The host reports EAGAIN both for an expired time-out and for a non-blocking socket that is not
  // ready. Only the descriptor's mode tells them apart: a blocking one must have timed out.
  if ((errno == EAGAIN || errno == EWOULDBLOCK) && !isNonBlocking(fd)) return failWith(WSAETIMEDOUT);
  return failFromErrno();
}

// Keeps 0, 1 and 2 taken, so the host never hands them out as sockets.
void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // open returns the lowest free descriptor, so going upwards from 0 it normally lands on fd
    // itself. The dup2 below covers the case where another thread changed that in between.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// Moves a new socket above the standard descriptors should one of them have been closed
// since WSAStartup.
int liftAboveStandardDescriptors(int fd) {
  if (fd > 2) return fd;
  // The duplicate gets the lowest free number from 3 up and shares the socket's state,
  // non-blocking mode included. The old number must be closed before the reservation below can
  // fill it. If duplicating fails, the -1 reaches the callers, which report WSAEMFILE.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  reserveStandardDescriptors();
  return moved;
}

// The length is checked for each family before its fields are read, so a short address counts as
// not loopback.
bool isLoopback(const struct sockaddr* address, socklen_t length) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

// A head and a body sent apart would otherwise wait for the delayed acknowledgement.
void setNoDelay(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  // Sockets that are not streams have no such option and are left alone. A failure here costs only
  // speed, so it is not reported.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return;
  const int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool isTimeoutOption(int level, int option) {
  return level == SOL_SOCKET && (option == SO_RCVTIMEO || option == SO_SNDTIMEO);
}

// The highest descriptor in a set, plus one.
int setExtent(const fd_set* set) {
  if (set == nullptr) return 0;
  // Searching from the top makes the first hit the highest descriptor; an empty set gives 0, like
  // a null one.
  for (int fd = FD_SETSIZE - 1; fd >= 0; --fd)
    if (FD_ISSET(fd, set)) return fd + 1;
  return 0;
}

}  // namespace

void win32SocketTestingGrantVersion(WORD version) { g_grantOverride.store(version); }

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  // Errors are returned directly here and not stored as the last error, since WSAGetLastError is
  // not meant to be used before a successful startup.
  if (data == nullptr) return WSAEFAULT;
  if (LOBYTE(versionRequested) < 1) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof *data);
  WORD granted = versionRequested;
  // The low byte is the major version. A request for 1.1 or 2.2 is granted as asked, while 2.3 or
  // 3.0 is lowered to 2.2.
  if (LOBYTE(versionRequested) > 2 || (LOBYTE(versionRequested) == 2 && HIBYTE(versionRequested) > 2))
    granted = MAKEWORD(2, 2);
  const WORD override = g_grantOverride.load();
  if (override != 0) granted = override;
  data->wVersion = granted;
  data->wHighVersion = MAKEWORD(2, 2);
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  std::strncpy(data->szDescription, "Trelvio host sockets", WSADESCRIPTION_LEN);
  std::strncpy(data->szSystemStatus, "Running", WSASYS_STATUS_LEN);
  // This comes before the startup is counted, so the standard descriptors are taken care of before
  // win32_socket lets this caller create a socket.
  reserveStandardDescriptors();
  g_startups.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int count = g_startups.load();
  // A failed exchange reloads count, so the loop tries again with the current value. Concurrent
  // cleanups therefore cannot push the counter below zero.
  while (count > 0) {
    if (g_startups.compare_exchange_weak(count, count - 1)) return 0;
  }
  return failWith(WSANOTINITIALISED);
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET win32_socket(int family, int type, int protocol) {
  if (g_startups.load() == 0) {
    failWith(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  // Close-on-exec keeps the socket from leaking into programs this process starts.
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    failFromErrno();
    return INVALID_SOCKET;
  }
  fd = liftAboveStandardDescriptors(fd);
  if (fd < 0) {
    failWith(WSAEMFILE);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength) {
  const int fd = toFd(s);
  if (address != nullptr && (addressLength == nullptr || *addressLength < 0)) {
    failWith(WSAEFAULT);
    return INVALID_SOCKET;
  }
  socklen_t length = addressLength != nullptr ? static_cast<socklen_t>(*addressLength) : 0;
  int flags = SOCK_CLOEXEC;
  // Linux does not pass the listener's non-blocking mode on to accepted sockets, but Winsock does,
  // so it is copied by hand.
  if (fd >= 0 && isNonBlocking(fd)) flags |= SOCK_NONBLOCK;
  // The peer address goes into local storage first. It is needed for the loopback test even when
  // the caller wants no address, and its full length must be known before copying.
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  int accepted = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, flags);
  if (accepted < 0) {
    failFromErrno();
    return INVALID_SOCKET;
  }
  accepted = liftAboveStandardDescriptors(accepted);
  if (accepted < 0) {
    failWith(WSAEMFILE);
    return INVALID_SOCKET;
  }
  if (isLoopback(reinterpret_cast<sockaddr*>(&peer), peerLength)) setNoDelay(accepted);
  if (address != nullptr) {
    // Winsock refuses a buffer too small for the address instead of cutting it.
    if (length < peerLength) {
      // The connection has already been taken from the queue and the caller gets no handle to it,
      // so it has to be closed here.
      close(accepted);
      failWith(WSAEFAULT);
      return INVALID_SOCKET;
    }
    std::memcpy(address, &peer, peerLength);
    *addressLength = static_cast<int>(peerLength);
  }
  return static_cast<SOCKET>(accepted);
}

int bind(SOCKET s, const struct sockaddr* address, int addressLength) {
  if (address == nullptr || addressLength < 0) return failWith(WSAEFAULT);
  if (::bind(toFd(s), address, static_cast<socklen_t>(addressLength)) != 0) return failFromErrno();
  return 0;
}

int closesocket(SOCKET s) {
  const int fd = toFd(s);
  // An impossible value became -1 and passes this test; close then fails with EBADF, which gives
  // the same error.
  if (fd >= 0 && fd <= 2) return failWith(WSAENOTSOCK);  // never a socket of ours
  if (close(fd) != 0) return failFromErrno();
  return 0;
}

int connect(SOCKET s, const struct sockaddr* address, int addressLength) {
  if (address == nullptr || addressLength < 0) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  // The option is set before connecting so that it already holds for the first bytes sent.
  if (isLoopback(address, static_cast<socklen_t>(addressLength))) setNoDelay(fd);
  // On a non-blocking socket a connect that has merely begun also arrives here, and the caller
  // sees WSAEWOULDBLOCK.
  if (::connect(fd, address, static_cast<socklen_t>(addressLength)) != 0) return failFromErrno();
  return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
  const int fd = toFd(s);
  if (argument == nullptr) return failWith(WSAEFAULT);
  if (command == FIONBIO) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return failFromErrno();
    // Only the non-blocking bit changes; the other status flags are read first and written back as
    // they were.
    const int wanted = *argument != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(fd, F_SETFL, wanted) != 0) return failFromErrno();
    return 0;
  }
  if (command == FIONREAD) {
    int pending = 0;
    // FIONREAD now names Winsock's command, so the host's number saved at the top of the file is
    // used for the real call.
    if (ioctl(fd, kHostFionread, &pending) != 0) return failFromErrno();
    *argument = static_cast<u_long>(pending);
    return 0;
  }
  return failWith(WSAEINVAL);
}

int getpeername(SOCKET s, struct sockaddr* address, int* addressLength) {
  if (address == nullptr || addressLength == nullptr || *addressLength < 0) return failWith(WSAEFAULT);
  socklen_t length = static_cast<socklen_t>(*addressLength);
  if (::getpeername(toFd(s), address, &length) != 0) return failFromErrno();
  *addressLength = static_cast<int>(length);
  return 0;
}

int getsockname(SOCKET s, struct sockaddr* address, int* addressLength) {
  if (address == nullptr || addressLength == nullptr || *addressLength < 0) return failWith(WSAEFAULT);
  socklen_t length = static_cast<socklen_t>(*addressLength);
  if (::getsockname(toFd(s), address, &length) != 0) return failFromErrno();
  *addressLength = static_cast<int>(length);
  return 0;
}

int getsockopt(SOCKET s, int level, int option, char* value, int* valueLength) {
  if (value == nullptr || valueLength == nullptr || *valueLength < 0) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  // Winsock gives these limits as a 32-bit count of milliseconds, the host as a timeval, so they
  // are converted instead of passed through.
  if (isTimeoutOption(level, option)) {
    if (*valueLength < 4) return failWith(WSAEFAULT);
    timeval limit{};
    socklen_t length = sizeof limit;
    if (::getsockopt(fd, level, option, &limit, &length) != 0) return failFromErrno();
    // A limit of 1 second and 500000 microseconds is reported as 1500; parts of a millisecond are
    // dropped.
    const DWORD milliseconds = static_cast<DWORD>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
    std::memcpy(value, &milliseconds, 4);
    *valueLength = 4;
    return 0;
  }
  socklen_t length = static_cast<socklen_t>(*valueLength);
  if (::getsockopt(fd, level, option, static_cast<void*>(value), &length) != 0) return failFromErrno();
  // The value of SO_ERROR is itself a host errno, so it needs translating as well: a refused
  // connect must read WSAECONNREFUSED. Zero is kept apart because the translation would turn it
  // into WSASYSCALLFAILURE.
  if (level == SOL_SOCKET && option == SO_ERROR && length >= sizeof(int)) {
    int error = 0;
    std::memcpy(&error, value, sizeof error);
    if (error != 0) error = wsaErrorFromErrno(error);
    std::memcpy(value, &error, sizeof error);
  }
  *valueLength = static_cast<int>(length);
  return 0;
}

int setsockopt(SOCKET s, int level, int option, const char* value, int valueLength) {
  if (value == nullptr || valueLength < 0) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  if (isTimeoutOption(level, option)) {
    if (valueLength < 4) return failWith(WSAEFAULT);
    DWORD milliseconds = 0;
    // The option arrives as a char pointer that need not be aligned for a DWORD, hence the copy.
    std::memcpy(&milliseconds, value, 4);
    timeval limit{};
    // 2500 milliseconds become 2 seconds and 500000 microseconds. Zero stays zero, which means no
    // time limit on both systems.
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    if (::setsockopt(fd, level, option, &limit, sizeof limit) != 0) return failFromErrno();
    return 0;
  }
  if (::setsockopt(fd, level, option, static_cast<const void*>(value), static_cast<socklen_t>(valueLength)) != 0) return failFromErrno();
  return 0;
}

int listen(SOCKET s, int backlog) {
  if (::listen(toFd(s), backlog) != 0) return failFromErrno();
  return 0;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  // A null buffer is accepted only together with a length of zero.
  if (length < 0 || (buffer == nullptr && length > 0)) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  const ssize_t n = ::recv(fd, static_cast<void*>(buffer), static_cast<size_t>(length), flags);
  if (n < 0) return failTransfer(fd);
  // The count cannot exceed length, so it fits an int. On a stream, zero for a nonempty buffer
  // means the peer has finished sending.
  return static_cast<int>(n);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength) {
  if (length < 0 || (buffer == nullptr && length > 0)) return failWith(WSAEFAULT);
  if (from != nullptr && (fromLength == nullptr || *fromLength < 0)) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  socklen_t addressLength = from != nullptr ? static_cast<socklen_t>(*fromLength) : 0;
  // Without a from address the host gets a null length too, and the caller's fromLength is not
  // touched.
  const ssize_t n = ::recvfrom(fd, static_cast<void*>(buffer), static_cast<size_t>(length), flags, from, from != nullptr ? &addressLength : nullptr);
  if (n < 0) return failTransfer(fd);
  if (from != nullptr) *fromLength = static_cast<int>(addressLength);
  return static_cast<int>(n);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (length < 0 || (buffer == nullptr && length > 0)) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
  // ends the process by default. With it the call fails with EPIPE, reported as WSAECONNRESET.
  const ssize_t n = ::send(fd, static_cast<const void*>(buffer), static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  if (n < 0) return failTransfer(fd);
  return static_cast<int>(n);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const struct sockaddr* to, int toLength) {
  if (length < 0 || (buffer == nullptr && length > 0) || toLength < 0) return failWith(WSAEFAULT);
  const int fd = toFd(s);
  // A null address is passed on as it is, which suits a connected socket. SIGPIPE is held back as
  // in send.
  const ssize_t n = ::sendto(fd, static_cast<const void*>(buffer), static_cast<size_t>(length), flags | MSG_NOSIGNAL, to,
                             static_cast<socklen_t>(toLength));
  if (n < 0) return failTransfer(fd);
  return static_cast<int>(n);
}

int shutdown(SOCKET s, int how) {
  // The values 0, 1 and 2 for receive, send and both are the same on both systems, so no
  // translation is needed.
  if (::shutdown(toFd(s), how) != 0) return failFromErrno();
  return 0;
}

// Winsock ignores the first argument and callers may pass anything, so the range the host needs is
// worked out from the sets.
int select(int, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, PTIMEVAL limit) {
  if (readSet == nullptr && writeSet == nullptr && errorSet == nullptr) return failWith(WSAEINVAL);
  int extent = setExtent(readSet);
  if (setExtent(writeSet) > extent) extent = setExtent(writeSet);
  if (setExtent(errorSet) > extent) extent = setExtent(errorSet);
  // Sets that are all empty are refused, as Winsock does, so this call cannot serve as a plain
  // sleep.
  if (extent == 0) return failWith(WSAEINVAL);
  timeval copy{};
  timeval* wait = nullptr;
  if (limit != nullptr) {
    if (limit->tv_sec < 0 || limit->tv_usec < 0) return failWith(WSAEINVAL);
    // Linux writes the remaining time back into the timeval it is given. The copy keeps the
    // caller's limit unchanged for the next call; a null limit waits without end.
    copy = *limit;
    wait = &copy;
  }
  // The host rewrites the sets in place, leaving only the descriptors that are ready.
  const int ready = ::select(extent, readSet, writeSet, errorSet, wait);
  if (ready < 0) return failFromErrno();
  return ready;
}

int gethostname(char* name, int length) {
  if (name == nullptr || length <= 0) return failWith(WSAEFAULT);
  if (::gethostname(name, static_cast<size_t>(length)) != 0) return failFromErrno();
  // A host may cut a long name without terminating it and still report success, so a missing
  // terminator is treated as a buffer that is too small.
  if (std::memchr(name, '\0', static_cast<size_t>(length)) == nullptr) return failWith(WSAEFAULT);
  return 0;
}
