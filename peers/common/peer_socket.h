// Loopback TCP for the stand-ins on plain POSIX sockets: one send per packet, no SIGPIPE,
// TCP_NODELAY on every link, and a deadline on every blocking read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "peer_packet.h"

namespace trelvio::peers {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline deadlineIn(std::chrono::milliseconds wait) { return Clock::now() + wait; }

// An owned descriptor, closed once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();
  // Closes with an RST instead of an orderly end (SO_LINGER 0).
  void reset();

 private:
  int fd_ = -1;
};

// A listener on 127.0.0.1 at `port` (0: the system picks one); the bound port in `bound`.
Socket listenLoopback(uint16_t port, uint16_t* bound);

// A link to 127.0.0.1 at `port`, or an invalid socket when nothing answered in time.
Socket connectLoopback(uint16_t port, std::chrono::milliseconds wait);

// Accepts one waiting connection of a listener (non-blocking check); invalid when none.
Socket acceptLink(int listener);

// TCP_NODELAY, so a packet leaves at once.
void setNoDelay(int fd);

// Sends `size` bytes with one send; should the system take only part of them, the rest
// follows before the deadline. False when the link failed or the deadline passed.
bool sendPacketBytes(int fd, const uint8_t* data, size_t size, Deadline deadline);
inline bool sendPacketBytes(int fd, const Bytes& bytes, Deadline deadline) {
  return sendPacketBytes(fd, bytes.data(), bytes.size(), deadline);
}

enum class ReadResult { Ok, Closed, Timeout, Error, TooLong };
const char* readResultName(ReadResult result);

// Reads exactly `size` bytes; `got` tells how many arrived when it failed.
ReadResult readExact(int fd, uint8_t* data, size_t size, Deadline deadline, size_t* got = nullptr);

// Reads one whole packet; a body announced above `maxBody` is refused before any read of it.
// On failure `partial` holds the bytes that did arrive.
ReadResult readPacket(int fd, Packet& packet, Deadline deadline, size_t maxBody, Bytes* partial = nullptr);

// True when the descriptor has input (or an end) waiting within `wait`.
bool waitReadable(int fd, std::chrono::milliseconds wait);

}  // namespace trelvio::peers
