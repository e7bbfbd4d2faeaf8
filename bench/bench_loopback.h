// A connected TCP pair over 127.0.0.1 made with the host's own calls, no-delay on both ends:
// the link the socket benchmarks run our code and their plain peers over.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench_loopback {

struct Link {
  int client = -1;
  int server = -1;
};

// The parenthesised names pass by the stand-in's socket().
inline Link hostLink() {
  Link link;
  const int listening = (::socket)(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listening, 1);
  socklen_t length = sizeof address;
  ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
  link.client = (::socket)(AF_INET, SOCK_STREAM, 0);
  ::connect(link.client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  link.server = ::accept(listening, nullptr, nullptr);
  ::close(listening);
  const int on = 1;
  ::setsockopt(link.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(link.server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return link;
}

}  // namespace bench_loopback
