// Socket wrappers over real loopback sockets; runs on both legs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "vos_socket.h"

namespace {

// Every socket a test opens goes through track(), so TearDown can close it even when an ASSERT
// leaves the test early. A test that closes a tracked socket itself must also take it out of
// open_, or the same handle value is closed twice.
class SocketTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite, since no socket can be made until the library is
  // up. The matching cleanup runs after the last TearDown has closed its sockets.
  static void SetUpTestSuite() { ASSERT_EQ(VOS_SocketLibInit(), 0); }
  static void TearDownTestSuite() { VOS_SocketLibCleanup(); }

  void TearDown() override {
    for (VosSocket s : open_) VOS_CloseSocket(s);
  }

  // Passes the handle through unchanged so that it can wrap the creating call. An invalid handle
  // is not recorded, which keeps it out of TearDown's close loop.
  VosSocket track(VosSocket s) {
    if (s != VOS_INVALID_SOCKET) open_.push_back(s);
    return s;
  }

  // Takes the port in host order and stores it in network order. Port 0 asks the system to pick a
  // free one at bind time.
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // A listening socket on 127.0.0.1 with a port of the system's choosing.
  VosSocket listener(uint16_t* port) {
    VosSocket s = track(VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_NE(s, VOS_INVALID_SOCKET);
    sockaddr_in address = loopback(0);
    EXPECT_EQ(VOS_Bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(VOS_Listen(s, 8), 0);
    // The length goes in as the capacity of the address and comes back as the size used, so it
    // must be set before the call.
    int length = sizeof address;
    // Overwrites address, which was bound with port 0, with the port the system assigned. It is in
    // network order, hence the ntohs below.
    EXPECT_EQ(VOS_Getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    *port = ntohs(address.sin_port);
    return s;
  }

  VosSocket connectTo(uint16_t port) {
    VosSocket s = track(VOS_Socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopback(port);
    // A failed connect is recorded with its error number, but the handle is still returned, so the
    // caller carries on.
    EXPECT_EQ(VOS_Connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << VOS_GetSockErrNo();
    return s;
  }

  // A connected pair: the client end and the accepted end.
  void pair(VosSocket* client, VosSocket* server) {
    uint16_t port = 0;
    // One thread can play both ends because the system completes the handshake into the listen
    // backlog. Connect therefore returns before Accept is called.
    VosSocket listening = listener(&port);
    *client = connectTo(port);
    sockaddr_in peer;
    int length = sizeof peer;
    *server = track(VOS_Accept(listening, reinterpret_cast<sockaddr*>(&peer), &length));
    // ASSERT needs a function returning void, so the two handles go back through pointers. On
    // failure it leaves this helper only, not the calling test.
    ASSERT_NE(*server, VOS_INVALID_SOCKET) << VOS_GetSockErrNo();
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  }

  // TCP is a byte stream, so one receive may return only part of what was sent. The loop goes on
  // until count bytes are in, and a close or an error ends it with a shorter string that then
  // fails the caller's comparison.
  static std::string receiveExactly(VosSocket s, size_t count) {
    std::string data(count, '\0');
    size_t got = 0;
    while (got < count) {
      // Asks only for the bytes still missing, so data that belongs to the next read stays in the
      // socket.
      const int n = VOS_Recv(s, &data[got], static_cast<int>(count - got), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
  }

  std::vector<VosSocket> open_;
};

TEST_F(SocketTest, HeadAndBodyArriveAndAClosedPeerGivesZero) {
  VosSocket client, server;
  pair(&client, &server);
  EXPECT_NE(client, 0);
  EXPECT_NE(server, 0);
  std::string head(24, '\0');
  // The values run from 0 to 161, so the head holds a zero byte and bytes above 127. Code that
  // treated it as text would damage it.
  for (int i = 0; i < 24; ++i) head[static_cast<size_t>(i)] = static_cast<char>(i * 7);
  std::string body(4096, '\0');
  // As 31 is odd, each run of 256 positions holds all 256 byte values once.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 + 1);
  ASSERT_EQ(VOS_Send(client, head.data(), 24, 0), 24);
  ASSERT_EQ(VOS_Send(client, body.data(), static_cast<int>(body.size()), 0), 4096);
  EXPECT_EQ(receiveExactly(server, 24), head);
  EXPECT_EQ(receiveExactly(server, 4096), body);

  char c;
  // Ends only the client's sending direction. The server has already read all 4120 bytes, so its
  // next receive sees the end of the stream and returns 0.
  EXPECT_EQ(VOS_Shutdown(client, SD_SEND), 0);
  EXPECT_EQ(VOS_Recv(server, &c, 1, 0), 0);
  EXPECT_EQ(VOS_Send(server, "x", 1, 0), 1);  // the other direction stays open
  EXPECT_EQ(VOS_Recv(client, &c, 1, 0), 1);
}

TEST_F(SocketTest, SelectReportsReadinessAmongSeveralSockets) {
  VosSocket clients[3], servers[3];
  for (int i = 0; i < 3; ++i) pair(&clients[i], &servers[i]);
  // POSIX select wants the highest descriptor plus one as its first argument, while Winsock
  // ignores that argument.
  VosSocket highest = 0;
  fd_set set;
  FD_ZERO(&set);
  for (VosSocket s : servers) {
    FD_SET(static_cast<SOCKET>(s), &set);
    if (s > highest) highest = s;
  }
  timeval none = {0, 0};
  // Select overwrites the set it is given with the sockets that are ready, so the full set is kept
  // aside and copied again before the next call.
  fd_set copy = set;
  EXPECT_EQ(VOS_Select(static_cast<int>(highest + 1), &copy, nullptr, nullptr, &none), 0);

  ASSERT_EQ(VOS_Send(clients[1], "ping", 4, 0), 4);
  // This is only an upper bound, as the call returns once the ping arrives. A zero timeout here
  // could run ahead of the delivery.
  timeval second = {1, 0};
  copy = set;
  EXPECT_EQ(VOS_Select(static_cast<int>(highest + 1), &copy, nullptr, nullptr, &second), 1);
  EXPECT_FALSE(FD_ISSET(static_cast<SOCKET>(servers[0]), &copy));
  EXPECT_TRUE(FD_ISSET(static_cast<SOCKET>(servers[1]), &copy));
  EXPECT_FALSE(FD_ISSET(static_cast<SOCKET>(servers[2]), &copy));

  // Every connected socket is writable.
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(static_cast<SOCKET>(clients[0]), &writable);
  EXPECT_EQ(VOS_Select(static_cast<int>(clients[0] + 1), nullptr, &writable, nullptr, &second), 1);
  // Three empty sets are refused, as Winsock refuses them.
  EXPECT_EQ(VOS_Select(1, nullptr, nullptr, nullptr, &none), -1);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAEINVAL);
}

TEST_F(SocketTest, ReceiveTimesOutThroughEitherSetting) {
  VosSocket client, server;
  pair(&client, &server);
  for (int road = 0; road < 2; ++road) {
    if (road == 0) {
      ASSERT_EQ(VOS_RcvTimeoutSet(server, 200), 0);
    } else {
      // The option takes a 4-byte DWORD of milliseconds, as in Winsock, and not the timeval that
      // POSIX uses.
      const DWORD milliseconds = 200;
      ASSERT_EQ(VOS_SetSockOpt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds), 4), 0);
    }
    DWORD readBack = 0;
    int length = sizeof readBack;
    ASSERT_EQ(VOS_Getsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&readBack), &length), 0);
    EXPECT_EQ(readBack, 200u);
    char c;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VOS_Recv(server, &c, 1, 0), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // POSIX reports an expired receive timeout and an empty non-blocking socket with the same
    // error. Here they must differ: WSAETIMEDOUT for this one, WSAEWOULDBLOCK in the non-blocking
    // test.
    EXPECT_EQ(VOS_GetSockErrNo(), WSAETIMEDOUT);
    // The lower bound sits under the 200 ms setting to allow for coarse timers, and the upper one
    // leaves room for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(150)) << road;
    EXPECT_LT(waited, std::chrono::seconds(5)) << road;
  }
  EXPECT_EQ(VOS_SendTimeoutSet(client, 300), 0);
  DWORD readBack = 0;
  int length = sizeof readBack;
  ASSERT_EQ(VOS_Getsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&readBack), &length), 0);
  EXPECT_EQ(readBack, 300u);
}

