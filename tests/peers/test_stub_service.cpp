// ctest-labels: host-only
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "service_fixture.h"


namespace {

using namespace service_fixture;

TEST_F(StubServiceTest, HandshakeAnnouncesTheCorePortAndNamesTheLinksByTheirHellos) {
  handshake();
  const std::vector<Received> all = service.received();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].link, Link::Control);
  EXPECT_EQ(all[0].bytes, portRequest());
  EXPECT_EQ(all[0].bytes.size(), kPortRequestSize);
  // The hellos arrive in either order; each names its own link.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(all[i].bytes.size(), 24u);
    EXPECT_EQ(all[i].head().connectType, all[i].link == Link::Request ? kConnectSync : kConnectAsync);
  }
  EXPECT_EQ(service.openLinks(Link::Control), 1u);
  EXPECT_EQ(service.openLinks(Link::Unknown), 0u);
}

TEST_F(StubServiceTest, PortAnswerCarriesTheCorePortBigEndian) {
  control = rawnet::connectTo(service.controlPort());
  ASSERT_TRUE(rawnet::sendAll(control, portRequest()));
  const rawnet::ReadOutcome answer = rawnet::readPacket(control, kWaitMs);
  expectHead(answer.bytes, kMarkRpc, kMarkUi, kConnectAsync, kModulePref, 0x10008, 4);
  ASSERT_EQ(answer.bytes.size(), 28u);
  EXPECT_EQ(rawnet::be32(answer.bytes.data() + 24), service.corePort());
}

struct PortCase {
  const char* name;
  Reply reply;
  size_t expectBytes;  // bytes that reach the client
  bool ended;
  bool reset;
};

TEST_F(StubServiceTest, PortRequestRefusalsAndFaults) {
  const PortCase cases[] = {
      {"refusal 0x10007", Reply::answer(0x10007), 24, false, false},
      {"wrong kind", Reply::answer(0x20000), 24, false, false},
      {"short port body", Reply::answer(0x10008, Body().be16(0, 1)), 26, false, false},
      {"port 0", Reply::answer(0x10008, Body().be32(0, 0)), 28, false, false},
      {"silence", Reply::silence(), 0, false, false},
      {"close", Reply::close(), 0, true, false},
      {"reset", Reply::reset(), 0, false, true},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    service.setPortReply(c.reply);
    const int fd = rawnet::connectTo(service.controlPort());
    ASSERT_TRUE(rawnet::sendAll(fd, portRequest()));
    const bool silent = c.expectBytes == 0 && !c.ended && !c.reset;
    rawnet::ReadOutcome got = rawnet::readUpTo(fd, c.expectBytes > 0 ? c.expectBytes : 64, silent ? 300 : kWaitMs);
    if (!silent && !got.ended && !got.reset) {
      const rawnet::ReadOutcome more = rawnet::readUpTo(fd, 1, 50);
      EXPECT_TRUE(more.bytes.empty());
    }
    EXPECT_EQ(got.bytes.size(), c.expectBytes);
    EXPECT_EQ(got.ended, c.ended);
    EXPECT_EQ(got.reset, c.reset);
    if (c.expectBytes >= 24) {
      EXPECT_EQ(rawnet::be32(got.bytes.data() + 16), c.reply.code);
      EXPECT_EQ(rawnet::be32(got.bytes.data() + 20), c.expectBytes - 24);
    }
    ::close(fd);
  }
}

TEST_F(StubServiceTest, RequestsAreAnsweredFromTheScriptInOrderAndTheLastReplyRepeats) {
  handshake();
  // An SSL login answer record: only its words are big-endian.
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x30007, Body(32).be32(16, 1).be16(28, 7))));
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x20000)));
  const rawnet::Bytes login(1980, 0x41);
  for (uint32_t expected : {0x30007u, 0x20000u, 0x20000u}) {
    const rawnet::Bytes sent = sendRequest(kModuleAuth, 5, login);
    const rawnet::ReadOutcome answer = rawnet::readPacket(request, kWaitMs);
    const uint32_t length = expected == 0x30007u ? 32 : 0;
    expectHead(answer.bytes, kMarkCsdk, kMarkUi, kConnectSync, kModuleAuth, expected, length);
    if (length == 32) {
      EXPECT_EQ(rawnet::be32(answer.bytes.data() + 24 + 16), 1u);
      EXPECT_EQ(answer.bytes[24 + 28], 0);
      EXPECT_EQ(answer.bytes[24 + 29], 7);
    }
  }
  ASSERT_TRUE(service.waitReceived(Link::Request, 4, 3s));
  EXPECT_EQ(service.receivedOn(Link::Request).back().bytes.size(), 24u + 1980u);
}

