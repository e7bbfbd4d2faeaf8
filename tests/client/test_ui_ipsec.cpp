// ctest-labels: host-only
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "request_expect.h"
#include "service_session.h"
#include "ui_ipsec.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

constexpr uint32_t kPreset = 9;
std::string ipsecKey(const char* item) { return std::string("/RETURN_IPSEC_MSGCODE/") + item; }

UIIPSEC_LOGIN_INFO_S loginRecord() {
  UIIPSEC_LOGIN_INFO_S info{};
  info.uiSavePassword = 1;
  std::strcpy(info.szServerAddr, "l2tp.example.com");
  std::strcpy(info.szUserName, "bob");
  std::strcpy(info.szPassword, "Ipsec-pw");
  std::strcpy(info.szConnName, "office.ini");
  return info;
}

class IpsecTest : public ServiceSessionTest {
 protected:
  // A status message on the request link, as the service sends it during a login.
  void sendStatus(uint32_t code) {
    ASSERT_TRUE(service.sendPacket(Link::Request, PacketHead{kMarkCsdk, kMarkUi, kConnectSync, kModuleIpsec, code, 0},
                                   {}));
  }
};

TEST_F(IpsecTest, LoginSendsTheRecordAndReadsNoAnswer) {
  const UIIPSEC_LOGIN_INFO_S info = loginRecord();
  ASSERT_EQ(0u, Process_IpsecLogin(&info));
  ASSERT_TRUE(service.waitReceived(Link::Request, 2, 3s));
  const Bytes sent = onlyRequest();
  expectRequestHead(sent, kModuleIpsec, 5, 1932);
  EXPECT_EQ(bytesOf(info), bodyOf(sent));
  EXPECT_TRUE(log.contains("[Process ipsec login][trelvio ipsec login start!]"));
  EXPECT_TRUE(log.contains("[Process ipsec login][trelvio ipsec login send finish!]"));
  EXPECT_FALSE(log.contains("Ipsec-pw"));
  EXPECT_TRUE(nothingLeftAllocated());

  EXPECT_EQ(1u, Process_IpsecLogin(nullptr));
  EXPECT_TRUE(log.contains("[Process ipsec login][invalid parameter!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_IpsecLogin(&info));
  EXPECT_TRUE(log.contains("[Process ipsec login][login connect fd get failed!]"));
}

struct StatusCase {
  uint32_t index;
  uint32_t state;  // kPreset: left as the caller set it
  uint32_t done;
  std::string key;
};

class IpsecStatus : public IpsecTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(IpsecStatus, GivesStateDoneAndKey) {
  const StatusCase& c = GetParam();
  sendStatus(0x80000 | c.index);
  KeyBuffer key;
  uint32_t state = kPreset;
  uint32_t done = kPreset;
  ASSERT_EQ(0u, Process_IpsecLoginReceive(key.bytes, &state, &done));
  EXPECT_EQ(c.state, state);
  EXPECT_EQ(c.done, done);
  EXPECT_EQ(c.key, key.text());
  EXPECT_TRUE(nothingLeftAllocated());
}

INSTANTIATE_TEST_SUITE_P(
    IpsecLoginReceive, IpsecStatus,
    testing::Values(StatusCase{0, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP1_OK")},
                    StatusCase{6, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP2_OK")},
                    StatusCase{8, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP3_OK")},
                    StatusCase{11, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP4_OK")},
                    StatusCase{22, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP5_OK")},
                    StatusCase{34, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP6_OK")},
                    StatusCase{41, 1, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP7_OK")},
                    StatusCase{47, 1, 1, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_CONNECT_SUCCESS")},
                    StatusCase{1, 0, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP1_BAD_REMOTEIP")},
                    StatusCase{46, 0, 0, ipsecKey("IPSEC_MSGCODE_COMM_STATUS_PROXY_CONNECT_ERROR")},
                    StatusCase{48, kPreset, 0, UIMSG_FALLBACK_KEY}));

// The dialog's loop: send the login, then read status messages until done.
TEST_F(IpsecTest, LoginThenStatusesFromTheSameLink) {
  ASSERT_TRUE(service.script(kModuleIpsec, 5, Reply::answer(0x8002f).stray(0x80000).stray(0x80006)));
  const UIIPSEC_LOGIN_INFO_S info = loginRecord();
  ASSERT_EQ(0u, Process_IpsecLogin(&info));
  KeyBuffer key;
  uint32_t state = 0;
  uint32_t done = 0;
  int reads = 0;
  while (done == 0 && reads < 5) {
    ASSERT_EQ(0u, Process_IpsecLoginReceive(key.bytes, &state, &done));
    EXPECT_EQ(1u, state);
    ++reads;
  }
  EXPECT_EQ(3, reads);
  EXPECT_EQ(ipsecKey("IPSEC_MSGCODE_COMM_STATUS_CONNECT_SUCCESS"), key.text());
}

// Every way out but a status says the login is not done, whatever the caller's word held.
TEST_F(IpsecTest, StatusOfAnotherKindOrNoneEndsTheLoopNotDone) {
  sendStatus(0x10000);
  KeyBuffer key;
  uint32_t state = kPreset;
  uint32_t done = kPreset;
  EXPECT_EQ(1u, Process_IpsecLoginReceive(key.bytes, &state, &done));
  EXPECT_TRUE(log.contains("[Process ipsec login recvive][ui receive error message type][0x1]"));
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(nothingLeftAllocated());

  uiTransportTestingSetTimeouts(200, kShortTimeoutMs, kShortTimeoutMs);
  done = kPreset;
  EXPECT_EQ(1u, Process_IpsecLoginReceive(key.bytes, &state, &done));
  EXPECT_TRUE(log.contains("[Process ipsec login recvive][ui recv packet failed!]"));
  EXPECT_EQ(0u, done);
  uint32_t timeout = 99;
  int length = sizeof timeout;
  VOS_Getsockopt(requestLink, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout), &length);
  EXPECT_EQ(0u, timeout) << "the receive time-out is back to none";

  done = kPreset;
  EXPECT_EQ(1u, Process_IpsecLoginReceive(key.bytes, nullptr, &done));
  EXPECT_TRUE(log.contains("[Process ipsec login recvive][invalid parameter!]"));
  EXPECT_EQ(kPreset, done) << "a call refused for its arguments changes nothing";
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_IpsecLoginReceive(key.bytes, &state, &done));
  EXPECT_TRUE(log.contains("[Process ipsec login recvive][login connect fd get failed!]"));
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, state);
}

// A caller's own wait replaces the request time-out for one status; the next read waits the
// request time-out again. A wait not honoured would hold this test for a minute.
TEST_F(IpsecTest, StatusWaitIsTheCallersWhenGiven) {
  uiTransportTestingSetTimeouts(60000, kShortTimeoutMs, kShortTimeoutMs);
  EXPECT_EQ(60000u, Process_IpsecStatusWaitMs());
  KeyBuffer key;
  uint32_t state = 0;
  uint32_t done = kPreset;
  EXPECT_EQ(1u, Process_IpsecLoginReceive(key.bytes, &state, &done, 150));
  EXPECT_EQ(0u, done);
  sendStatus(0x80006);
  EXPECT_EQ(0u, Process_IpsecLoginReceive(key.bytes, &state, &done));
  EXPECT_EQ(ipsecKey("IPSEC_MSGCODE_COMM_STATUS_STEP2_OK"), key.text());
}

TEST_F(IpsecTest, LogoutReadsPastStatusMessagesToItsAnswer) {
  ASSERT_TRUE(service.script(kModuleIpsec, 8, Reply::answer(0xA0000).stray(0x80005)));
  KeyBuffer key;
  uint32_t done = 0;
  ASSERT_EQ(0u, Process_IpsecLogout(key.bytes, &done));
  expectRequestHead(onlyRequest(), kModuleIpsec, 8, 0);
  EXPECT_EQ(1u, done);
  EXPECT_EQ("/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_SUCESS", key.text());
  EXPECT_EQ(1u, occurrences(log.text(), "[Process ipsec logout][ipsec logout receive message code is 0x"));
  EXPECT_TRUE(log.contains("[Process ipsec logout][trelvio ipsec logout start!]"));
  EXPECT_TRUE(log.contains("[Process ipsec logout][trelvio ipsec logout finish][message code is 0xa0000]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(IpsecTest, LogoutWithoutItsAnswer) {
  KeyBuffer key;
  uint32_t done = kPreset;
  // Status messages only: the logout stops at its deadline.
  uiTransportTestingSetTimeouts(300, kShortTimeoutMs, kShortTimeoutMs);
  ASSERT_TRUE(service.script(kModuleIpsec, 8, Reply::answer(0x80001).stray(0x80000)));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(1u, Process_IpsecLogout(key.bytes, &done));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(log.contains("[Process ipsec logout][ui ipsec recv failed!]"));

  service.clearScript();
  ASSERT_TRUE(service.script(kModuleIpsec, 8, Reply::close()));
  EXPECT_EQ(1u, Process_IpsecLogout(key.bytes, &done));
  EXPECT_TRUE(log.contains("[Process ipsec logout][ui ipsec sync send failed!]"));
  EXPECT_EQ(1u, Process_IpsecLogout(key.bytes, nullptr));
  EXPECT_TRUE(log.contains("[Process ipsec logout][invalid parameter!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_IpsecLogout(key.bytes, &done));
  EXPECT_TRUE(log.contains("[Process ipsec logout][ui get connect fd failed!]"));
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, done);
  EXPECT_TRUE(nothingLeftAllocated());
}

}  // namespace
