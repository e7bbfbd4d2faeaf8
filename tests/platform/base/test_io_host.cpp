// ctest-labels: host-only
// What only the Linux host can show: the version seam, the standard descriptors, the
// loopback no-delay rule, a read error in the middle of a copy.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <dirent.h>

#include <cstring>
#include <string>

#include "vos_file.h"
#include "vos_socket.h"
#include "test_env.h"
#include "win32_socket_testing.h"

namespace {

TEST(SocketHostTest, OnlyVersionTwoZeroIsAccepted) {
  for (WORD granted : {MAKEWORD(2, 2), MAKEWORD(1, 1), MAKEWORD(2, 1)}) {
    win32SocketTestingGrantVersion(granted);
    EXPECT_EQ(VOS_SocketLibInit(), -1) << std::hex << granted;
    // The refused start was released again: nothing is left started.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  }
  win32SocketTestingGrantVersion(0);
  EXPECT_EQ(VOS_Socket(AF_INET, SOCK_STREAM, 0), VOS_INVALID_SOCKET);  // not started
  EXPECT_EQ(VOS_GetSockErrNo(), WSANOTINITIALISED);
  ASSERT_EQ(VOS_SocketLibInit(), 0);
  EXPECT_EQ(VOS_SocketLibCleanup(), 0);
}

TEST(SocketHostTest, StandardDescriptorsAreNeverSockets) {
  const int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  close(0);  // as when the program starts without standard input
  ASSERT_EQ(VOS_SocketLibInit(), 0);
  const VosSocket s = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GT(s, 2);
  close(0);  // closed again after the start
  const VosSocket t = VOS_Socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_GT(t, 2);
  EXPECT_GE(fcntl(0, F_GETFD), 0);  // taken again
  VOS_CloseSocket(s);
  VOS_CloseSocket(t);
  EXPECT_EQ(VOS_CloseSocket(0), -1);
  dup2(savedStdin, 0);
  close(savedStdin);
  VOS_SocketLibCleanup();
}

TEST(SocketHostTest, LoopbackLinksSetNoDelay) {
  ASSERT_EQ(VOS_SocketLibInit(), 0);
  VosSocket listening = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(VOS_Bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(VOS_Listen(listening, 1), 0);
  int length = sizeof address;
  ASSERT_EQ(VOS_Getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
  VosSocket client = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(VOS_Connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  VosSocket server = VOS_Accept(listening, nullptr, nullptr);
  ASSERT_NE(server, VOS_INVALID_SOCKET);
  for (VosSocket s : {client, server}) {
    int on = 0;
    int size = sizeof on;
    ASSERT_EQ(VOS_Getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &size), 0);
    EXPECT_NE(on, 0);
  }
  // The accepted socket takes the listening socket's non-blocking mode, as on Winsock.
  ASSERT_EQ(VOS_SetNonBlocking(listening), 0);
  EXPECT_EQ(VOS_Accept(listening, nullptr, nullptr), VOS_INVALID_SOCKET);
  EXPECT_EQ(VOS_GetSockErrNo(), WSAEWOULDBLOCK);
  for (VosSocket s : {client, server, listening}) VOS_CloseSocket(s);
  VOS_SocketLibCleanup();
}

int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

TEST(FileHostTest, EveryPathClosesWhatItOpened) {
  const std::string dir = trelvio::test::freshDir("fds");
  trelvio::test::writeFile(dir + "/src", std::string(3000, 's'));
  const int before = openDescriptors();
  ASSERT_GT(before, 0);
  FILE* stream = nullptr;
  EXPECT_EQ(VOS_OpenFile((dir + "/missing").c_str(), &stream, "rb"), 7u);
  EXPECT_EQ(VOS_CopyFile((dir + "/src").c_str(), (dir + "/no-folder/t").c_str()), 17u);
  EXPECT_EQ(VOS_CopyFile((dir + "/missing").c_str(), (dir + "/t").c_str()), 17u);
  EXPECT_EQ(VOS_CopyFile("/proc/self/mem", (dir + "/t").c_str()), 8u);
  // Every write fails; the stream buffers them, so the failure shows when it is closed.
  EXPECT_EQ(VOS_CopyFile((dir + "/src").c_str(), "/dev/full"), 20u);
  EXPECT_EQ(VOS_CopyFile((dir + "/src").c_str(), (dir + "/t").c_str()), 0u);
  uint32_t size = 0;
  EXPECT_EQ(VOS_GetFileSize((dir + "/src").c_str(), &size), 0u);
  EXPECT_EQ(VOS_CreateFile((dir + "/new").c_str()), 0u);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(FileHostTest, AReadErrorStopsTheCopyWithItsNumber) {
  // The process's own memory file fails to read at offset 0 (an unmapped page).
  const std::string target = trelvio::test::freshDir("copy") + "/target";
  EXPECT_EQ(VOS_CopyFile("/proc/self/mem", target.c_str()), 8u);
}

}  // namespace