TEST_F(StubServiceTest, UnscriptedRequestsAndTheUpdateStartGetNoAnswer) {
  handshake();
  EXPECT_FALSE(service.script(kModulePref, kCodeUpdateStart, Reply::answer(0x10000)));
  sendRequest(kModuleCfm, 3);
  ASSERT_TRUE(rawnet::sendAll(control, rawnet::packet(kMarkUi, kMarkRpc, kConnectAsync, kModulePref, kCodeUpdateStart,
                                                      rawnet::Bytes(8, 1))));
  EXPECT_TRUE(rawnet::readUpTo(request, 24, 300).bytes.empty());
  EXPECT_TRUE(rawnet::readUpTo(control, 24, 50).bytes.empty());
  ASSERT_TRUE(service.waitReceived(Link::Control, 2, 3s));
  EXPECT_EQ(service.receivedOn(Link::Control)[1].head().code, kCodeUpdateStart);
}

// The update start runs "update/TrelvioUpdate" beside the client's updater path, in the
// user's temporary folder, with the record's texts joined into argv[0]; a missing updater
// or the knob starts nothing.
TEST_F(StubServiceTest, UpdateStartRunsTheUpdaterBesideTheClient) {
  namespace fs = std::filesystem;
  const fs::path root = std::getenv("TRELVIO_PROFILE_ROOT");
  const fs::path temp = root / "AppData/Local/Temp";
  const fs::path app = fs::path(testing::TempDir()) / "update-start-app";
  fs::create_directories(temp);
  fs::remove_all(app);
  fs::create_directories(app / "update");
  const fs::path recorded = temp / "argv0.txt";
  fs::remove(recorded);

  rawnet::Bytes record(810, 0);
  const auto put = [&record](size_t offset, const std::string& text) {
    std::memcpy(record.data() + offset, text.data(), text.size());
  };
  put(0, (app / "TrelvioUpdate.exe;").string());
  put(260, (temp / "TrelvioInstaller/trelvio-win-32.exe").string());
  put(520, "https://gw.test/app/trelvio-win-32.exe");
  put(776, "alice");
  record[808] = 'Y';
  handshake();
  const auto send = [&] {
    ASSERT_TRUE(rawnet::sendAll(control, rawnet::packet(kMarkUi, kMarkRpc, kConnectAsync, kModulePref,
                                                        kCodeUpdateStart, record)));
  };
  const auto waitRecorded = [&recorded](std::chrono::milliseconds wait) {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      std::ifstream in(recorded);
      std::stringstream text;
      text << in.rdbuf();
      if (!text.str().empty()) return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
  };

  send();  // no updater there yet
  ASSERT_TRUE(service.waitReceived(Link::Control, 2, 3s));
  fs::copy_file(TRELVIO_ARGV_RECORDER, app / "update/TrelvioUpdate");
  service.setStartsUpdater(false);
  send();
  ASSERT_TRUE(service.waitReceived(Link::Control, 3, 3s));
  EXPECT_EQ(waitRecorded(std::chrono::milliseconds(300)), "");

  service.setStartsUpdater(true);
  send();
  EXPECT_EQ(waitRecorded(3s), (temp / "TrelvioInstaller/trelvio-win-32.exe").string() +
                                  ";https://gw.test/app/trelvio-win-32.exe;alice;Y");
  fs::remove(recorded);
  fs::remove_all(app);
}

TEST_F(StubServiceTest, NotificationsGoOutOnTheNotificationLink) {
  EXPECT_FALSE(service.notify(0xB0004));  // no link yet
  handshake();
  ASSERT_TRUE(service.notify(0xB0004));
  ASSERT_TRUE(service.notify(0x8002f, Body(4).be32(0, 9)));
  ASSERT_TRUE(service.sendPacket(Link::Notification, PacketHead{kMarkCsdk, kMarkPlugin, kConnectAsync, 1, 0xB0000, 0}, {}));
  rawnet::ReadOutcome first = rawnet::readPacket(notification, kWaitMs);
  expectHead(first.bytes, kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0xB0004, 0);
  rawnet::ReadOutcome second = rawnet::readPacket(notification, kWaitMs);
  expectHead(second.bytes, kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0x8002f, 4);
  rawnet::ReadOutcome third = rawnet::readPacket(notification, kWaitMs);
  expectHead(third.bytes, kMarkCsdk, kMarkPlugin, kConnectAsync, kModulePref, 0xB0000, 0);
  EXPECT_TRUE(rawnet::readUpTo(request, 1, 50).bytes.empty());
}

struct EndCase {
  const char* name;
  Reply reply;
  size_t bytes;
  bool ended;
  bool reset;
};

