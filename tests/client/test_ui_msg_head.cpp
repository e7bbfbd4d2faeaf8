#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstring>

#include "client_log_capture.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"

namespace {

static_assert(sizeof(UICONN_ENTRY_S::socket) == sizeof(VosSocket), "the socket field is as wide as a socket");
static_assert(std::atomic<VosSocket>::is_always_lock_free, "table words are lock-free");

uint32_t wireWord(const unsigned char* packet, int index) {
  uint32_t word;
  std::memcpy(&word, packet + 4 * index, 4);
  return ntohl(word);
}

TEST(PacketHead, WordsAreBigEndianAndLengthExcludesTheHead) {
  struct Case {
    uint32_t total;
    uint32_t msgLen;
  };
  for (const Case c : {Case{24, 0}, Case{56, 32}, Case{0x10000 + 24, 0x10000}}) {
    unsigned char packet[24];
    ASSERT_EQ(0u, Support_FillPacketHead(packet, MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_AUTH,
                                         0x01020304, c.total));
    EXPECT_EQ(0x01u, packet[16]);  // most significant byte first
    EXPECT_EQ(0x04u, packet[19]);
    const uint32_t expected[6] = {MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_AUTH, 0x01020304, c.msgLen};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], wireWord(packet, i)) << "word " << i;
    const UIMSG_HEAD_S host = Support_ReadPacketHead(packet);
    EXPECT_EQ(c.msgLen, host.uiMsgLen);
    EXPECT_EQ(0x01020304u, host.uiMsgCode);
  }
}

TEST(PacketHead, NullBufferFailsWithItsLine) {
  ClientLogCapture log;
  EXPECT_EQ(1u, Support_FillPacketHead(nullptr, 1, 2, 3, 4, 5, 24));
  EXPECT_TRUE(log.contains("Invalid packet head parameter!"));
}

class ConnTableTest : public testing::Test {
 protected:
  void SetUp() override {
    Process_ClearConnectTable();
    Support_ClearTable(Support_PluginTable());
  }
  void TearDown() override { SetUp(); }
  ClientLogCapture log;
};

TEST_F(ConnTableTest, LookupBeforeTheHandshakeFailsWithItsLine) {
  EXPECT_EQ(-1, Support_GetConnectFdByDest(MARK_CSDK, CONNECT_TYPE_SYNC));
  EXPECT_TRUE(log.contains(
      "[Support get connect fd by dest][get i socket connect [dest mark is 4]:[connet type is 1]]"));
  EXPECT_EQ(-1, Support_GetConnectFdBySource(MARK_PLUGIN, CONNECT_TYPE_ASYNC));
  EXPECT_TRUE(log.contains(
      "[Support get connect fd by source][get i socket connect [source mark is 3]:[connet type is 2]]"));
  EXPECT_EQ(-1, Support_GetConnectFdByMsgHead(nullptr));
}

TEST_F(ConnTableTest, HandshakeEntriesAreFoundByDestinationAndHead) {
  ASSERT_EQ(0u, Process_SaveConnect(101, MARK_RPC, CONNECT_TYPE_ASYNC));
  ASSERT_EQ(0u, Process_SaveConnect(102, MARK_CSDK, CONNECT_TYPE_SYNC));
  ASSERT_EQ(0u, Process_SaveConnect(103, MARK_CSDK, CONNECT_TYPE_ASYNC));
  EXPECT_EQ(3u, Support_ServiceTable().count.load());
  EXPECT_EQ(101, Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_ASYNC));
  EXPECT_EQ(102, Support_GetConnectFdByDest(MARK_CSDK, CONNECT_TYPE_SYNC));
  EXPECT_EQ(103, Support_GetConnectFdByDest(MARK_CSDK, CONNECT_TYPE_ASYNC));
  EXPECT_EQ(-1, Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_SYNC));

  // A notification comes from the core to the client: the head matches in either direction.
  UIMSG_HEAD_S head;
  Support_FillPacketHead(&head, MARK_CSDK, MARK_UI, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 1, 24);
  EXPECT_EQ(103, Support_GetConnectFdByMsgHead(&head));
  Support_FillPacketHead(&head, MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_PREF, 1, 24);
  EXPECT_EQ(102, Support_GetConnectFdByMsgHead(&head));
  Support_FillPacketHead(&head, MARK_PLUGIN, MARK_UI, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 1, 24);
  EXPECT_EQ(-1, Support_GetConnectFdByMsgHead(&head));
  EXPECT_TRUE(log.contains("[Support get connect fd by message head][get ui socket connect [source mark is "
                           "3]:[dest mark is 2]:[connet type is 2]]"));

  Process_ClearConnectTable();
  EXPECT_EQ(0u, Support_ServiceTable().count.load());
  EXPECT_EQ(-1, Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_ASYNC));
}

TEST_F(ConnTableTest, TheEleventhEntryIsRefusedAndTheTableUnchanged) {
  for (VosSocket s = 1; s <= 10; ++s) ASSERT_EQ(0u, Process_SaveConnect(100 + s, MARK_CSDK, CONNECT_TYPE_ASYNC));
  EXPECT_EQ(1u, Process_SaveConnect(200, MARK_RPC, CONNECT_TYPE_SYNC));
  EXPECT_EQ(10u, Support_ServiceTable().count.load());
  for (uint32_t i = 0; i < UICONN_MAX_ENTRIES; ++i) {
    EXPECT_EQ(static_cast<VosSocket>(101 + i), Support_ServiceTable().entries[i].socket.load());
  }
  EXPECT_EQ(-1, Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_SYNC));
}

TEST_F(ConnTableTest, PluginLinksAreFoundBySourceMarkOnly) {
  UICONN_TABLE_S& table = Support_PluginTable();
  table.entries[2].uiSrcMark = MARK_PLUGIN;
  table.entries[2].uiDestMark = MARK_UI;
  table.entries[2].uiConnetType = CONNECT_TYPE_ASYNC;
  table.entries[2].socket = 77;
  EXPECT_EQ(77, Support_GetConnectFdBySource(MARK_PLUGIN, CONNECT_TYPE_ASYNC));
  EXPECT_EQ(-1, Support_GetConnectFdBySource(MARK_PLUGIN, CONNECT_TYPE_SYNC));
  table.entries[2].uiSrcMark = MARK_CSDK;
  EXPECT_EQ(-1, Support_GetConnectFdBySource(MARK_CSDK, CONNECT_TYPE_ASYNC));
}


}  // namespace
