// A loopback round trip of a 24-byte head and a 4 KB body: VOS_Send/VOS_Recv against the
// host's send/recv on an identical pair of connected sockets.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench_loopback.h"
#include "vos_socket.h"

namespace {

constexpr int kHead = 24;
constexpr int kBody = 4096;

using bench_loopback::Link;
using bench_loopback::hostLink;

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
