// A raw loopback client for the stand-in tests, written on bare POSIX calls so that it
// checks the stand-ins without their own socket helpers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rawnet {

using Bytes = std::vector<uint8_t>;

inline int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A listener on an ephemeral loopback port.
inline int listenAny(uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

inline int acceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept(listener, nullptr, nullptr);
}

inline void be32(uint8_t* at, uint32_t v) {
  const uint32_t n = htonl(v);
  std::memcpy(at, &n, 4);
}
inline uint32_t be32(const uint8_t* at) {
  uint32_t n;
  std::memcpy(&n, at, 4);
  return ntohl(n);
}

inline Bytes packet(uint32_t src, uint32_t dest, uint32_t type, uint32_t module, uint32_t code, const Bytes& body = {}) {
  Bytes p(24 + body.size());
  const uint32_t words[6] = {src, dest, type, module, code, static_cast<uint32_t>(body.size())};
  for (int i = 0; i < 6; ++i) be32(p.data() + 4 * i, words[i]);
  if (!body.empty()) std::memcpy(p.data() + 24, body.data(), body.size());
  return p;
}

inline bool sendAll(int fd, const Bytes& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

struct ReadOutcome {
  Bytes bytes;
  bool ended = false;  // orderly end seen
  bool reset = false;  // ECONNRESET seen
};

// Reads until `want` bytes arrived, the link ended, or `ms` passed.
inline ReadOutcome readUpTo(int fd, size_t want, int ms) {
  ReadOutcome out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.bytes.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) != 1) break;
    uint8_t buf[4096];
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - out.bytes.size()), 0);
    if (n == 0) {
      out.ended = true;
      break;
    }
    if (n < 0) {
      out.reset = errno == ECONNRESET;
      break;
    }
    out.bytes.insert(out.bytes.end(), buf, buf + n);
  }
  return out;
}

// One whole packet (head and body), or what arrived of it.
inline ReadOutcome readPacket(int fd, int ms) {
  ReadOutcome head = readUpTo(fd, 24, ms);
  if (head.bytes.size() < 24) return head;
  ReadOutcome body = readUpTo(fd, be32(head.bytes.data() + 20), ms);
  head.bytes.insert(head.bytes.end(), body.bytes.begin(), body.bytes.end());
  head.ended = body.ended;
  head.reset = body.reset;
  return head;
}

}  // namespace rawnet
