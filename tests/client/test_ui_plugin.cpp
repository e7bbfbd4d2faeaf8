// ctest-labels: host-only
// The plugin listener over real loopback against the stand-in plugin. The listener and its
// tasks live for the rest of the process, so they start once and every test leaves the
// table empty behind it.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_log_capture.h"
#include "client_stop.h"
#include "posix_program.h"
#include "stub_plugin.h"
#include "test_env.h"
#include "ui_plugin.h"
#include "ui_plugin_testing.h"
#include "ui_queue_task.h"
#include "ui_transport_testing.h"
#include "vos_queue.h"
#include "vos_rescb.h"
#include "vos_task.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

using trelvio::test::waitUntil;

// A port no one listens on now.
uint16_t freePort() {
  uint16_t port = 0;
  Socket probe = listenLoopback(0, &port);
  return port;
}

UICONN_TABLE_S& table() { return Support_PluginTable(); }

uint32_t queueCount(const char* name) {
  VosQueueId id = VOS_QUEUE_NONE;
  uint32_t count = 0;
  if (VOS_QueIdGet(name, &id) != VOS_OK || VOS_QueMsgNumGet(id, &count) != VOS_OK) return 0;
  return count;
}

int entryOf(VosSocket s) {
  for (uint32_t i = 0; i < UICONN_MAX_ENTRIES; ++i) {
    if (table().entries[i].socket.load() == s) return static_cast<int>(i);
  }
  return -1;
}

class PluginListener : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool started = [] {
      log = new ClientLogCapture;
      if (vosRescbinit() != VOS_OK || VOS_TaskInit(0) != VOS_OK || vosQueueInit() != VOS_OK ||
          vosQueueNameRegInit() != VOS_OK || VOS_SocketLibInit() != 0) {
        return false;
      }
      vosStartedSet();
      uiPluginTestingSetFirstPort(freePort());
      client_stop::stopClientLayerBeforeRemoval();
      if (Process_CreatePluginThread() != 0) return false;
      return waitUntil([] { return Support_PluginTable().listenPort.load() != 0; });
    }();
    ASSERT_TRUE(started);
    port = static_cast<uint16_t>(table().listenPort.load());
  }
  void SetUp() override { ASSERT_TRUE(waitUntil([] { return table().count.load() == 0; })) << "a test left links"; }
  void TearDown() override {
    plugins.clear();
    EXPECT_TRUE(waitUntil([] { return table().count.load() == 0; }));
    uiTransportTestingSetTimeouts(0, 0, 0);
  }

  // A connected stand-in plugin, known to the table.
  StubPlugin& connectPlugin() {
    const uint32_t before = table().count.load();
    plugins.push_back(std::make_unique<StubPlugin>());
    EXPECT_TRUE(plugins.back()->connect(port));
    EXPECT_TRUE(waitUntil([&] { return table().count.load() == before + 1; }));
    return *plugins.back();
  }
  // A plugin that sent its first packet, so the table knows its marks.
  StubPlugin& markedPlugin() {
    StubPlugin& plugin = connectPlugin();
    EXPECT_TRUE(plugin.sendEvent(kPluginInformation));
    EXPECT_EQ(UIPLUGIN_EVENT_INFO, nextEvent());
    return plugin;
  }
  // The next event the GUI's reader gets; 99 when none came in time.
  uint32_t nextEvent(UIPLUGIN_LOGIN_S* login = nullptr) {
    if (!waitUntil([] { return queueCount("PLUF") > 0; })) return 99;
    UIPLUGIN_LOGIN_S scratch{};
    uint32_t type = 77;
    EXPECT_EQ(0u, Process_PluginEventProcess(&type, login != nullptr ? login : &scratch));
    return type;
  }
  static size_t occurrences(const std::string& text) {
    const std::string all = log->text();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

  static ClientLogCapture* log;
  static uint16_t port;
  std::vector<std::unique_ptr<StubPlugin>> plugins;
};

