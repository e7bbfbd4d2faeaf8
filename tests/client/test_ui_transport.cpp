// ctest-labels: host-only
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "client_log_capture.h"
#include "stub_service.h"
#include "ui_msg_head.h"
#include "ui_transport.h"
#include "ui_transport_testing.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

constexpr uint32_t kShortTimeoutMs = 2000;

// Windows Sockets wants its start-up once per process before the first socket.
const int kSocketLibStarted = VOS_SocketLibInit();

// A request packet as the requests build it: head and body in one cleared allocation.
std::vector<char> request(uint32_t module, uint32_t code, uint32_t bodyLength = 0) {
  std::vector<char> packet(UIMSG_HEAD_LEN + bodyLength, 'x');
  Support_FillPacketHead(packet.data(), MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, module, code,
                         static_cast<uint32_t>(packet.size()));
  return packet;
}

uint32_t recvTimeoutOf(VosSocket s) {
  uint32_t ms = 99;
  int length = sizeof ms;
  VOS_Getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &length);
  return ms;
}

// The client's two core links to a running stand-in service, named by their hellos.
class TransportTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, kSocketLibStarted);
    vosMemTestingFailAfter(-1);
    StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(service.start(config));
    ASSERT_EQ(0u, Support_ConnectLocal(service.corePort(), &requestLink));
    ASSERT_EQ(0u, Support_ConnectLocal(service.corePort(), &notificationLink));
    hello(requestLink, CONNECT_TYPE_SYNC);
    hello(notificationLink, CONNECT_TYPE_ASYNC);
    ASSERT_TRUE(service.waitLinks(Link::Request, 1, 3s));
    ASSERT_TRUE(service.waitLinks(Link::Notification, 1, 3s));
    liveBlocks = vosMemTestingLiveBlocks();
  }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    for (VosSocket s : {requestLink, notificationLink}) {
      if (s > 0) VOS_CloseSocket(s);
    }
    service.stop();
  }
  void hello(VosSocket s, uint32_t type) {
    char head[UIMSG_HEAD_LEN];
    Support_FillPacketHead(head, MARK_UI, MARK_CSDK, type, UIMSG_MODULE_PREF, 0x10006, UIMSG_HEAD_LEN);
    ASSERT_EQ(24, Support_SendPacket(s, head, sizeof head));
  }
  uint32_t ask(uint32_t module, uint32_t code, uint32_t timeoutMs = kShortTimeoutMs) {
    const std::vector<char> packet = request(module, code);
    return Support_SyncSend(requestLink, packet.data(), static_cast<uint32_t>(packet.size()), &answer, &answerLength,
                            timeoutMs);
  }
  void freeAnswer() {
    VOS_Free(answer);
    answer = nullptr;
  }

  ClientLogCapture log;
  StubService service;
  VosSocket requestLink = 0;
  VosSocket notificationLink = 0;
  long liveBlocks = 0;
  char* answer = nullptr;
  uint32_t answerLength = 0;
};

TEST_F(TransportTest, AnswerIsOneBufferWithAZeroAfterTheBody) {
  for (uint32_t bodyLength : {0u, 32u, 36996u}) {
    service.clearScript();
    Body body = Body().size(bodyLength);
    if (bodyLength >= 4) body.be32(0, 0xA1B2C3D4);
    service.script(UIMSG_MODULE_AUTH, 5, Reply::answer(0x20000, body));
    ASSERT_EQ(0u, ask(UIMSG_MODULE_AUTH, 5)) << bodyLength;
    ASSERT_EQ(UIMSG_HEAD_LEN + bodyLength, answerLength);
    const UIMSG_HEAD_S head = Support_ReadPacketHead(answer);
    EXPECT_EQ(0x20000u, head.uiMsgCode);
    EXPECT_EQ(bodyLength, head.uiMsgLen);
    EXPECT_EQ('\0', answer[answerLength]);
    if (bodyLength >= 4) {
      EXPECT_EQ(0xA1, static_cast<unsigned char>(answer[24]));
    }
    EXPECT_EQ(0u, recvTimeoutOf(requestLink));
    EXPECT_EQ(liveBlocks + 1, vosMemTestingLiveBlocks());  // one allocation per answer
    freeAnswer();
  }
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
  // The requests went out whole, behind the hello.
  ASSERT_TRUE(service.waitReceived(Link::Request, 4, 3s));
  EXPECT_EQ(24u, service.receivedOn(Link::Request).back().bytes.size());
}

