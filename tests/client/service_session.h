// A running stand-in service and the client's request link to its core, saved in the
// service table as the request functions look it up ({client, core, sync}). The tests of
// every request function share it: script an answer, call the function, read what the
// service received.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "client_log_capture.h"
#include "stub_service.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_transport.h"
#include "ui_transport_testing.h"
#include "xkr_mem_testing.h"

class ServiceSessionTest : public testing::Test {
 protected:
  static constexpr uint32_t kShortTimeoutMs = 2000;

  void SetUp() override {
    ASSERT_EQ(0, VOS_SocketLibInit());
    vosMemTestingFailAfter(-1);
    uiTransportTestingSetTimeouts(kShortTimeoutMs, kShortTimeoutMs, kShortTimeoutMs);
    Process_ClearConnectTable();
    trelvio::peers::StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(service.start(config));
    ASSERT_EQ(0u, Process_ConnectAndSave(service.corePort(), MARK_CSDK, CONNECT_TYPE_SYNC, &requestLink));
    char head[UIMSG_HEAD_LEN];
    Support_FillPacketHead(head, MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_PREF, 0x10006, UIMSG_HEAD_LEN);
    ASSERT_EQ(static_cast<int>(UIMSG_HEAD_LEN), Support_SendPacket(requestLink, head, sizeof head));
    ASSERT_TRUE(service.waitLinks(trelvio::peers::Link::Request, 1, std::chrono::seconds(3)));
    liveBlocks = vosMemTestingLiveBlocks();
  }

  void TearDown() override {
    Process_ClearConnectTable();
    if (requestLink > 0) VOS_CloseSocket(requestLink);
    service.stop();
    uiTransportTestingSetTimeouts(0, 0, 0);
  }

  // The requests the service received on the request link, the hello left out.
  std::vector<trelvio::peers::Received> requests() const {
    std::vector<trelvio::peers::Received> all = service.receivedOn(trelvio::peers::Link::Request);
    if (!all.empty()) all.erase(all.begin());
    return all;
  }
  // The only request received since the hello; fails the test when there is not exactly one.
  trelvio::peers::Bytes onlyRequest() const {
    const std::vector<trelvio::peers::Received> all = requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? trelvio::peers::Bytes{} : all.back().bytes;
  }

  // Nothing the request allocated is left behind.
  bool nothingLeftAllocated() const { return vosMemTestingLiveBlocks() == liveBlocks; }

  ClientLogCapture log;
  trelvio::peers::StubService service;
  VosSocket requestLink = 0;
  long liveBlocks = 0;
};
