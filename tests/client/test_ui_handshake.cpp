// ctest-labels: host-only
// The handshake against the stand-in service, each scenario in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client_session.h"
#include "peer_byte_order.h"
#include "ui_client_state.h"

namespace {

using namespace client_session;

TEST(Handshake, OpensControlRequestAndNotificationLinksInOrder) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    const UICONN_TABLE_S& table = Support_ServiceTable();
    ASSERT_EQ(table.count.load(), 3u);
    const uint32_t expected[3][3] = {{MARK_UI, MARK_RPC, CONNECT_TYPE_ASYNC},
                                     {MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC},
                                     {MARK_UI, MARK_CSDK, CONNECT_TYPE_ASYNC}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(table.entries[i].uiSrcMark.load(), expected[i][0]) << i;
      EXPECT_EQ(table.entries[i].uiDestMark.load(), expected[i][1]) << i;
      EXPECT_EQ(table.entries[i].uiConnetType.load(), expected[i][2]) << i;
      EXPECT_GT(table.entries[i].socket.load(), 2) << i;
    }
    EXPECT_EQ(Support_AnnouncedPort(), s.service.corePort());

    // The port request: 316 bytes, the process's user name, and no install folder since
    // this program is not the client.
    const std::vector<Received> control = s.service.receivedOn(Link::Control);
    ASSERT_EQ(control.size(), 1u);
    ASSERT_EQ(control[0].bytes.size(), kPortRequestSize);
    const PacketHead portHead = control[0].head();
    EXPECT_EQ(portHead.srcMark, kMarkUi);
    EXPECT_EQ(portHead.destMark, kMarkRpc);
    EXPECT_EQ(portHead.connectType, kConnectAsync);
    EXPECT_EQ(portHead.code, kCodeHello);
    EXPECT_EQ(portHead.length, 292u);
    char user[33] = {0};
    std::memcpy(user, control[0].bytes.data() + 24, 32);
    EXPECT_NE(user[0], '\0');
    for (size_t i = 24 + 32; i < kPortRequestSize; ++i) ASSERT_EQ(control[0].bytes[i], 0) << i;

    // Each core link begins with its hello, which carries no body.
    for (const auto& [link, type] : {std::pair{Link::Request, kConnectSync}, std::pair{Link::Notification, kConnectAsync}}) {
      ASSERT_TRUE(s.service.waitReceived(link, 1, 3s));
      const Received hello = s.service.receivedOn(link).front();
      EXPECT_EQ(hello.bytes.size(), 24u);
      EXPECT_EQ(hello.head().connectType, type);
      EXPECT_EQ(hello.head().code, kCodeHello);
      EXPECT_EQ(hello.head().length, 0u);
    }
    EXPECT_TRUE(s.logHas("[Process get install path][get install path failed]"));
  });
}

struct FailureCase {
  const char* name;
  Reply portReply;
  uint32_t result;
  uint32_t state;
  const char* line;  // a line the log must hold
  bool serviceEndsLink;
};

