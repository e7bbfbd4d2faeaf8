// Who owns the other end of a loopback link, and the two policies built on it. On the
// Windows leg the answers are Wine's; there the tests state them and check the refusals.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdio>
#include <string>

#include "client_log_capture.h"
#include "ui_socket_owner.h"
#include "vos_socket.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include "posix_program.h"
#include "win32_token_testing.h"
#endif

namespace {

const int kSocketLibStarted = VOS_SocketLibInit();

// A loopback listener of this process on a free port, and connections to it.
class OwnListener : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, kSocketLibStarted);
    listener = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, VOS_INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, VOS_Bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, VOS_Listen(listener, 4));
    int length = sizeof address;
    ASSERT_EQ(0, VOS_Getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    port = ntohs(address.sin_port);
  }
  void TearDown() override {
    for (VosSocket s : {accepted, connecting, listener}) {
      if (s != 0 && s != VOS_INVALID_SOCKET) VOS_CloseSocket(s);
    }
  }
  void connectToIt() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connecting = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(0, VOS_Connect(connecting, reinterpret_cast<sockaddr*>(&address), sizeof address));
    accepted = VOS_Accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, VOS_INVALID_SOCKET);
  }

  ClientLogCapture log;
  VosSocket listener = 0, connecting = 0, accepted = 0;
  uint16_t port = 0;
};

#ifndef _WIN32
TEST_F(OwnListener, OwnProcessIsTheOwnUserOnBothEnds) {
  SOCKET_OWNER_S owner{};
  ASSERT_EQ(0u, Support_LocalListenerOwner(port, &owner));
  EXPECT_TRUE(Support_OwnerIsOwnUser(owner));
  EXPECT_TRUE(Support_ServiceListenerAllowed(port));
  // Root stands for LocalSystem and is an administrator; any other user is neither.
  EXPECT_EQ(owner.systemAccount, ::geteuid() == 0);
  EXPECT_EQ(owner.administrator, ::geteuid() == 0);

  connectToIt();
  SOCKET_OWNER_S peer{};
  ASSERT_EQ(0u, Support_PeerOwner(accepted, &peer));
  EXPECT_TRUE(Support_OwnerIsOwnUser(peer));
  EXPECT_TRUE(Support_PluginPeerAllowed(accepted));
}
#else
// Wine keeps the TCP tables of its own processes; whether they name an owning process, and
// whether its token can be read, is Wine's to answer. A failed lookup must refuse.
TEST_F(OwnListener, WineAnswersTheOwnerLookupOrThePoliciesRefuse) {
  SOCKET_OWNER_S owner{};
  const uint32_t listenerLookup = Support_LocalListenerOwner(port, &owner);
  std::printf("listener owner lookup under Wine: %u (own user: %d)\n", listenerLookup,
              listenerLookup == 0 ? static_cast<int>(Support_OwnerIsOwnUser(owner)) : -1);
  if (listenerLookup == 0) {
    EXPECT_TRUE(Support_OwnerIsOwnUser(owner));
    EXPECT_TRUE(Support_ServiceListenerAllowed(port));
  } else {
    EXPECT_FALSE(Support_ServiceListenerAllowed(port));
  }

  connectToIt();
  SOCKET_OWNER_S peer{};
  const uint32_t peerLookup = Support_PeerOwner(accepted, &peer);
  std::printf("peer owner lookup under Wine: %u\n", peerLookup);
  if (peerLookup == 0) {
    EXPECT_TRUE(Support_OwnerIsOwnUser(peer));
    EXPECT_TRUE(Support_PluginPeerAllowed(accepted));
  } else {
    EXPECT_FALSE(Support_PluginPeerAllowed(accepted));
  }
}
#endif

TEST_F(OwnListener, LookupsThatCannotBeAnsweredFailAndThePoliciesRefuse) {
  const uint16_t freePort = port;
  VOS_CloseSocket(listener);
  listener = 0;
  SOCKET_OWNER_S owner{};
  EXPECT_EQ(1u, Support_LocalListenerOwner(freePort, &owner));
  EXPECT_FALSE(Support_ServiceListenerAllowed(freePort));
  EXPECT_EQ(1u, Support_LocalListenerOwner(freePort, nullptr));

  // A socket that is not connected has no peer.
  const VosSocket lone = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(1u, Support_PeerOwner(lone, &owner));
  EXPECT_FALSE(Support_PluginPeerAllowed(lone));
  VOS_CloseSocket(lone);
  EXPECT_FALSE(Support_OwnerIsOwnUser(SOCKET_OWNER_S{}));  // no SID in it
}

