// WSAPoll over the host's poll: the sockets are host descriptors, so the array is copied
// into the host's form and the answers copied back.
#include <cerrno>
#include <climits>
#include <vector>

#include "windows.h"
#include "winsock2.h"

namespace {

// The request bits Winsock takes; any other bit in a request is refused.
constexpr short kAcceptedEvents = POLLRDNORM | POLLRDBAND | POLLIN | POLLWRNORM | POLLWRBAND | POLLOUT;

int failWith(int wsaError) {
  SetLastError(static_cast<DWORD>(wsaError));
  return SOCKET_ERROR;
}

}  // namespace

int WSAPoll(LPWSAPOLLFD fds, ULONG count, INT timeoutMs) {
  if (fds == nullptr || count == 0) return failWith(WSAEINVAL);
  std::vector<pollfd> host(count);
  for (ULONG i = 0; i < count; ++i) {
    if ((fds[i].events & ~kAcceptedEvents) != 0) return failWith(WSAEINVAL);
    // A value no descriptor can have is reported invalid, as a closed one is.
    host[i].fd = fds[i].fd > static_cast<UINT_PTR>(INT_MAX) ? INT_MAX : static_cast<int>(fds[i].fd);
    host[i].events = fds[i].events;
    host[i].revents = 0;
  }
  int ready = 0;
  do {
    ready = ::poll(host.data(), count, timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return failWith(errno == ENOMEM ? WSAENOBUFS : WSAEINVAL);
  for (ULONG i = 0; i < count; ++i) fds[i].revents = host[i].revents;
  return ready;
}