// Every way the port request can fail; none leaves a closed socket in the table.
TEST(Handshake, FailedPortRequestsGiveResultOneAndNoClosedSocket) {
  const FailureCase cases[] = {
      {"answer of kind 2", Reply::answer(0x20000), 1, 0, "[Process get remote port][message code is not pref!]", false},
      {"port answer without body", Reply::answer(0x10008), 1, 0, "port answer body of 0 bytes is short", false},
      {"port answer with 3 bytes", Reply::answer(0x10008, Body(3)), 1, 0, "port answer body of 3 bytes is short", false},
      {"port 0", Reply::answer(0x10008, Body().be32(0, 0)), 1, 0, "announced port 0 is invalid", false},
      {"port 65536", Reply::answer(0x10008, Body().be32(0, 65536)), 1, 0, "announced port 65536 is invalid", false},
      {"silence", Reply::silence(), 1, 0, "trelvio ui get remote port packet send failed!", false},
      {"close", Reply::close(), 1, 0, "trelvio ui get remote port packet send failed!", true},
      {"reset", Reply::reset(), 1, 0, "trelvio ui get remote port packet send failed!", true},
      {"half a head", Reply::answer(0x10008, Body().be32(0, 1)).cut(10).thenClose(), 1, 0,
       "trelvio ui get remote port packet send failed!", true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRELVIO_IN_OWN_PROCESS({
      Session s;
      s.start(c.portReply);
      EXPECT_EQ(s.handshake(), c.result);
      EXPECT_EQ(s.state, c.state);
      EXPECT_TRUE(s.logHas(c.line)) << c.line;
      EXPECT_TRUE(s.logHas("[Process main socket connect RPC][ui get remote port failed!]"));
      const UICONN_TABLE_S& table = Support_ServiceTable();
      for (const UICONN_ENTRY_S& entry : table.entries) EXPECT_EQ(entry.socket.load(), 0);
      if (!c.serviceEndsLink) {
        EXPECT_TRUE(s.service.waitClosedByClient(Link::Control, 1, 3s));
      }
      EXPECT_EQ(s.service.openLinks(Link::Request) + s.service.openLinks(Link::Notification), 0u);
    });
  }
}

TEST(Handshake, UnreachableControlEndpointGivesStateTwo) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.start();
    const uint16_t port = s.service.controlPort();
    s.service.stop();  // nothing listens there any more
    uiHandshakeTestingSetControlPort(port);
    EXPECT_EQ(s.handshake(), 1u);
    EXPECT_EQ(s.state, UI_CONNECT_STATE_UNREACHABLE);
    EXPECT_EQ(Support_ServiceTable().count.load(), 0u);
    EXPECT_TRUE(s.logHas("[Process main socket connect RPC][ui can't connect RPC!]"));
  });
}

TEST(Handshake, RefusalGivesStateZeroAndItsKey) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.start(Reply::answer(0x10007));
    EXPECT_EQ(s.handshake(), 0u);
    EXPECT_EQ(s.state, UI_CONNECT_STATE_NONE);
    EXPECT_STREQ(s.key, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_UI_EXIST");
    EXPECT_EQ(Support_ServiceTable().count.load(), 1u);  // the control link stays
    EXPECT_TRUE(s.logHas("[Process get remote port][trelvio ui get remote port, message code is 0x10007]"));
  });
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.start(Reply::answer(0x1000f));  // the empty slot
    std::memset(s.key, 'x', sizeof s.key);
    EXPECT_EQ(s.handshake(), 0u);
    EXPECT_EQ(s.state, UI_CONNECT_STATE_NONE);
    EXPECT_STREQ(s.key, "");
  });
}

TEST(Handshake, UnreachableCoreGivesStateZeroAndClosesTheFirstCoreLink) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    // A port the core does not listen on: the first core connect fails.
    StubService other;
    StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(other.start(config));
    const uint16_t deadPort = other.corePort();
    other.stop();
    s.start(Reply::answer(0x10008, Body().be32(0, deadPort)));
    EXPECT_EQ(s.handshake(), 1u);
    EXPECT_EQ(s.state, UI_CONNECT_STATE_NONE);
    EXPECT_TRUE(s.logHas("[Process main socket connect RPC][ui can't connect CSDK!]"));
    EXPECT_EQ(Support_ServiceTable().count.load(), 1u);
  });
}

TEST(Handshake, OrderlyExitClosesEveryLinkOnceAndEmptiesTheEntries) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    Process_CloseAllSockets();
    EXPECT_EQ(Support_ExitFlag().load(), 1u);
    for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) EXPECT_EQ(entry.socket.load(), 0);
    EXPECT_TRUE(s.service.waitClosedByClient(Link::Control, 1, 3s));
    EXPECT_TRUE(s.service.waitClosedByClient(Link::Request, 1, 3s));
    EXPECT_TRUE(s.service.waitClosedByClient(Link::Notification, 1, 3s));
    Process_CloseAllSockets();  // a second close finds nothing to close
    EXPECT_FALSE(s.logHas("close socket failed"));
  });
}

}  // namespace