ClientLogCapture* PluginListener::log = nullptr;
uint16_t PluginListener::port = 0;

TEST_F(PluginListener, TheFirstPacketFixesTheMarksAndTheLoginReachesTheReader) {
  StubPlugin& plugin = connectPlugin();
  ASSERT_TRUE(plugin.sendLogin({"alice", "second text", "4242"}));
  UIPLUGIN_LOGIN_S login{};
  ASSERT_EQ(UIPLUGIN_EVENT_LOGIN, nextEvent(&login));
  EXPECT_STREQ(login.szUserName, "alice");
  EXPECT_STREQ(login.szSecond, "second text");
  EXPECT_STREQ(login.szVerifyCode, "4242");
  EXPECT_EQ(1u, Support_PluginConnectionCount());

  // A later packet with other marks is still an event, and the marks stay.
  PacketHead other;
  other.srcMark = kMarkCsdk;
  other.destMark = kMarkUi;
  other.connectType = kConnectAsync;
  other.module = kModulePref;
  other.code = kPluginLogout;
  ASSERT_TRUE(plugin.sendPacket(other, {}));
  EXPECT_EQ(UIPLUGIN_EVENT_LOGOUT, nextEvent());
  const int index = entryOf(Support_GetConnectFdBySource(MARK_PLUGIN, CONNECT_TYPE_ASYNC));
  ASSERT_GE(index, 0);
  EXPECT_EQ(MARK_PLUGIN, table().entries[index].uiSrcMark.load());
  EXPECT_EQ(MARK_UI, table().entries[index].uiDestMark.load());
  EXPECT_EQ(CONNECT_TYPE_ASYNC, table().entries[index].uiConnetType.load());
}


TEST_F(PluginListener, EventCodesOneToNineAreTheirOwnTypesAnyOtherIsZero) {
  StubPlugin& plugin = connectPlugin();
  const struct {
    uint32_t code;
    uint32_t type;
  } cases[] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 0}, {0, 0}, {0x10001, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(plugin.sendEvent(c.code));
    EXPECT_EQ(c.type, nextEvent()) << "code " << c.code;
  }
  // A login whose body is shorter than the record fills only what it holds.
  UIPLUGIN_LOGIN_S login;
  std::memset(&login, 'z', sizeof login);
  ASSERT_TRUE(plugin.sendEvent(kPluginLogin, Bytes{'b', 'o', 'b', 0}));
  EXPECT_EQ(UIPLUGIN_EVENT_LOGIN, nextEvent(&login));
  EXPECT_STREQ(login.szUserName, "bob");
  EXPECT_EQ('z', login.szUserName[4]);

  uint32_t type = 0;
  EXPECT_EQ(1u, Process_PluginEventProcess(nullptr, &login));
  EXPECT_EQ(1u, Process_PluginEventProcess(&type, nullptr));
  EXPECT_TRUE(log->contains("[Process plugin event process][invalid parameter!]"));
}

TEST_F(PluginListener, PacketsNotForTheClientAsEventsAreDropped) {
  StubPlugin& plugin = connectPlugin();
  PacketHead head;
  head.srcMark = kMarkPlugin;
  head.module = kModulePref;
  head.code = kPluginLogout;
  head.destMark = kMarkCsdk;  // another destination: a WARN line
  head.connectType = kConnectAsync;
  ASSERT_TRUE(plugin.sendPacket(head, {}));
  head.destMark = kMarkUi;  // the client, but not as an event
  head.connectType = kConnectSync;
  ASSERT_TRUE(plugin.sendPacket(head, {}));
  ASSERT_TRUE(plugin.sendEvent(kPluginInformation));
  EXPECT_EQ(UIPLUGIN_EVENT_INFO, nextEvent());  // the first event queued is the last packet
  EXPECT_EQ(0u, queueCount("PLUF"));
  EXPECT_TRUE(log->contains("[Process receive plugin packet proc][the packet dest is not ui]"));
}

