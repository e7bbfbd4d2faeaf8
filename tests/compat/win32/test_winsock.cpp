// Winsock as the socket wrappers rely on it; the same checks pass against the stand-in and
// against Wine.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "open_socket.h"

#include <cstring>

namespace {

class Win32Winsock : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  }
  void TearDown() override { WSACleanup(); }

  static sockaddr_in loopback() {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // A connected TCP pair over 127.0.0.1.
  static void connectedPair(SOCKET* client, SOCKET* server) {
    SOCKET listening = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listening, INVALID_SOCKET);
    sockaddr_in address = loopback();
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    int length = static_cast<int>(sizeof address);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    *client = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), 0);
    *server = accept(listening, nullptr, nullptr);
    ASSERT_NE(*server, INVALID_SOCKET);
    closesocket(listening);
  }
};

TEST_F(Win32Winsock, StartupGrantsTheVersionAskedUpToTwoTwo) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSACleanup(), 0);
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(Win32Winsock, SelectIgnoresItsCountAndRefusesEmptySets) {
  SOCKET client, server;
  connectedPair(&client, &server);
  ASSERT_EQ(send(client, "x", 1, 0), 1);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(server, &readable);
  // The limit goes in as PTIMEVAL, as the socket wrappers hand it over (on the host that
  // is what tells Winsock's select from the C library's).
  timeval second = {1, 0};
  EXPECT_EQ(select(0, &readable, nullptr, nullptr, const_cast<PTIMEVAL>(&second)), 1);  // a count of 0 is ignored
  EXPECT_TRUE(FD_ISSET(server, &readable));
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, const_cast<PTIMEVAL>(&second)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(client);
  closesocket(server);
}

TEST_F(Win32Winsock, TimeOutsAreMillisecondsAndFailWithTimedOut) {
  SOCKET client, server;
  connectedPair(&client, &server);
  const DWORD limit = 100;
  ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), 4), 0);
  DWORD readBack = 0;
  int length = 4;
  ASSERT_EQ(getsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&readBack), &length), 0);
  EXPECT_EQ(readBack, limit);
  char c;
  EXPECT_EQ(recv(server, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  // The same word as GetLastError.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAETIMEDOUT));
  WSASetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
  closesocket(client);
  closesocket(server);
}

TEST_F(Win32Winsock, NonBlockingConnectAndErrors) {
  SOCKET s = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  char c;
  EXPECT_EQ(recv(s, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(ioctlsocket(s, 0x12345, &on), SOCKET_ERROR);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(send(INVALID_SOCKET, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Win32Winsock, ErrorOfAFailedConnectReadsAsAWinsockNumber) {
  // A port that was just free: nothing listens there.
  SOCKET probe = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = loopback();
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), 0);
  int length = static_cast<int>(sizeof address);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  closesocket(probe);
  SOCKET s = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(s);
}

TEST_F(Win32Winsock, AnExclusivelyBoundListenerKeepsItsPort) {
  const int on = 1;
  SOCKET first = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_EQ(setsockopt(first, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                       static_cast<int>(sizeof on)),
            0);
  sockaddr_in address = loopback();
  ASSERT_EQ(bind(first, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), 0);
  ASSERT_EQ(listen(first, 1), 0);
  int length = static_cast<int>(sizeof address);
  ASSERT_EQ(getsockname(first, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Neither a second exclusive socket nor one asking to reuse the address takes the port
  // (Windows answers the second with WSAEACCES, the host with WSAEADDRINUSE: only the
  // refusal counts).
  for (const int option : {SO_EXCLUSIVEADDRUSE, SO_REUSEADDR}) {
    SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(setsockopt(second, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), static_cast<int>(sizeof on)),
              0);
    EXPECT_EQ(bind(second, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), SOCKET_ERROR)
        << option;
    closesocket(second);
  }
  closesocket(first);
}

}  // namespace