TEST_F(SocketTest, NonBlockingModeAndPendingBytes) {
  VosSocket client, server;
  pair(&client, &server);
  ASSERT_EQ(VOS_SetNonBlocking(server), 0);
  char buffer[8];
  EXPECT_EQ(VOS_Recv(server, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAEWOULDBLOCK);
  // Both accessors must give the same number, and reading it through the first must not clear it.
  EXPECT_EQ(VOS_GetErrNo(), WSAEWOULDBLOCK);

  ASSERT_EQ(VOS_Send(client, "abc", 3, 0), 3);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(static_cast<SOCKET>(server), &set);
  timeval second = {2, 0};
  // Waits until the bytes have reached the server, as otherwise the pending count could be read
  // too early.
  ASSERT_EQ(VOS_Select(static_cast<int>(server + 1), &set, nullptr, nullptr, &second), 1);
  u_long pending = 0;
  // FIONREAD counts the waiting bytes without taking them, so the receive below still gets all 3.
  EXPECT_EQ(VOS_Ioctlsocket(server, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 3u);
  EXPECT_EQ(VOS_SetBlocking(server), 0);
  EXPECT_EQ(VOS_Recv(server, buffer, sizeof buffer, 0), 3);
}

TEST_F(SocketTest, FailuresAnswerMinusOneWithTheirErrorNumbers) {
  // A port that was just free: nothing listens there.
  uint16_t port = 0;
  VosSocket probe = listener(&port);
  ASSERT_EQ(VOS_CloseSocket(probe), 0);
  // The probe is the only socket tracked so far and is already closed, so the whole list can be
  // emptied.
  open_.clear();
  VosSocket s = track(VOS_Socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = loopback(port);
  EXPECT_EQ(VOS_Connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAECONNREFUSED);

  // Accept on a socket that is not listening.
  VosSocket idle = track(VOS_Socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = loopback(0);
  // The socket is bound but Listen is never called, which is what makes Accept fail with
  // WSAEINVAL.
  ASSERT_EQ(VOS_Bind(idle, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  EXPECT_EQ(VOS_Accept(idle, nullptr, nullptr), VOS_INVALID_SOCKET);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAEINVAL);

  // The invalid socket.
  char c = 0;
  EXPECT_EQ(VOS_Send(VOS_INVALID_SOCKET, &c, 1, 0), -1);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAENOTSOCK);
  EXPECT_EQ(VOS_Recv(VOS_INVALID_SOCKET, &c, 1, 0), -1);
  EXPECT_EQ(VOS_CloseSocket(VOS_INVALID_SOCKET), -1);
  EXPECT_EQ(VOS_Listen(VOS_INVALID_SOCKET, 1), -1);
  EXPECT_EQ(VOS_Socket(12345, SOCK_STREAM, 0), VOS_INVALID_SOCKET);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAEAFNOSUPPORT);

  // Connect clears the thread's socket error before it tries.
  uint16_t openPort = 0;
  // The returned handle can be dropped because listener() has already tracked it for TearDown.
  listener(&openPort);
  // Plants a stale error, so the 0 read at the end must come from the connect itself.
  WSASetLastError(WSAEINVAL);
  VosSocket client = connectTo(openPort);
  EXPECT_NE(client, VOS_INVALID_SOCKET);
  EXPECT_EQ(VOS_GetSockErrNo(), 0);
}

TEST_F(SocketTest, SendingToAClosedPeerFailsWithoutEndingTheProcess) {
  VosSocket client, server;
  pair(&client, &server);
  ASSERT_EQ(VOS_CloseSocket(server), 0);
  // The server was closed by hand, so it leaves the list before TearDown runs.
  open_.erase(std::find(open_.begin(), open_.end(), server));
  std::string chunk(65536, 'x');
  int result = 0;
  // The first sends may succeed, since the system only buffers the data until the peer's reset
  // comes back. The loop stops at the first -1 and gives up after 200 chunks of 64 KiB, 12.5 MiB
  // in all.
  for (int i = 0; i < 200 && result != -1; ++i) result = VOS_Send(client, chunk.data(), static_cast<int>(chunk.size()), 0);
  EXPECT_EQ(result, -1);
  const int error = VOS_GetSockErrNo();
  // Which error comes first depends on timing, so three are accepted. On POSIX, such a send would
  // by default raise SIGPIPE and end the process.
  EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN) << error;
}

TEST_F(SocketTest, DatagramsAndNames) {
  VosSocket receiver = track(VOS_Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  VosSocket sender = track(VOS_Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  sockaddr_in address = loopback(0);
  ASSERT_EQ(VOS_Bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int length = sizeof address;
  // Replaces port 0 with the assigned port, so that address can serve as the destination below.
  ASSERT_EQ(VOS_Getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The sender is never bound here; the system gives it a port on its first send.
  ASSERT_EQ(VOS_Sendto(sender, "datagram", 8, 0, reinterpret_cast<sockaddr*>(&address), sizeof address), 8);
  char buffer[16];
  sockaddr_in from;
  int fromLength = sizeof from;
  ASSERT_EQ(VOS_Recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 8);
  // The datagram carries no terminator, so the string is built with an explicit length.
  EXPECT_EQ(std::string(buffer, 8), "datagram");
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  VosSocket client, server;
  pair(&client, &server);
  sockaddr_in peer;
  int peerLength = sizeof peer;
  EXPECT_EQ(VOS_Getpeername(client, reinterpret_cast<sockaddr*>(&peer), &peerLength), 0);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  char host[256];
  EXPECT_EQ(VOS_Gethostname(host, sizeof host), 0);
  EXPECT_GT(std::strlen(host), 0u);
  EXPECT_EQ(VOS_Gethostbyname(nullptr), nullptr);
  EXPECT_NE(VOS_Gethostbyname("localhost"), nullptr);
}

}  // namespace