TEST_F(PluginListener, TheFourSendsReachThePluginAndLeaveTheRecordsAsTheyWere) {
  StubPlugin& plugin = markedPlugin();
  Packet packet;

  UIPLUGIN_TIP_S tip{};
  tip.uiTipCode = 0x01020304;
  std::strcpy(tip.szTip, "tunnel up");
  const UIPLUGIN_TIP_S tipBefore = tip;
  ASSERT_EQ(0u, Process_SendTipToPlugin(5, &tip));
  ASSERT_EQ(ReadResult::Ok, plugin.receive(packet, 3s));
  EXPECT_EQ(24u + 1028u, kHeadSize + packet.body.size());
  EXPECT_EQ(5u, packet.head.code);
  EXPECT_EQ(kMarkUi, packet.head.srcMark);
  EXPECT_EQ(kMarkPlugin, packet.head.destMark);
  EXPECT_EQ(kConnectAsync, packet.head.connectType);
  EXPECT_EQ(kModulePref, packet.head.module);
  const auto decodedTip = decodeTip(packet);
  ASSERT_TRUE(decodedTip.has_value());
  EXPECT_EQ(0x01020304u, decodedTip->tipCode);
  EXPECT_EQ("tunnel up", decodedTip->text);
  EXPECT_EQ(0, std::memcmp(&tip, &tipBefore, sizeof tip));

  UIPLUGIN_INFO_S info{};
  info.uiWord0 = 7;
  info.uiWord4 = 0x00010002;
  std::strcpy(info.szText, "text");
  std::strcpy(info.szUserName, "carol");
  std::strcpy(info.szLoginAddr, "vpn.example.com");
  info.ucFlag = 1;
  info.aucBytes972[0] = 0xAB;
  info.uiWord1004 = 0xCAFE;
  const UIPLUGIN_INFO_S infoBefore = info;
  ASSERT_EQ(0u, Process_SendInfoToPlugin(&info));
  ASSERT_EQ(ReadResult::Ok, plugin.receive(packet, 3s));
  EXPECT_EQ(UIPLUGIN_CODE_INFO, packet.head.code);
  const auto decodedInfo = decodeInfo(packet);
  ASSERT_TRUE(decodedInfo.has_value());
  EXPECT_EQ(7u, decodedInfo->word0);
  EXPECT_EQ(0x00010002u, decodedInfo->word4);
  EXPECT_EQ("text", decodedInfo->text);
  EXPECT_EQ("carol", decodedInfo->user);
  EXPECT_EQ("vpn.example.com", decodedInfo->address);
  EXPECT_EQ(1, decodedInfo->flag);
  EXPECT_EQ(0xAB, decodedInfo->bytes972.at(0));
  EXPECT_EQ(0xCAFEu, decodedInfo->word1004);
  EXPECT_EQ(0, std::memcmp(&info, &infoBefore, sizeof info));

  UIPLUGIN_LOGIN_RET_S loginRet{};
  loginRet.stSslLoginRet.uiValue0 = 3;
  loginRet.stSslLoginRet.uiValue1 = 0x01000000;
  loginRet.stSslLoginRet.szText0[0] = 9;
  loginRet.stSslLoginRet.szText1[1023] = 8;
  loginRet.uiResult = 1;
  std::strcpy(loginRet.szMessage, "password expired");
  const UIPLUGIN_LOGIN_RET_S loginRetBefore = loginRet;
  ASSERT_EQ(0u, Process_SendLoginRetToPlugin(&loginRet));
  ASSERT_EQ(ReadResult::Ok, plugin.receive(packet, 3s));
  EXPECT_EQ(UIPLUGIN_CODE_LOGIN_RET, packet.head.code);
  const auto decodedRet = decodeLoginResult(packet);
  ASSERT_TRUE(decodedRet.has_value());
  EXPECT_EQ(3u, decodedRet->word0);
  EXPECT_EQ(0x01000000u, decodedRet->word4);
  EXPECT_EQ(9, decodedRet->bytes8.at(0));
  EXPECT_EQ(8, decodedRet->bytes72.at(1023));
  EXPECT_EQ(1u, decodedRet->result);
  EXPECT_EQ("password expired", decodedRet->message);
  EXPECT_EQ(0, std::memcmp(&loginRet, &loginRetBefore, sizeof loginRet));

  ASSERT_EQ(0u, Process_SendLoginoutToPlugin());
  ASSERT_EQ(ReadResult::Ok, plugin.receive(packet, 3s));
  EXPECT_TRUE(isLogoutNotice(packet));
  EXPECT_TRUE(log->contains("[Process send loginout to plugin][ui send loginout success!]"));
}

