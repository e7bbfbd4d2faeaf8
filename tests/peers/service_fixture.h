// The client's side of the stand-in service tests: a raw handshake and raw requests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "raw_client.h"
#include "stub_service.h"

namespace service_fixture {

using namespace trelvio::peers;
using namespace std::chrono_literals;


constexpr int kWaitMs = 3000;

class StubServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(service.start(config));
  }
  void TearDown() override {
    for (int fd : {control, request, notification}) {
      if (fd >= 0) ::close(fd);
    }
  }

  rawnet::Bytes portRequest() {
    rawnet::Bytes body(292, 0);
    std::memcpy(body.data(), "alice", 5);
    std::memcpy(body.data() + 32, "/opt/trelvio", 12);
    return rawnet::packet(kMarkUi, kMarkRpc, kConnectAsync, kModulePref, kCodeHello, body);
  }

  // The client's side of the handshake: port request, then the two core links with hellos.
  void handshake() {
    control = rawnet::connectTo(service.controlPort());
    ASSERT_GE(control, 0);
    ASSERT_TRUE(rawnet::sendAll(control, portRequest()));
    rawnet::ReadOutcome answer = rawnet::readPacket(control, kWaitMs);
    ASSERT_EQ(answer.bytes.size(), 28u);
    const uint16_t port = static_cast<uint16_t>(rawnet::be32(answer.bytes.data() + 24));
    request = rawnet::connectTo(port);
    ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, kModulePref, kCodeHello)));
    notification = rawnet::connectTo(port);
    ASSERT_TRUE(rawnet::sendAll(notification, rawnet::packet(kMarkUi, kMarkCsdk, kConnectAsync, kModulePref, kCodeHello)));
    ASSERT_TRUE(service.waitLinks(Link::Request, 1, 3s));
    ASSERT_TRUE(service.waitLinks(Link::Notification, 1, 3s));
  }

  rawnet::Bytes sendRequest(uint32_t module, uint32_t code, const rawnet::Bytes& body = {}) {
    const rawnet::Bytes bytes = rawnet::packet(kMarkUi, kMarkCsdk, kConnectSync, module, code, body);
    EXPECT_TRUE(rawnet::sendAll(request, bytes));
    return bytes;
  }

  StubService service;
  int control = -1, request = -1, notification = -1;
};

inline void expectHead(const rawnet::Bytes& p, uint32_t src, uint32_t dest, uint32_t type, uint32_t module, uint32_t code,
                uint32_t length) {
  ASSERT_GE(p.size(), 24u);
  EXPECT_EQ(rawnet::be32(p.data()), src);
  EXPECT_EQ(rawnet::be32(p.data() + 4), dest);
  EXPECT_EQ(rawnet::be32(p.data() + 8), type);
  EXPECT_EQ(rawnet::be32(p.data() + 12), module);
  EXPECT_EQ(rawnet::be32(p.data() + 16), code);
  EXPECT_EQ(rawnet::be32(p.data() + 20), length);
}

}  // namespace service_fixture
