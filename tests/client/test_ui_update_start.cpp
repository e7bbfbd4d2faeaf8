// ctest-labels: host-only
// The update-start request on the control link to the stand-in service, which never
// answers it: the bytes sent, the failures that send nothing, and nothing left allocated.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "client_log_capture.h"
#include "stub_service.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_transport.h"
#include "ui_update.h"
#include "xkr_mem_testing.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

UIUPDATE_START_INFO_S sampleRecord() {
  UIUPDATE_START_INFO_S record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.updaterPath, "C:\\Program Files\\Trelvio\\TrelvioUpdate.exe;");
  std::strcpy(record.installerPath, "C:\\Users\\u\\AppData\\Local\\Temp\\TrelvioSetup.exe");
  std::strcpy(record.downloadAddress, "https://gw.example/download/TrelvioSetup.exe");
  std::strcpy(record.userName, "alice");
  record.pluginFlag = 'Y';
  return record;
}

class UpdateStartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, VOS_SocketLibInit());
    vosMemTestingFailAfter(-1);
    Process_ClearConnectTable();
    StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(service.start(config));
    liveBlocks = vosMemTestingLiveBlocks();
  }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    Process_ClearConnectTable();
    if (controlLink > 0) VOS_CloseSocket(controlLink);
    service.stop();
  }
  void linkControl() {
    ASSERT_EQ(0u, Process_ConnectAndSave(service.controlPort(), MARK_RPC, CONNECT_TYPE_ASYNC, &controlLink));
  }

  ClientLogCapture log;
  StubService service;
  VosSocket controlLink = 0;
  long liveBlocks = 0;
};

}  // namespace

TEST_F(UpdateStartTest, RecordTravelsWithItsZeroByteAndNothingIsReadBack) {
  linkControl();
  const UIUPDATE_START_INFO_S record = sampleRecord();
  ASSERT_EQ(0u, Process_UpdateStart(&record, sizeof record));
  ASSERT_TRUE(service.waitReceived(Link::Control, 1, 3s));
  const Bytes sent = service.receivedOn(Link::Control).front().bytes;
  ASSERT_EQ(834u, sent.size());
  const PacketHead head = decodeHead(sent.data());
  EXPECT_EQ(kMarkUi, head.srcMark);
  EXPECT_EQ(kMarkRpc, head.destMark);
  EXPECT_EQ(kConnectAsync, head.connectType);
  EXPECT_EQ(kModulePref, head.module);
  EXPECT_EQ(kCodeUpdateStart, head.code);
  EXPECT_EQ(810u, head.length);
  EXPECT_EQ(0, std::memcmp(sent.data() + kHeadSize, &record, sizeof record));
  EXPECT_EQ(0u, sent.back());
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
  // Nothing was taken from the link: a byte sent now is still waiting there.
  std::this_thread::sleep_for(50ms);
  u_long pending = 99;
  ASSERT_EQ(0, VOS_Ioctlsocket(controlLink, FIONREAD, &pending));
  EXPECT_EQ(0u, pending);
}

TEST_F(UpdateStartTest, NoControlLinkOrNoMemorySendsNothing) {
  const UIUPDATE_START_INFO_S record = sampleRecord();
  EXPECT_EQ(1u, Process_UpdateStart(&record, sizeof record));  // no link saved
  linkControl();
  EXPECT_EQ(1u, Process_UpdateStart(nullptr, sizeof record));
  vosMemTestingFailAfter(0);
  EXPECT_EQ(1u, Process_UpdateStart(&record, sizeof record));
  vosMemTestingFailAfter(-1);
  EXPECT_TRUE(log.contains("[Process update start][malloc failed!]"));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(service.receivedOn(Link::Control).empty());
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}

TEST_F(UpdateStartTest, FailedSendGivesOneAndLeavesNothingAllocated) {
  linkControl();
  // The saved socket can no longer send. (Closing it would let another thread's next socket
  // take its number.)
  ASSERT_EQ(0, VOS_Shutdown(controlLink, SD_BOTH));
  const UIUPDATE_START_INFO_S record = sampleRecord();
  EXPECT_EQ(1u, Process_UpdateStart(&record, sizeof record));
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}