TEST_F(PluginListener, SendsWithoutAPluginOrARecordFail) {
  UIPLUGIN_TIP_S tip{};
  EXPECT_EQ(1u, Process_SendTipToPlugin(1, &tip));
  EXPECT_TRUE(log->contains("[Support get connect fd by source][get i socket connect [source mark is 3]:[connet type is 2]]"));
  UIPLUGIN_INFO_S info{};
  UIPLUGIN_LOGIN_RET_S loginRet{};
  EXPECT_EQ(1u, Process_SendInfoToPlugin(&info));
  EXPECT_EQ(1u, Process_SendLoginRetToPlugin(&loginRet));
  EXPECT_EQ(1u, Process_SendLoginoutToPlugin());
  EXPECT_EQ(1u, Process_SendTipToPlugin(1, nullptr));
  EXPECT_EQ(1u, Process_SendInfoToPlugin(nullptr));
  EXPECT_EQ(1u, Process_SendLoginRetToPlugin(nullptr));
  EXPECT_TRUE(log->contains("[Process send tip to plugin][invalid parameter!]"));
  EXPECT_TRUE(log->contains("[Process send info to plugin][invalid parameter!]"));
  EXPECT_TRUE(log->contains("[Process send login ret to plugin][invalid parameter!]"));

  // A connection that has not spoken has no marks: nothing can be sent to it yet.
  connectPlugin();
  EXPECT_EQ(1u, Process_SendLoginoutToPlugin());
}

TEST_F(PluginListener, TheSendTaskSendsWhatWasCopiedAndRefusesALengthMismatch) {
  StubPlugin& plugin = markedPlugin();
  VosQueueId sendQueue = VOS_QUEUE_NONE;
  ASSERT_EQ(VOS_OK, VOS_QueIdGet("PLUS", &sendQueue));
  char packet[24 + 4];
  Support_FillPacketHead(packet, MARK_UI, MARK_PLUGIN, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 6, sizeof packet);
  std::memcpy(packet + 24, "abcd", 4);
  // The head announces 4 body bytes; only 2 are handed over.
  ASSERT_EQ(0u, Support_WriteQueue(sendQueue, packet, 24 + 2));
  ASSERT_EQ(0u, Support_WriteQueue(sendQueue, packet, sizeof packet));
  Packet got;
  ASSERT_EQ(ReadResult::Ok, plugin.receive(got, 3s));
  EXPECT_EQ(6u, got.head.code);
  EXPECT_EQ((Bytes{'a', 'b', 'c', 'd'}), got.body);
  EXPECT_EQ(ReadResult::Timeout, plugin.receive(got, 200ms));
  EXPECT_TRUE(log->contains("[Plugin Send Thread][packet length 4 does not match the 26 bytes copied]"));

  // A packet for a destination no connection has.
  Support_FillPacketHead(packet, MARK_UI, MARK_CSDK, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 6, sizeof packet);
  EXPECT_EQ(1u, Process_PluginSendPacket(packet, sizeof packet));
  EXPECT_TRUE(log->contains("[Plugin Send Thread][Plugin Send Connect is closed!]"));
  EXPECT_EQ(1u, Process_PluginSendPacket(packet, 10));
}