#ifndef _WIN32
// A dual-stack IPv6 socket at either end shows in the IPv6 table with a mapped address.
TEST(SocketOwnerDualStack, AnIpv6ListenerAndAnIpv6PeerAreFound) {
  ASSERT_EQ(0, kSocketLibStarted);
  const int listener6 = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (listener6 < 0) GTEST_SKIP() << "no IPv6 on this host";
  const int off = 0;
  ::setsockopt(listener6, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  ASSERT_EQ(0, ::bind(listener6, reinterpret_cast<sockaddr*>(&any), sizeof any));
  ASSERT_EQ(0, ::listen(listener6, 2));
  socklen_t length = sizeof any;
  ASSERT_EQ(0, ::getsockname(listener6, reinterpret_cast<sockaddr*>(&any), &length));
  const uint16_t port6 = ntohs(any.sin6_port);
  SOCKET_OWNER_S owner{};
  ASSERT_EQ(0u, Support_LocalListenerOwner(port6, &owner));
  EXPECT_TRUE(Support_OwnerIsOwnUser(owner));
  ::close(listener6);

  // An IPv4 listener of the client's, and a peer connecting from an IPv6 socket.
  const VosSocket listener = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, VOS_Bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, VOS_Listen(listener, 2));
  int addressLength = sizeof address;
  ASSERT_EQ(0, VOS_Getsockname(listener, reinterpret_cast<sockaddr*>(&address), &addressLength));
  const int peer6 = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = address.sin_port;
  ASSERT_EQ(1, ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr));
  ASSERT_EQ(0, ::connect(peer6, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped));
  const VosSocket accepted = VOS_Accept(listener, nullptr, nullptr);
  ASSERT_NE(accepted, VOS_INVALID_SOCKET);
  SOCKET_OWNER_S peer{};
  EXPECT_EQ(0u, Support_PeerOwner(accepted, &peer));
  EXPECT_TRUE(Support_PluginPeerAllowed(accepted));
  VOS_CloseSocket(accepted);
  ::close(peer6);
  VOS_CloseSocket(listener);
}

constexpr unsigned kOrdinaryUser = 65534;  // nobody: above the first ordinary uid
constexpr unsigned kSystemUser = 1;        // daemon: below it

uint16_t portAfter(const std::string& line, const std::string& prefix) {
  if (line.rfind(prefix, 0) != 0) return 0;
  return static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
}

TEST_F(OwnListener, APeerOfAnotherUserIsNotThePluginsUser) {
  if (!trelvio::test::canRunAsOtherUser()) GTEST_SKIP() << "starting a program as another user needs root and setpriv";
  trelvio::test::Program plugin(
      trelvio::test::asUser(kOrdinaryUser, {TRELVIO_STUB_PLUGIN, "--port", std::to_string(port)}));
  accepted = VOS_Accept(listener, nullptr, nullptr);
  ASSERT_NE(accepted, VOS_INVALID_SOCKET);
  ASSERT_EQ(plugin.line(), "connected");
  SOCKET_OWNER_S peer{};
  ASSERT_EQ(0u, Support_PeerOwner(accepted, &peer));
  EXPECT_FALSE(Support_OwnerIsOwnUser(peer));
  EXPECT_FALSE(peer.systemAccount);
  EXPECT_FALSE(peer.administrator);
  EXPECT_FALSE(Support_PluginPeerAllowed(accepted));
}

// Who may run the service: the own user (above), a system account, never another ordinary
// user. A standard user cannot read a service account's token: a listener in the services'
// session is still taken for the service, another ordinary user's listener is not, and such
// an owner is never the plugin's user.
TEST(ServiceListenerOwner, SystemAccountsMayRunTheServiceOtherOrdinaryUsersNot) {
  if (!trelvio::test::canRunAsOtherUser()) GTEST_SKIP() << "starting a program as another user needs root and setpriv";
  ASSERT_EQ(0, kSocketLibStarted);
  struct StandardUser {  // the caller's rights for one row, restored however the row ends
    explicit StandardUser(bool on) { win32TestingCallAsStandardUser(on); }
    ~StandardUser() { win32TestingCallAsStandardUser(false); }
  };
  const struct {
    const char* caller;
    bool standardUser;
    unsigned uid;
    uint32_t lookup;
    bool SOCKET_OWNER_S::*flag;  // the owner's flag that follows `allowed`
    bool allowed;
  } cases[] = {
      {"administrator", false, kSystemUser, 0, &SOCKET_OWNER_S::systemAccount, true},
      {"administrator", false, kOrdinaryUser, 0, &SOCKET_OWNER_S::systemAccount, false},
      {"standard user", true, kSystemUser, 0, &SOCKET_OWNER_S::serviceSession, true},
      {"standard user", true, kOrdinaryUser, 1, &SOCKET_OWNER_S::serviceSession, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.caller) + ", service of uid " + std::to_string(c.uid));
    const StandardUser rights(c.standardUser);
    trelvio::test::Program service(
        trelvio::test::asUser(c.uid, {TRELVIO_STUB_SERVICE, "--control-port", "0", "--core-port", "0"}));
    const uint16_t controlPort = portAfter(service.line(), "control-port ");
    ASSERT_NE(controlPort, 0);
    SOCKET_OWNER_S owner{};
    EXPECT_EQ(Support_LocalListenerOwner(controlPort, &owner), c.lookup);
    EXPECT_EQ(owner.*c.flag, c.allowed);
    EXPECT_FALSE(Support_OwnerIsOwnUser(owner));
    EXPECT_EQ(Support_ServiceListenerAllowed(controlPort), c.allowed);
  }
}

#endif

}  // namespace