TEST_F(TransportTest, BrokenAnswersFailWithNothingLeftAndTheTimeoutCleared) {
  struct Case {
    const char* name;
    Reply reply;
  };
  // Each case ends the link, so each runs on fresh links.
  const Case cases[] = {
      {"closed before answering", Reply::close()},
      {"reset before answering", Reply::reset()},
      {"part of a head", Reply::answer(0x20000, Body().size(32)).cut(10).thenClose()},
      {"part of a body", Reply::answer(0x20000, Body().size(32)).cut(40).thenClose()},
      {"body shorter than announced", Reply::answer(0x20000, Body().size(8)).length(32).thenClose()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    service.script(UIMSG_MODULE_AUTH, 5, c.reply);
    answer = reinterpret_cast<char*>(this);
    answerLength = 12345;
    EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 5));
    EXPECT_EQ(reinterpret_cast<char*>(this), answer);  // out values untouched
    EXPECT_EQ(12345u, answerLength);
    EXPECT_EQ(0u, recvTimeoutOf(requestLink));
    EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
    answer = nullptr;
  }
}

TEST_F(TransportTest, OversizedAnswerFailsBeforeAllocatingAndShutsTheRequestLink) {
  for (uint32_t announced : {0xFFFFFFF0u, 0x7FFFFFFFu, UIMSG_MAX_BODY_LEN + 1}) {
    SCOPED_TRACE(announced);
    TearDown();
    SetUp();
    service.script(UIMSG_MODULE_AUTH, 5, Reply::answer(0x20000, Body().size(8)).length(announced));
    service.script(UIMSG_MODULE_AUTH, 17, Reply::answer(0x20000));
    vosMemTestingFailAfter(0);  // an allocation attempt would log "Malloc failed"
    EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 5));
    EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
    EXPECT_FALSE(log.contains("Malloc failed"));
    EXPECT_TRUE(log.contains("above the limit of 65536"));
    vosMemTestingFailAfter(-1);
    // The stream is out of step: later requests fail at once rather than misread it.
    const size_t received = service.receivedOn(Link::Request).size();
    EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 17));
    EXPECT_TRUE(log.contains("Link out of step after a packet taken in part, shut down, fd is"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received, service.receivedOn(Link::Request).size()) << "a request went out on the shut link";
  }
}

TEST_F(TransportTest, TheLargestAllowedBodyIsTaken) {
  service.script(UIMSG_MODULE_CFM, 1, Reply::answer(0x20000, Body().size(UIMSG_MAX_BODY_LEN)));
  ASSERT_EQ(0u, ask(UIMSG_MODULE_CFM, 1));
  EXPECT_EQ(UIMSG_HEAD_LEN + UIMSG_MAX_BODY_LEN, answerLength);
  freeAnswer();
}

TEST_F(TransportTest, AllocationFailureFreesLogsAndFails) {
  service.script(UIMSG_MODULE_AUTH, 5, Reply::answer(0x20000, Body().size(32)));
  vosMemTestingFailAfter(0);
  EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 5));
  vosMemTestingFailAfter(-1);
  EXPECT_TRUE(log.contains("Malloc failed"));
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
  EXPECT_EQ(0u, recvTimeoutOf(requestLink));
}

TEST_F(TransportTest, ATricklingPeerMeetsOneDeadlineForTheWholeAnswer) {
  // 56 bytes 40 ms apart take over 2 s; every single receive is far shorter than the deadline.
  service.script(UIMSG_MODULE_AUTH, 5, Reply::answer(0x20000, Body().size(32)).trickled(40ms));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 5, 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(0u, recvTimeoutOf(requestLink));
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}

TEST_F(TransportTest, ALateAnswerIsNotTakenForTheNextRequestsAnswer) {
  service.script(UIMSG_MODULE_AUTH, 5, Reply::answer(0x30004, Body().size(32)).late(400ms));
  service.script(UIMSG_MODULE_AUTH, 17, Reply::answer(0x20000, Body().size(16)));
  EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 5, 100));
  std::this_thread::sleep_for(600ms);  // the late answer now waits on the link
  ASSERT_EQ(0u, ask(UIMSG_MODULE_AUTH, 17));
  EXPECT_EQ(0x20000u, Support_ReadPacketHead(answer).uiMsgCode);
  EXPECT_EQ(40u, answerLength);
  freeAnswer();
}