TEST_F(PluginListener, AnEleventhConnectionIsRefusedAndTheTenStay) {
  for (uint32_t i = 0; i < UICONN_MAX_ENTRIES; ++i) connectPlugin();
  ASSERT_EQ(UICONN_MAX_ENTRIES, table().count.load());
  StubPlugin eleventh;
  ASSERT_TRUE(eleventh.connect(port));
  EXPECT_TRUE(eleventh.waitClosedByClient(3s));
  EXPECT_TRUE(log->contains("Plugin max connections arrive, exit"));
  EXPECT_EQ(UICONN_MAX_ENTRIES, table().count.load());
  for (auto& plugin : plugins) {
    ASSERT_TRUE(plugin->sendEvent(3));
    EXPECT_EQ(3u, nextEvent());
  }
}

TEST_F(PluginListener, ANewConnectionTakesTheFirstFreeEntryAndNoLiveOne) {
  connectPlugin();
  connectPlugin();
  connectPlugin();
  const VosSocket first = table().entries[0].socket.load();
  const VosSocket third = table().entries[2].socket.load();
  ASSERT_NE(0, first);
  ASSERT_NE(0, third);
  plugins[1]->close();
  // The entry is emptied first and counted out after its socket is closed.
  ASSERT_TRUE(waitUntil([] { return table().entries[1].socket.load() == 0 && table().count.load() == 2; }))
      << "count " << table().count.load();
  connectPlugin();
  EXPECT_NE(0, table().entries[1].socket.load());
  EXPECT_EQ(first, table().entries[0].socket.load());
  EXPECT_EQ(third, table().entries[2].socket.load());
  EXPECT_EQ(0, table().entries[3].socket.load());
}

// Bad input from a plugin ends that link only; the listener goes on.
TEST_F(PluginListener, BrokenPacketsEndTheirLinkAndTheListenerGoesOn) {
  uiTransportTestingSetTimeouts(0, 0, 300);
  const auto closeLines = [] {
    return occurrences("[plugin connection is disconnected from ui]") + occurrences("[Unkown connection is closed]");
  };
  const size_t closeLinesBefore = closeLines();
  Bytes negative(24, 0);
  negative[0] = 0, negative[3] = 3, negative[7] = 2, negative[11] = 2, negative[15] = 1, negative[19] = 2;
  negative[20] = 0x80;  // a length word read as negative
  Bytes oversized = negative;
  oversized[20] = 0x00, oversized[21] = 0x01, oversized[22] = 0x00, oversized[23] = 0x01;  // 64 KiB + 1
  const struct {
    const char* name;
    Bytes bytes;
    bool thenClose;
  } cases[] = {
      {"nothing, then an end", {}, true},
      {"part of a head, then an end", {0, 0, 0, 3, 0, 0}, true},
      {"part of a head, then silence", {0, 0, 0, 3, 0, 0}, false},
      {"a negative length", negative, false},
      {"a body above the limit", oversized, false},
  };
  for (const auto& c : cases) {
    StubPlugin& plugin = connectPlugin();
    if (!c.bytes.empty()) {
      ASSERT_TRUE(plugin.sendRaw(c.bytes)) << c.name;
    }
    if (c.thenClose) {
      plugin.close();
    } else {
      EXPECT_TRUE(plugin.waitClosedByClient(3s)) << c.name;
    }
    EXPECT_TRUE(waitUntil([] { return table().count.load() == 0; })) << c.name;
    plugins.clear();
  }
  EXPECT_EQ(0u, queueCount("PLUF"));
  EXPECT_EQ(0u, Support_PluginConnectionCount());
  // A link that never spoke closes without a line of its own.
  EXPECT_EQ(closeLinesBefore, closeLines());
  markedPlugin();
}

