// ctest-labels: host-only
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include <netinet/tcp.h>

#include "raw_client.h"
#include "stub_plugin.h"

using namespace trelvio::peers;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 3000;

// The client's side: a raw listener, and the one connection the plugin makes to it.
class StubPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    listener = rawnet::listenAny(&port);
    ASSERT_GE(listener, 0);
    ASSERT_TRUE(plugin.connect(port));
    client = rawnet::acceptWithin(listener, kWaitMs);
    ASSERT_GE(client, 0);
  }
  void TearDown() override {
    if (client >= 0) ::close(client);
    ::close(listener);
  }

  void clientSends(uint32_t code, const rawnet::Bytes& body) {
    ASSERT_TRUE(rawnet::sendAll(client, rawnet::packet(kMarkUi, kMarkPlugin, kConnectAsync, kModulePref, code, body)));
  }
  Packet pluginReceives() {
    Packet packet;
    EXPECT_EQ(plugin.receive(packet, 3s), ReadResult::Ok);
    return packet;
  }

  uint16_t port = 0;
  int listener = -1;
  int client = -1;
  StubPlugin plugin;
};

TEST_F(StubPluginTest, LinkSendsAtOnce) {
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(::getsockopt(plugin.fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(StubPluginTest, LoginEventCarriesTheHeadAndThe768ByteRecord) {
  ASSERT_TRUE(plugin.sendLogin(PluginLogin{"bob", "second", "123456"}));
  const rawnet::ReadOutcome got = rawnet::readUpTo(client, 24 + 768, kWaitMs);
  ASSERT_EQ(got.bytes.size(), 24u + 768u);
  const uint32_t head[6] = {3, 2, 2, 1, 1, 768};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rawnet::be32(got.bytes.data() + 4 * i), head[i]) << i;
  const char* body = reinterpret_cast<const char*>(got.bytes.data() + 24);
  EXPECT_STREQ(body, "bob");
  EXPECT_STREQ(body + 384, "second");
  EXPECT_STREQ(body + 512, "123456");
}

TEST_F(StubPluginTest, EventsWithoutBodyAndRawBytes) {
  ASSERT_TRUE(plugin.sendEvent(kPluginInformation));
  ASSERT_TRUE(plugin.sendRaw(rawnet::Bytes{0, 0, 0, 3}));  // part of a head
  const rawnet::ReadOutcome got = rawnet::readUpTo(client, 28, kWaitMs);
  ASSERT_EQ(got.bytes.size(), 28u);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 16), 9u);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 20), 0u);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 24), 3u);
}

TEST_F(StubPluginTest, DecodesTipInformationLoginResultAndLogoutNotice) {
  rawnet::Bytes tip(1028, 0);
  rawnet::be32(tip.data(), 0x3000a);
  std::memcpy(tip.data() + 4, "check your phone", 16);
  clientSends(5, tip);

  rawnet::Bytes info(2032, 0);
  rawnet::be32(info.data(), 1);
  rawnet::be32(info.data() + 4, 2);
  std::memcpy(info.data() + 8, "title", 5);
  std::memcpy(info.data() + 72, "carol", 5);
  std::memcpy(info.data() + 456, "vpn.example", 11);
  info[968] = 1;
  info[972] = 0xAB;
  rawnet::be32(info.data() + 1004, 443);
  clientSends(9, info);

  rawnet::Bytes ret(2124, 0);
  rawnet::be32(ret.data(), 7);
  rawnet::be32(ret.data() + 4, 8);
  ret[8] = 0x11;
  ret[72] = 0x22;
  rawnet::be32(ret.data() + 1096, 1);
  std::memcpy(ret.data() + 1100, "denied", 6);
  clientSends(1, ret);

  clientSends(8, {});

  const Packet tipPacket = pluginReceives();
  const auto decodedTip = decodeTip(tipPacket);
  ASSERT_TRUE(decodedTip);
  EXPECT_EQ(tipPacket.head.code, 5u);
  EXPECT_EQ(decodedTip->tipCode, 0x3000au);
  EXPECT_EQ(decodedTip->text, "check your phone");

  const auto decodedInfo = decodeInfo(pluginReceives());
  ASSERT_TRUE(decodedInfo);
  EXPECT_EQ(decodedInfo->word0, 1u);
  EXPECT_EQ(decodedInfo->word4, 2u);
  EXPECT_EQ(decodedInfo->text, "title");
  EXPECT_EQ(decodedInfo->user, "carol");
  EXPECT_EQ(decodedInfo->address, "vpn.example");
  EXPECT_EQ(decodedInfo->flag, 1);
  EXPECT_EQ(decodedInfo->bytes972[0], 0xAB);
  EXPECT_EQ(decodedInfo->word1004, 443u);

  const auto decodedRet = decodeLoginResult(pluginReceives());
  ASSERT_TRUE(decodedRet);
  EXPECT_EQ(decodedRet->word0, 7u);
  EXPECT_EQ(decodedRet->word4, 8u);
  EXPECT_EQ(decodedRet->bytes8[0], 0x11);
  EXPECT_EQ(decodedRet->bytes72[0], 0x22);
  EXPECT_EQ(decodedRet->result, 1u);
  EXPECT_EQ(decodedRet->message, "denied");

  EXPECT_TRUE(isLogoutNotice(pluginReceives()));
}

TEST_F(StubPluginTest, PacketsOfOtherShapesAreNotTakenForRecords) {
  clientSends(8, rawnet::Bytes(4, 0));        // logout code with a body
  clientSends(9, rawnet::Bytes(2031, 0));     // information one byte short
  ASSERT_TRUE(rawnet::sendAll(client, rawnet::packet(kMarkUi, kMarkUi, kConnectAsync, 1, 8)));  // wrong destination
  for (int i = 0; i < 3; ++i) {
    const Packet p = pluginReceives();
    EXPECT_EQ(classify(p), ClientMessage::Other) << i;
    EXPECT_FALSE(decodeInfo(p));
    EXPECT_FALSE(isLogoutNotice(p));
  }
}

TEST_F(StubPluginTest, ReadsAreBoundedAndSeeTheClientsEnd) {
  Packet packet;
  EXPECT_EQ(plugin.receive(packet, 100ms), ReadResult::Timeout);
  // An announced body above the limit is refused before it is read.
  rawnet::Bytes huge = rawnet::packet(kMarkUi, kMarkPlugin, kConnectAsync, 1, 9);
  rawnet::be32(huge.data() + 20, 0xFFFFFFF0u);
  ASSERT_TRUE(rawnet::sendAll(client, huge));
  EXPECT_EQ(plugin.receive(packet, 3s), ReadResult::TooLong);
  ::close(client);
  client = -1;
  EXPECT_TRUE(plugin.waitClosedByClient(3s));
}

TEST(StubPluginConnect, NothingListening) {
  uint16_t port = 0;
  const int fd = rawnet::listenAny(&port);
  ::close(fd);
  StubPlugin plugin;
  EXPECT_FALSE(plugin.connect(port, 500ms));
  EXPECT_FALSE(plugin.sendEvent(kPluginLogout));
}

}  // namespace
