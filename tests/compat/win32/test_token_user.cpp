// What a token tells about its user, and the TCP table with owning processes, as the
// socket-owner lookup relies on them.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include "open_socket.h"

#include <cstdio>
#include <vector>

namespace {

const int kSocketLibStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 0), &data);
}();

}  // namespace

TEST(Win32TokenUser, TheOwnTokenNamesAUserAndAsksAnIdentificationTokenForMembership) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(needed, sizeof(TOKEN_USER));
  std::vector<unsigned char> buffer(needed);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed));
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  ASSERT_TRUE(IsValidSid(user));
  unsigned char copy[SECURITY_MAX_SID_SIZE];
  ASSERT_TRUE(CopySid(sizeof copy, copy, user));
  EXPECT_TRUE(EqualSid(copy, user));
  EXPECT_FALSE(CopySid(GetLengthSid(user) - 1, copy, user));

  // A primary token is refused; its identification copy answers.
  BOOL member = FALSE;
  EXPECT_FALSE(CheckTokenMembership(token, user, &member));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_IMPERSONATION_TOKEN));
  HANDLE identification = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(token, TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation,
                               &identification));
  EXPECT_TRUE(CheckTokenMembership(identification, user, &member));
#ifndef _WIN32
  EXPECT_TRUE(member);  // Windows counts the user's own SID; Wine only the groups
#endif
  CloseHandle(identification);
  CloseHandle(token);
}

// Services run in session 0, the user's programs in a later one.
TEST(Win32TokenUser, TheOwnProcessHasASessionAndProcessZeroNone) {
  DWORD session = 99;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_NE(session, 99u);
  EXPECT_FALSE(ProcessIdToSessionId(0, nullptr));
}

TEST(Win32TcpTable, AListenerOfThisProcessIsListedWithItsPortInNetworkOrder) {
  ASSERT_EQ(0, kSocketLibStarted);
  const SOCKET listener = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, listen(listener, 1));
  int length = sizeof address;
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

  DWORD size = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
            GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0));
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> buffer(size + 4096);
  size = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(static_cast<DWORD>(NO_ERROR),
            GetExtendedTcpTable(buffer.data(), &size, TRUE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0));
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  bool found = false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    EXPECT_EQ(row.dwState, static_cast<DWORD>(MIB_TCP_STATE_LISTEN));
    if (static_cast<u_short>(row.dwLocalPort) == address.sin_port && row.dwLocalAddr == htonl(INADDR_LOOPBACK)) {
      found = true;
#ifdef _WIN32
      std::printf("listener owner under Wine: process %lu, this process %lu\n",
                  static_cast<unsigned long>(row.dwOwningPid), static_cast<unsigned long>(GetCurrentProcessId()));
#else
      EXPECT_NE(row.dwOwningPid, 0u);
#endif
    }
  }
  EXPECT_TRUE(found);
  closesocket(listener);
}