TEST_F(StubServiceTest, AnswersThatEndTheLink) {
  const EndCase cases[] = {
      {"short body, then the end", Reply::answer(0xD0002, rawnet::Bytes(10, 1)).length(100).thenClose(), 34, true, false},
      {"part of a head, then a reset", Reply::answer(0xD0002).cut(7).thenReset(), 7, false, true},
      {"close instead of an answer", Reply::close(), 0, true, false},
      {"reset instead of an answer", Reply::reset(), 0, false, true},
  };
  uint32_t code = 100;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    handshake();
    ASSERT_TRUE(service.script(kModuleCfm, ++code, c.reply));
    sendRequest(kModuleCfm, code);
    const rawnet::ReadOutcome got = rawnet::readUpTo(request, 200, kWaitMs);
    EXPECT_EQ(got.bytes.size(), c.bytes);
    EXPECT_EQ(got.ended, c.ended);
    EXPECT_EQ(got.reset, c.reset);
    for (int* fd : {&control, &request, &notification}) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

TEST_F(StubServiceTest, LinksEndedOnCommand) {
  handshake();
  EXPECT_TRUE(service.closeLink(Link::Notification));
  EXPECT_TRUE(rawnet::readUpTo(notification, 1, kWaitMs).ended);
  EXPECT_TRUE(service.resetLink(Link::Control));
  EXPECT_TRUE(rawnet::readUpTo(control, 1, kWaitMs).reset);
  EXPECT_FALSE(service.closeLink(Link::Notification));  // already gone
  // Part of a packet, sent raw, as a link that breaks mid-packet would leave it.
  EXPECT_TRUE(service.sendRaw(Link::Request, rawnet::Bytes{0, 0, 0, 4, 0}));
  EXPECT_EQ(rawnet::readUpTo(request, 24, 300).bytes.size(), 5u);
}

TEST_F(StubServiceTest, RecordsWhatTheClientSentAndHowItEnded) {
  handshake();
  // A packet cut short by the client's end is still recorded, as far as it came.
  rawnet::Bytes partial = rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, kModuleAuth, 8, rawnet::Bytes(10, 9));
  partial.resize(30);
  ASSERT_TRUE(rawnet::sendAll(request, partial));
  ::shutdown(request, SHUT_WR);
  ASSERT_TRUE(service.waitClosedByClient(Link::Request, 1, 3s));
  const std::vector<Received> onRequest = service.receivedOn(Link::Request);
  ASSERT_EQ(onRequest.size(), 2u);
  EXPECT_EQ(onRequest[1].bytes, partial);

  // Even a few bytes of a head are kept; the words they did not bring read as 0.
  const int shortLived = rawnet::connectTo(service.controlPort());
  ASSERT_TRUE(rawnet::sendAll(shortLived, rawnet::Bytes{0, 0, 0, 2, 0, 0}));
  ::close(shortLived);
  ASSERT_TRUE(service.waitClosedByClient(Link::Control, 1, 3s));
  const Received cut = service.receivedOn(Link::Control).back();
  EXPECT_EQ(cut.bytes.size(), 6u);
  EXPECT_EQ(cut.head().srcMark, 2u);
  EXPECT_EQ(cut.head().length, 0u);

  // A link that never said hello stays unnamed and gets nothing.
  const int stranger = rawnet::connectTo(service.corePort());
  ASSERT_TRUE(rawnet::sendAll(stranger, rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, kModuleAuth, 5)));
  ASSERT_TRUE(service.waitReceived(Link::Unknown, 1, 3s));
  EXPECT_TRUE(rawnet::readUpTo(stranger, 1, 100).bytes.empty());

  // An announced body above the service's limit ends that link.
  ASSERT_TRUE(rawnet::sendAll(stranger, rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, kModuleAuth, 5)));
  rawnet::Bytes huge = rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, kModuleAuth, 5);
  rawnet::be32(huge.data() + 20, 0x7FFFFFFFu);
  ASSERT_TRUE(rawnet::sendAll(stranger, huge));
  EXPECT_TRUE(rawnet::readUpTo(stranger, 1, kWaitMs).ended);
  ::close(stranger);
}

TEST(StubServiceStart, BusyControlPortFailsTheStart) {
  StubService first;
  StubService::Config config;
  config.controlPort = 0;
  ASSERT_TRUE(first.start(config));
  StubService second;
  config.controlPort = first.controlPort();
  EXPECT_FALSE(second.start(config));
  // A refused connection: nothing listens once the service stopped.
  const uint16_t port = first.controlPort();
  first.stop();
  EXPECT_LT(rawnet::connectTo(port), 0);
}

}  // namespace

namespace {

using namespace service_fixture;

// A client that stops reading holds up only its own link; nothing is lost once it reads.
TEST_F(StubServiceTest, ABurstToAClientThatDoesNotReadWaitsForRoom) {
  handshake();
  const rawnet::Bytes body(4000, 0x5A);
  constexpr int kCount = 2000;  // about 8 MB: more than the socket buffers hold
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(service.notify(0xB0000 + static_cast<uint32_t>(i % 5), body));
  // The service still answers on its other links meanwhile.
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0xA0000)));
  sendRequest(kModuleAuth, 8);
  EXPECT_EQ(rawnet::readPacket(request, kWaitMs).bytes.size(), 24u);
  for (int i = 0; i < kCount; ++i) {
    const rawnet::ReadOutcome got = rawnet::readPacket(notification, kWaitMs);
    ASSERT_EQ(got.bytes.size(), 24u + body.size()) << i;
    ASSERT_EQ(rawnet::be32(got.bytes.data() + 16), 0xB0000u + static_cast<uint32_t>(i % 5)) << i;
  }
}

}  // namespace