TEST_F(PluginListener, ASilenceOfAllLinksMakesTheTaskWaitAgainAndClosesNothing) {
  uiPluginTestingSetWaitMs(50);
  StubPlugin& plugin = markedPlugin();
  std::this_thread::sleep_for(300ms);  // several waits end without input
  EXPECT_EQ(1u, table().count.load());
  ASSERT_TRUE(plugin.sendEvent(4));
  EXPECT_EQ(4u, nextEvent());
  StubPlugin& second = connectPlugin();
  ASSERT_TRUE(second.sendEvent(5));
  EXPECT_EQ(5u, nextEvent());
  uiPluginTestingSetWaitMs(0);
}

TEST_F(PluginListener, AClosedPluginLinkLowersTheCountWithItsLine) {
  markedPlugin();
  EXPECT_EQ(1u, Support_PluginConnectionCount());
  plugins.clear();
  ASSERT_TRUE(waitUntil([] { return table().count.load() == 0; }));
  EXPECT_EQ(0u, Support_PluginConnectionCount());
  EXPECT_TRUE(log->contains("[plugin connection is disconnected from ui][fd is "));
}

TEST_F(PluginListener, APluginOfAnotherUserIsClosedWithALine) {
  if (!trelvio::test::canRunAsOtherUser()) GTEST_SKIP() << "starting a program as another user needs root and setpriv";
  trelvio::test::Program other(
      trelvio::test::asUser(65534, {TRELVIO_STUB_PLUGIN, "--port", std::to_string(port)}));
  EXPECT_EQ("connected", other.line());
  other.say("event 9");
  EXPECT_EQ("closed", other.line());
  EXPECT_TRUE(log->contains("[Process plugin][refused a connection not of this user]"));
  EXPECT_EQ(0u, table().count.load());
  EXPECT_EQ(0u, queueCount("PLUF"));
  markedPlugin();  // the own user's plugin is still served
}

// The search for a port, called directly; the running listener's table words are put back.
TEST(PluginListen, ATakenPortMovesTheSearchOnAndItStopsAtTheLastPort) {
  ClientLogCapture log;
  ASSERT_EQ(0, VOS_SocketLibInit());
  UICONN_TABLE_S& plugin = Support_PluginTable();
  const VosSocket savedSocket = plugin.listenSocket.load();
  const uint32_t savedPort = plugin.listenPort.load();

  // Two neighbouring ports, the first taken by another program.
  uint16_t taken = 0;
  Socket holder;
  for (int attempt = 0; attempt < 50 && !holder.valid(); ++attempt) {
    const uint16_t candidate = freePort();
    if (candidate >= 65535) continue;
    Socket first = listenLoopback(candidate, &taken);
    uint16_t next = 0;
    Socket probe = listenLoopback(static_cast<uint16_t>(candidate + 1), &next);
    if (first.valid() && probe.valid()) holder = std::move(first);
  }
  ASSERT_TRUE(holder.valid());
  ASSERT_EQ(0u, Process_PluginListen(taken));
  EXPECT_EQ(taken + 1u, plugin.listenPort.load());
  const std::string text = log.text();
  const size_t bindFailure = text.find("[Process plugin][Fail to Bind port]");
  const size_t listening = text.find("[Plugin listen][port " + std::to_string(taken + 1) + "]");
  ASSERT_NE(std::string::npos, bindFailure);
  ASSERT_NE(std::string::npos, listening);
  EXPECT_LT(bindFailure, listening);
  EXPECT_EQ(std::string::npos, text.find("[Process plugin][Fail to Bind port]", bindFailure + 1));
  VOS_CloseSocket(plugin.listenSocket.load());

  // The last port taken: no wrap to port 0 and below.
  uint16_t last = 0;
  Socket lastHolder = listenLoopback(65535, &last);
  EXPECT_EQ(1u, Process_PluginListen(65535));
  EXPECT_TRUE(log.contains("[Process plugin][No free plugin port from 65535 to 65535]"));
  EXPECT_EQ(1u, Process_PluginListen(65536));
  EXPECT_EQ(1u, Process_PluginListen(0));

  plugin.listenSocket.store(savedSocket);
  plugin.listenPort.store(savedPort);
}

}  // namespace
