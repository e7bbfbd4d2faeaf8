// A loopback round trip of a 24-byte head and a 4 KB body: VOS_Send/VOS_Recv against the
// host's send/recv on an identical pair of connected sockets.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "vos_socket.h"

namespace {

constexpr int kHead = 24;
constexpr int kBody = 4096;

struct Link {
  int client = -1;
  int server = -1;
};

// A TCP pair over 127.0.0.1 made with the host's calls, no-delay on both ends (the
// parenthesised name passes by the stand-in's socket()).
Link hostLink() {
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

template <typename Send, typename Recv>
bool roundTrip(const Link& link, char* buffer, Send sendFn, Recv recvFn) {
  // Request: head then body, one send each; the answer comes back the same way.
  for (int direction = 0; direction < 2; ++direction) {
    const int from = direction == 0 ? link.client : link.server;
    const int to = direction == 0 ? link.server : link.client;
    if (sendFn(from, buffer, kHead) != kHead || sendFn(from, buffer + kHead, kBody) != kBody) return false;
    int got = 0;
    while (got < kHead + kBody) {
      const int n = recvFn(to, buffer + got, kHead + kBody - got);
      if (n <= 0) return false;
      got += n;
    }
  }
  return true;
}

void BM_VosSendRecv(benchmark::State& state) {
  VOS_SocketLibInit();
  const Link link = hostLink();
  std::string buffer(kHead + kBody, 'b');
  for (auto _ : state) {
    if (!roundTrip(
            link, buffer.data(), [](int s, const char* p, int n) { return VOS_Send(s, p, n, 0); },
            [](int s, char* p, int n) { return VOS_Recv(s, p, n, 0); }))
      state.SkipWithError("round trip failed");
  }
  ::close(link.client);
  ::close(link.server);
  VOS_SocketLibCleanup();
}

void BM_RawSendRecv(benchmark::State& state) {
  const Link link = hostLink();
  std::string buffer(kHead + kBody, 'b');
  for (auto _ : state) {
    if (!roundTrip(
            link, buffer.data(),
            [](int s, const char* p, int n) { return static_cast<int>(::send(s, static_cast<const void*>(p), static_cast<size_t>(n), MSG_NOSIGNAL)); },
            [](int s, char* p, int n) { return static_cast<int>(::recv(s, static_cast<void*>(p), static_cast<size_t>(n), 0)); }))
      state.SkipWithError("round trip failed");
  }
  ::close(link.client);
  ::close(link.server);
}

BENCHMARK(BM_VosSendRecv);
BENCHMARK(BM_RawSendRecv);

}  // namespace

BENCHMARK_MAIN();
