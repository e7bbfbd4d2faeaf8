// A loopback round trip of a 24-byte head and a 4 KB body: VOS_Send/VOS_Recv against the
// host's send/recv on an identical pair of connected sockets. Before timing, each side's
// first round trip is checked to bring back the bytes it sent.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench_checks.h"
#include "bench_loopback.h"
#include "bench_ratio.h"
#include "vos_socket.h"

namespace {

constexpr int kHead = 24;
constexpr int kBody = 4096;

using bench_loopback::Link;
using bench_loopback::hostLink;

// Request: head then body from `sent`, one send each; the answer, received into
// `received`, goes back from there the same way and lands in `received` again.
template <typename Send, typename Recv>
bool roundTrip(const Link& link, const char* sent, char* received, Send sendFn, Recv recvFn) {
  for (int direction = 0; direction < 2; ++direction) {
    const int from = direction == 0 ? link.client : link.server;
    const int to = direction == 0 ? link.server : link.client;
    const char* out = direction == 0 ? sent : received;
    if (sendFn(from, out, kHead) != kHead || sendFn(from, out + kHead, kBody) != kBody) return false;
    int got = 0;
    while (got < kHead + kBody) {
      const int n = recvFn(to, received + got, kHead + kBody - got);
      if (n <= 0) return false;
      got += n;
    }
  }
  return true;
}

// A packet whose every byte tells its place, so a lost or shifted byte shows.
std::string packet() {
  std::string bytes(kHead + kBody, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Times round trips after one checked round trip.
template <typename Send, typename Recv>
void timeRoundTrips(benchmark::State& state, const char* side, const Link& link, Send sendFn, Recv recvFn) {
  const std::string sent = packet();
  std::string received(sent.size(), '\0');
  if (!roundTrip(link, sent.data(), received.data(), sendFn, recvFn)) {
    state.SkipWithError("round trip failed");
    return;
  }
  if (!trelvio::bench::expectSame(state, side, received, sent)) return;
  for (auto _ : state) {
    if (!roundTrip(link, sent.data(), received.data(), sendFn, recvFn)) state.SkipWithError("round trip failed");
  }
}

void vos_round_trip(benchmark::State& state) {
  VOS_SocketLibInit();
  const Link link = hostLink();
  timeRoundTrips(
      state, "ours", link, [](int s, const char* p, int n) { return VOS_Send(s, p, n, 0); },
      [](int s, char* p, int n) { return VOS_Recv(s, p, n, 0); });
  ::close(link.client);
  ::close(link.server);
  VOS_SocketLibCleanup();
}

void peer_round_trip(benchmark::State& state) {
  const Link link = hostLink();
  timeRoundTrips(
      state, "send/recv", link,
      [](int s, const char* p, int n) { return static_cast<int>(::send(s, static_cast<const void*>(p), static_cast<size_t>(n), MSG_NOSIGNAL)); },
      [](int s, char* p, int n) { return static_cast<int>(::recv(s, static_cast<void*>(p), static_cast<size_t>(n), 0)); });
  ::close(link.client);
  ::close(link.server);
}

BENCHMARK(vos_round_trip)->Name("vos/round_trip_4k");
BENCHMARK(peer_round_trip)->Name("peer/round_trip_4k");

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.2); }