// An answer given up halfway leaves its tail on the way: the link is shut, so the tail can
// never pass for the next request's answer.
TEST_F(TransportTest, AnAnswerGivenUpHalfwayShutsTheLinkAndNoLaterRequestReadsItsTail) {
  const struct {
    const char* name;
    size_t stallAfter;
  } cases[] = {{"in the head", 10}, {"in the body", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    service.script(UIMSG_MODULE_EPS, 12, Reply::answer(0x20000, Body().size(32)).stall(c.stallAfter, 1000ms));
    service.script(UIMSG_MODULE_AUTH, 17, Reply::answer(0x30004, Body().size(16)));
    EXPECT_EQ(1u, ask(UIMSG_MODULE_EPS, 12, 400));
    EXPECT_TRUE(log.contains("Link out of step after a packet taken in part, shut down, fd is"));
    EXPECT_EQ(0u, recvTimeoutOf(requestLink));
    // Asked before the tail comes, and again once it has come.
    for (int round = 0; round < 2; ++round) {
      answer = nullptr;
      EXPECT_EQ(1u, ask(UIMSG_MODULE_AUTH, 17)) << "round " << round << " took an answer";
      EXPECT_EQ(nullptr, answer);
      std::this_thread::sleep_for(700ms);
    }
    EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
  }
}

TEST_F(TransportTest, NullArgumentsFailAtOnce) {
  const std::vector<char> packet = request(UIMSG_MODULE_AUTH, 5);
  EXPECT_EQ(1u, Support_SyncSend(requestLink, nullptr, 24, &answer, &answerLength, 100));
  EXPECT_EQ(1u, Support_SyncSend(requestLink, packet.data(), 24, nullptr, &answerLength, 100));
  EXPECT_EQ(1u, Support_SyncSend(requestLink, packet.data(), 24, &answer, nullptr, 100));
  EXPECT_EQ(-1, Support_RecvPacket(notificationLink, nullptr));
  EXPECT_TRUE(log.contains("Input Null Pointer"));
}

TEST_F(TransportTest, RecvPacketReturnsTheBodyLength) {
  ASSERT_TRUE(service.notify(0x10001, Body().size(20).be32(0, 7)));
  ASSERT_TRUE(service.notify(0x10002));
  char* packet = nullptr;
  ASSERT_EQ(20, Support_RecvPacket(notificationLink, &packet));
  UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
  EXPECT_EQ(0x10001u, head.uiMsgCode);
  EXPECT_EQ(MARK_CSDK, head.uiSrcMark);
  EXPECT_EQ(7u, ntohl(*reinterpret_cast<uint32_t*>(packet + 24)));
  EXPECT_EQ('\0', packet[44]);
  VOS_Free(packet);
  ASSERT_EQ(0, Support_RecvPacket(notificationLink, &packet));
  EXPECT_EQ('\0', packet[24]);
  VOS_Free(packet);
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}

TEST_F(TransportTest, RecvPacketRefusesBadLengthsAndShortPackets) {
  struct Case {
    const char* name;
    uint32_t announced;
    size_t sent;  // bytes of the packet sent before the close
  };
  const Case cases[] = {
      {"negative length", 0xFFFFFFF0u, 24},
      {"above the cap", UIMSG_MAX_BODY_LEN + 1, 24},
      {"part of a head", 8, 10},
      {"part of a body", 8, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    PacketHead head{kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0x10001, c.announced};
    Bytes bytes(kHeadSize + 8, 0);
    encodeHead(head, bytes.data());
    bytes.resize(c.sent);
    ASSERT_TRUE(service.sendRaw(Link::Notification, bytes));
    ASSERT_TRUE(service.closeLink(Link::Notification));
    char* packet = reinterpret_cast<char*>(this);
    vosMemTestingFailAfter(c.announced > UIMSG_MAX_BODY_LEN ? 0 : -1);
    EXPECT_EQ(-1, Support_RecvPacket(notificationLink, &packet));
    vosMemTestingFailAfter(-1);
    EXPECT_EQ(reinterpret_cast<char*>(this), packet);
    EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
    EXPECT_FALSE(log.contains("Malloc failed"));
  }
}

TEST_F(TransportTest, ThePacketRestHasADeadlineAndTheOwnTimeoutComesBack) {
  uiTransportTestingSetTimeouts(0, 0, 300);
  PacketHead head{kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0x10001, 8};
  Bytes bytes(kHeadSize + 8, 0x5A);
  encodeHead(head, bytes.data());
  const Bytes firstPart(bytes.begin(), bytes.begin() + 10);
  const Bytes restPart(bytes.begin() + 10, bytes.end());
  char* packet = nullptr;

  // The peer stops after part of a head: the receive ends at the deadline, not never.
  ASSERT_EQ(0, Support_SetRecvTimeout(notificationLink, 0));
  ASSERT_TRUE(service.sendRaw(Link::Notification, firstPart));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, Support_RecvPacket(notificationLink, &packet));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(0u, recvTimeoutOf(notificationLink));
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());

  // A packet whose rest comes within the deadline is taken, and the socket's time-out stays its own.
  TearDown();
  SetUp();
  uiTransportTestingSetTimeouts(0, 0, 2000);
  ASSERT_EQ(0, Support_SetRecvTimeout(notificationLink, 5000));
  ASSERT_TRUE(service.sendRaw(Link::Notification, firstPart));
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    service.sendRaw(Link::Notification, restPart);
  });
  EXPECT_EQ(8, Support_RecvPacket(notificationLink, &packet));
  later.join();
  EXPECT_EQ(5000u, recvTimeoutOf(notificationLink));
  VOS_Free(packet);
  uiTransportTestingSetTimeouts(0, 0, 0);
}

