#include "stream_io.h"

#include <sys/socket.h>
#include <unistd.h>

bool fuzzSocketPair(int ends[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
  const int bufferSize = static_cast<int>(kFuzzMaxStream) * 2;
  for (int i = 0; i < 2; ++i) {
    ::setsockopt(ends[i], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    ::setsockopt(ends[i], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  }
  return true;
}

bool fuzzFedStream(const uint8_t* data, size_t size, int ends[2]) {
  if (size > kFuzzMaxStream || !fuzzSocketPair(ends)) return false;
  fuzzSendAll(ends[0], data, size);
  ::shutdown(ends[0], SHUT_WR);
  return true;
}

bool fuzzSendAll(int socket, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool fuzzReceiveAll(int socket, uint8_t* data, size_t size) {
  size_t received = 0;
  while (received < size) {
    const ssize_t n = ::recv(socket, data + received, size - received, 0);
    if (n <= 0) return false;
    received += static_cast<size_t>(n);
  }
  return true;
}
