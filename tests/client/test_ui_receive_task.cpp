// ctest-labels: host-only concurrency
// The receive task against the stand-in service: notifications into "FAST" and their
// types, a broken link, the orderly exit, a burst beyond the queue. Each scenario runs in a
// process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "client_session.h"
#include "ui_client_state.h"
#include "ui_queue_task.h"
#include "ui_receive_task.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {

using namespace client_session;

constexpr uint32_t kFastLength = 4096;

struct Event {
  uint32_t type = 99;
  char text[UIMSG_KEY_BUFFER_SIZE] = "untouched";
  uint32_t showType = 99;
};

Event nextEvent() {
  Event e;
  EXPECT_EQ(0u, Process_UrgentEventProcess(&e.type, e.text, &e.showType));
  return e;
}

uint32_t fastCount() {
  uint32_t count = 0;
  VOS_QueMsgNumGet(Support_FastQueueId(), &count);
  return count;
}

// Waits until "FAST" holds `count` messages or the time is up.
bool waitFast(uint32_t count, std::chrono::milliseconds wait = 3s) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (fastCount() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(ReceiveTask, NotificationsReachTheReaderWithTheirTypes) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    struct Case {
      uint32_t code;
      uint32_t type;
      const char* text;  // null: not written
    } cases[] = {
        {0xB0000, 1, nullptr}, {0xB0001, 2, nullptr}, {0xB0002, 3, nullptr}, {0xB0003, 5, nullptr},
        {0xB0004, 6, nullptr}, {0xB0005, 0, nullptr}, {0x50000, 7, nullptr}, {0x10007, 7, nullptr},
        {0x8002F, 4, "/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_CONNECT_SUCCESS"},
        {0x80030, 4, "/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL"},
    };
    for (const Case& c : cases) ASSERT_TRUE(s.service.notify(c.code));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      const Event e = nextEvent();
      EXPECT_EQ(e.type, c.type);
      EXPECT_STREQ(e.text, c.text != nullptr ? c.text : "untouched");
      EXPECT_EQ(e.showType, c.text != nullptr ? 1u : 99u);
    }
    EXPECT_TRUE(s.logHas("[Process receive thread][ui receive thread start!]"));
    EXPECT_TRUE(s.logHas("message code is 0xb0004, ret message type is 6, show type is 99]"));
  });
}

TEST(ReceiveTask, WatchesBothAsynchronousLinksAndDropsPacketsForOthers) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    const PacketHead toPlugin{kMarkCsdk, kMarkPlugin, kConnectAsync, kModulePref, 0xB0000, 0};
    const PacketHead syncType{kMarkCsdk, kMarkUi, kConnectSync, kModulePref, 0xB0000, 0};
    const PacketHead fromControl{kMarkRpc, kMarkUi, kConnectAsync, kModulePref, 0xB0002, 0};
    ASSERT_TRUE(s.service.sendPacket(Link::Notification, toPlugin, {}));
    ASSERT_TRUE(s.service.sendPacket(Link::Notification, syncType, {}));
    ASSERT_TRUE(s.service.sendPacket(Link::Control, fromControl, {}));
    EXPECT_EQ(nextEvent().type, 3u);  // only the packet from the control link came through
    ASSERT_TRUE(s.service.notify(0xB0004));
    EXPECT_EQ(nextEvent().type, 6u);
    ASSERT_TRUE(s.service.sendPacket(Link::Control, fromControl, {}));
    EXPECT_EQ(nextEvent().type, 3u);
    EXPECT_EQ(fastCount(), 0u);
    EXPECT_TRUE(s.logHas("[Process receive packet proc][the packet dest is not ui]"));
  });
}

struct BreakCase {
  const char* name;
  void (*breakLink)(StubService&);
};

// Every way a link can break gives one closed-link event, closes every service link and
// empties the table.
TEST(ReceiveTask, BrokenLinkGivesExactlyOneClosedLinkEvent) {
  const BreakCase cases[] = {
      {"notification link closed", [](StubService& s) { s.closeLink(Link::Notification); }},
      {"notification link reset", [](StubService& s) { s.resetLink(Link::Notification); }},
      {"control link closed", [](StubService& s) { s.closeLink(Link::Control); }},
      {"half a head, then nothing", [](StubService& s) { s.sendRaw(Link::Notification, Bytes(10, 0)); }},
      {"oversized length", [](StubService& s) {
         s.sendPacket(Link::Notification, PacketHead{kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0xB0000, 0xFFFFFFF0u}, {});
       }},
      {"body cut short", [](StubService& s) {
         s.sendPacket(Link::Notification, PacketHead{kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0xB0000, 100}, Bytes(40, 1));
         s.closeLink(Link::Notification);
       }},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRELVIO_IN_OWN_PROCESS({
      Session s;
      s.connect();
      c.breakLink(s.service);
      const Event e = nextEvent();
      EXPECT_EQ(e.type, 7u);
      EXPECT_TRUE(s.service.waitClosedByClient(Link::Request, 1, 3s));
      EXPECT_EQ(Support_ServiceTable().count.load(), 0u);
      for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) EXPECT_EQ(entry.socket.load(), 0);
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(fastCount(), 0u) << "a second event";
      EXPECT_TRUE(s.logHas("[Process receive thread][ui connect is closed!"));
    });
  }
}

TEST(ReceiveTask, OrderlyExitQueuesNothing) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    Process_CloseAllSockets();
    EXPECT_TRUE(s.service.waitClosedByClient(Link::Notification, 1, 3s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fastCount(), 0u);
    Process_PostCloseEvent();  // nor does a late report of the closed links
    EXPECT_EQ(fastCount(), 0u);
  });
}

// More notifications than "FAST" holds: the task waits for the reader, nothing is lost or
// freed twice, and the order holds.
TEST(ReceiveTask, BurstBeyondTheQueueWaitsForTheReader) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    constexpr uint32_t kBurst = kFastLength + 300;
    std::thread sender([&] {
      for (uint32_t i = 0; i < kBurst; ++i) s.service.notify(0xB0001, Body().be32(0, i));
    });
    ASSERT_TRUE(waitFast(kFastLength, 10s));
    const long blocksWhenFull = vosMemTestingLiveBlocks();
    for (uint32_t i = 0; i < kBurst; ++i) {
      char* packet = nullptr;
      ASSERT_EQ(0u, Support_ReadQueue(Support_FastQueueId(), &packet));
      const UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
      ASSERT_EQ(head.uiMsgLen, 4u);
      uint32_t word = 0;
      std::memcpy(&word, packet + UIMSG_HEAD_LEN, 4);
      ASSERT_EQ(ntohl(word), i);
      VOS_Free(packet);
    }
    sender.join();
    EXPECT_EQ(fastCount(), 0u);
    EXPECT_LT(vosMemTestingLiveBlocks(), blocksWhenFull);
  });
}

TEST(UrgentEvents, NullArgumentsAreRefusedWithoutReading) {
  TRELVIO_IN_OWN_PROCESS({
    startClientLayer();
    uint32_t type = 0, show = 0;
    char text[UIMSG_KEY_BUFFER_SIZE];
    EXPECT_EQ(1u, Process_UrgentEventProcess(nullptr, text, &show));
    EXPECT_EQ(1u, Process_UrgentEventProcess(&type, nullptr, &show));
    EXPECT_EQ(1u, Process_UrgentEventProcess(&type, text, nullptr));
    EXPECT_NE(trelvio::test::clientLogText().find("[Process urgent event process][invalid parameter!]"),
              std::string::npos);
  });
}

}  // namespace
