#include "peer_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace trelvio::peers {

namespace {

int msUntil(Deadline deadline) {
  // Rounded up, so a wait never wakes just before its deadline and spins.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for `events` on fd until the deadline; 1 ready, 0 time-out, -1 error.
int pollUntil(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, msUntil(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    if (rc == 0) {
      if (Clock::now() >= deadline) return 0;
      continue;
    }
    return 1;
  }
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Socket::reset() {
  if (fd_ >= 0) {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
  }
}

void setNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Socket listenLoopback(uint16_t port, uint16_t* bound) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return s;
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd(), 16) != 0) {
    return Socket();
  }
  socklen_t len = sizeof addr;
  ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
  if (bound != nullptr) *bound = ntohs(addr.sin_port);
  return s;
}

Socket connectLoopback(uint16_t port, std::chrono::milliseconds wait) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return s;
  sockaddr_in addr = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS || pollUntil(s.fd(), POLLOUT, deadlineIn(wait)) != 1) return Socket();
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return Socket();
  }
  ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK);
  setNoDelay(s.fd());
  return s;
}

Socket acceptLink(int listener) {
  Socket s(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (s.valid()) {
    ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK);
    setNoDelay(s.fd());
  }
  return s;
}

bool sendPacketBytes(int fd, const uint8_t* data, size_t size, Deadline deadline) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (pollUntil(fd, POLLOUT, deadline) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

const char* readResultName(ReadResult result) {
  switch (result) {
    case ReadResult::Ok: return "ok";
    case ReadResult::Closed: return "closed";
    case ReadResult::Timeout: return "timeout";
    case ReadResult::Error: return "error";
    case ReadResult::TooLong: return "too-long";
  }
  return "?";
}

ReadResult readExact(int fd, uint8_t* data, size_t size, Deadline deadline, size_t* got) {
  size_t have = 0;
  ReadResult result = ReadResult::Ok;
  while (have < size) {
    const int ready = pollUntil(fd, POLLIN, deadline);
    if (ready == 0) {
      result = ReadResult::Timeout;
      break;
    }
    if (ready < 0) {
      result = ReadResult::Error;
      break;
    }
    const ssize_t n = ::recv(fd, data + have, size - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
    } else if (n == 0) {
      result = ReadResult::Closed;
      break;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      result = ReadResult::Error;
      break;
    }
  }
  if (got != nullptr) *got = have;
  return result;
}

ReadResult readPacket(int fd, Packet& packet, Deadline deadline, size_t maxBody, Bytes* partial) {
  uint8_t head[kHeadSize];
  size_t got = 0;
  ReadResult result = readExact(fd, head, kHeadSize, deadline, &got);
  if (result != ReadResult::Ok) {
    if (partial != nullptr) partial->assign(head, head + got);
    return result;
  }
  packet.head = decodeHead(head);
  if (packet.head.length > maxBody) {
    if (partial != nullptr) partial->assign(head, head + kHeadSize);
    return ReadResult::TooLong;
  }
  packet.body.assign(packet.head.length, 0);
  result = readExact(fd, packet.body.data(), packet.body.size(), deadline, &got);
  if (result != ReadResult::Ok && partial != nullptr) {
    partial->assign(head, head + kHeadSize);
    partial->insert(partial->end(), packet.body.begin(), packet.body.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return result;
}

bool waitReadable(int fd, std::chrono::milliseconds wait) { return pollUntil(fd, POLLIN, deadlineIn(wait)) == 1; }

}  // namespace trelvio::peers