TEST_F(TransportTest, SendPacketSendsLargePacketsWhole) {
  std::vector<char> packet(200 * 1024 + 24);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<char>(i * 7);
  Support_FillPacketHead(packet.data(), MARK_UI, MARK_CSDK, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 3,
                         static_cast<uint32_t>(packet.size()));
  ASSERT_EQ(static_cast<int>(packet.size()),
            Support_SendPacket(notificationLink, packet.data(), static_cast<int>(packet.size())));
  ASSERT_TRUE(service.waitReceived(Link::Notification, 2, 5s));
  const Bytes got = service.receivedOn(Link::Notification).back().bytes;
  ASSERT_EQ(packet.size(), got.size());
  EXPECT_EQ(0, std::memcmp(packet.data(), got.data(), got.size()));
}

TEST(TransportLink, ConnectToAClosedPortFailsWithoutALine) {
  ClientLogCapture log;
  const VosSocket listener = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, VOS_Bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  int length = sizeof address;
  ASSERT_EQ(0, VOS_Getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
  VOS_CloseSocket(listener);  // bound, never listening: the port refuses
  VosSocket s = 4242;
  EXPECT_EQ(1u, Support_ConnectLocal(ntohs(address.sin_port), &s));
  EXPECT_EQ(4242, s);
  EXPECT_EQ("", log.text());
}

TEST(TransportLink, TimeoutsAndReceiveBufferResetReadBack) {
  StubService service;
  ASSERT_TRUE(service.start(StubService::Config{0, 0}));
  VosSocket s = 0;
  ASSERT_EQ(0u, Support_ConnectLocal(service.corePort(), &s));
  EXPECT_EQ(0, Support_SetRecvTimeout(s, 1500));
  EXPECT_EQ(1500u, recvTimeoutOf(s));
  EXPECT_EQ(0, Support_SetSendTimeout(s, 700));
  uint32_t ms = 0;
  int length = sizeof ms;
  VOS_Getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&ms), &length);
  EXPECT_EQ(700u, ms);

  int before = 0;
  length = sizeof before;
  VOS_Getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&before), &length);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, Process_ResetRecvBuffer(s));
  int after = 0;
  length = sizeof after;
  VOS_Getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&after), &length);
  EXPECT_EQ(before, after);  // the buffer does not grow call by call
  VOS_CloseSocket(s);
}

}  // namespace
