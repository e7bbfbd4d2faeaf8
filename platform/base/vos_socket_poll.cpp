#include "vos_socket_poll.h"

#include <vector>

int VOS_PollRead(const VosSocket* sockets, uint32_t count, uint8_t* ready, int milliseconds) {
  if (sockets == nullptr || ready == nullptr || count == 0) {
    WSASetLastError(WSAEINVAL);
    return -1;
  }
  std::vector<WSAPOLLFD> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].fd = static_cast<SOCKET>(sockets[i]);
    entries[i].events = POLLRDNORM;
    entries[i].revents = 0;
  }
  int result = 0;
  do {
    result = WSAPoll(entries.data(), count, milliseconds < 0 ? -1 : milliseconds);
  } while (result == SOCKET_ERROR && WSAGetLastError() == WSAEINTR);
  if (result == SOCKET_ERROR) return -1;
  int readyCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // An end (HUP), a reset (ERR) or a socket closed meanwhile (NVAL) is for the read to find.
    ready[i] = entries[i].revents != 0 ? 1 : 0;
    readyCount += ready[i];
  }
  return readyCount;
}
