// ctest-labels: host-only
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "service_session.h"
#include "ui_config_order.h"
#include "ui_config_request.h"
#include "ui_msg_code.h"
#include "ui_record_io.h"
#include "peer_byte_order.h"
#include "vos_codeconv.h"
#include "vos_string.h"
#include "xkr_mem.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

constexpr uint32_t kCfm = UIMSG_MODULE_CFM;
const std::string kFallback = "/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL";
const char kUntouchedKey[] = "key as the caller left it";
constexpr uint32_t kUntouched = 7;

std::string cfmKey(const char* item) { return std::string("/RETURN_CFM_MSGCODE/") + item; }

// "测试连接.ini": two-byte GBK characters, and a name GBK cannot hold (a Thai letter).
const std::string kChineseName = "\xE6\xB5\x8B\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5.ini";
const std::string kChineseNameGbk = "\xB2\xE2\xCA\xD4\xC1\xAC\xBD\xD3.ini";
const std::string kNoGbkName = "\xE0\xB8\x81.ini";

template <typename Record>
Bytes bytesOf(const Record& record) {
  const auto* at = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(at, at + sizeof record);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes slice(const Bytes& bytes, size_t offset, size_t length) {
  return Bytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length));
}

// Every byte different, so a swapped or copied word shows.
template <typename Record>
Record patterned(uint8_t seed) {
  Record record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
  return record;
}

// Turns the big-endian word at `offset` into host order, as a reader of the record would.
void swapWord(uint8_t* record, size_t size, size_t offset) {
  if (offset + 4 <= size) putLe32(record + offset, getBe32(record + offset));
}

std::string utf8FromGbk(const Bytes& gbk) {
  char* text = nullptr;
  uint32_t length = 0;
  if (VOS_GbkToUnicodeAlloc(reinterpret_cast<const char*>(gbk.data()), static_cast<uint32_t>(gbk.size()), &text,
                            &length) != 0) {
    return "(not GBK)";
  }
  std::string utf8(text != nullptr ? text : "", length);
  VOS_Free(text);
  return utf8;
}

UISSL_PROFILE_S sslProfile(uint32_t gateways) {
  UISSL_PROFILE_S profile = {};
  profile.LinkType = LINK_TYPE_SSL;
  profile.Reserved2 = 1;
  vosNameFieldSet(profile.Description, sizeof profile.Description, "office");
  vosNameFieldSet(profile.GatewayAddress, sizeof profile.GatewayAddress, "vpn.example.com");
  profile.Port = 443;
  profile.TunnelMode = 2;
  profile.AutoBest = 1;
  profile.BestNum = gateways;
  profile.DefaultIndex = -1;
  for (uint32_t i = 0; i < gateways && i < UIGATEWAY_ENTRY_COUNT; ++i) {
    vosNameFieldSet(profile.Gateways[i].Address, sizeof profile.Gateways[i].Address, "10.0.0.1");
    profile.Gateways[i].Port = 8443 + i;
    profile.Gateways[i].Delay = 20 + i;
    profile.Gateways[i].Flag = 1;
  }
  return profile;
}

UIIPSEC_PROFILE_S ipsecProfile(uint32_t routes) {
  UIIPSEC_PROFILE_S profile = {};
  profile.LinkType = LINK_TYPE_IPSEC;
  vosNameFieldSet(profile.LnsServer, sizeof profile.LnsServer, "lns.example.com");
  vosNameFieldSet(profile.PreSharedKey, sizeof profile.PreSharedKey, "secret");
  profile.IpsecEnable = 1;
  profile.IkeAuthMethod = 1;
  profile.RouteMode = 1;
  profile.RouteNum = routes;
  for (uint32_t i = 0; i < routes && i < UIIPSEC_MAX_ROUTES; ++i) {
    profile.Routes[i].Address = 0x0A000000u + (i << 8);
    profile.Routes[i].Mask = 0xFFFFFF00u;
  }
  profile.UseLnsAddress = 1;
  profile.NegotiationMode = 2;
  profile.DhGroup = 2;
  profile.IkeSaLifetime = 86400;
  profile.IpsecSaLifetime = 3600;
  return profile;
}

class ConfigRequestTest : public ServiceSessionTest {
 protected:
  void SetUp() override {
    ServiceSessionTest::SetUp();
    resetOuts();
  }
  void resetOuts() {
    std::memset(key, 0, sizeof key);
    std::strcpy(key, kUntouchedKey);
    done = kUntouched;
  }
  // Answers `code` with `body` to the next request (module CFM, request code `request`).
  void answer(uint32_t request, uint32_t code, Bytes body = {}) {
    service.clearScript();
    service.script(kCfm, request, Reply::answer(code, std::move(body)));
  }
  // The latest request (the service records each before it answers) went out with the
  // client's head for CFM `code` and the given size; its body.
  Bytes expectRequest(uint32_t code, size_t size) {
    const std::vector<Received> all = requests();
    EXPECT_FALSE(all.empty());
    const Bytes bytes = all.empty() ? Bytes{} : all.back().bytes;
    EXPECT_EQ(size, bytes.size());
    if (bytes.size() < kHeadSize) return {};
    const PacketHead head = decodeHead(bytes.data());
    EXPECT_EQ(kMarkUi, head.srcMark);
    EXPECT_EQ(kMarkCsdk, head.destMark);
    EXPECT_EQ(kConnectSync, head.connectType);
    EXPECT_EQ(kCfm, head.module);
    EXPECT_EQ(code, head.code);
    EXPECT_EQ(bytes.size() - kHeadSize, head.length);
    return Bytes(bytes.begin() + kHeadSize, bytes.end());
  }
  // Nothing reached the service: a later request is the only one it has.
  void expectNothingSent() {
    answer(12, 0xD0018);
    char markerKey[UIMSG_KEY_BUFFER_SIZE] = {};
    uint32_t markerDone = 0;
    ASSERT_EQ(0u, Cfm_ProfileDelete("marker.ini", markerKey, &markerDone));
    EXPECT_EQ(12u, onlyRequest().empty() ? 0u : decodeHead(onlyRequest().data()).code);
  }
  void expectOutsUntouched() {
    EXPECT_STREQ(kUntouchedKey, key);
    EXPECT_EQ(kUntouched, done);
  }
  // A new request link in place of one the service ended.
  void reconnect() {
    Process_ClearConnectTable();
    VOS_CloseSocket(requestLink);
    requestLink = 0;
    ASSERT_EQ(0u, Process_ConnectAndSave(service.corePort(), MARK_CSDK, CONNECT_TYPE_SYNC, &requestLink));
    char head[UIMSG_HEAD_LEN];
    Support_FillPacketHead(head, MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_PREF, 0x10006, UIMSG_HEAD_LEN);
    ASSERT_EQ(static_cast<int>(UIMSG_HEAD_LEN), Support_SendPacket(requestLink, head, sizeof head));
    ASSERT_TRUE(service.waitLinks(Link::Request, 1, 3s));
  }

  char key[UIMSG_KEY_BUFFER_SIZE] = {};
  uint32_t done = 0;
};

// ---------------------------------------------------------------------------------------
// The system configuration.

TEST_F(ConfigRequestTest, ConfigWriteSendsTheRecordWithItsFourHeaderWordsBigEndian) {
  UISYSCONFIG_S config = {};
  vosNameFieldSet(config.ClientName, sizeof config.ClientName, "Trelvio");
  config.LanguageID = 2052;
  config.AutoBoot = 1;
  config.VersionCheck = 1;
  config.Reserved = 5;
  config.ProxyType = UIPROXY_TYPE_HTTPS;
  config.ProxyPort = 8080;
  vosNameFieldSet(config.ProxyPassword, sizeof config.ProxyPassword, "proxy-secret");
  config.Sessions[3].ConnectionType = LINK_TYPE_IPSEC;
  vosNameFieldSet(config.Sessions[3].ProfileName, sizeof config.Sessions[3].ProfileName, kChineseName.c_str());
  const Bytes before = bytesOf(config);
  answer(1, 0xD0000);

  ASSERT_EQ(0u, Cfm_SystemConfigWrite(&config, key, &done));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_WRITE_SUCCESS"), key);
  EXPECT_EQ(before, bytesOf(config));  // converted in the packet only

  const Bytes body = expectRequest(1, 11584);
  ASSERT_EQ(11560u, body.size());
  EXPECT_EQ((Bytes{0x00, 0x00, 0x08, 0x04}), slice(body, 76, 4));
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00}), slice(body, 72, 4));
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00}), slice(body, 68, 4));
  EXPECT_EQ(5u, getBe32(&body[64]));
  EXPECT_EQ(3u, getBe32(&body[224]));
  EXPECT_EQ(8080u, getBe32(&body[356]));
  // Apart from the four words every byte travels as stored, the sessions included.
  UISYSCONFIG_S back;
  std::memcpy(&back, body.data(), sizeof back);
  Support_SysConfigNtoh(&back);
  EXPECT_EQ(before, bytesOf(back));
  EXPECT_EQ(kChineseName, textField(body, 744 + 3 * 676 + 156, 133));
  EXPECT_EQ((Bytes{0x02, 0x00, 0x00, 0x00}), slice(body, 744 + 3 * 676, 4));
  EXPECT_TRUE(log.contains("[Cfm system config write][ui write system config start!]"));
  EXPECT_TRUE(log.contains("[Cfm system config write][ui write system config finish, message code is 0xd0000]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ConfigRequestTest, ConfigReadTurnsTheRecordToHostOrder) {
  UISYSCONFIG_S sent = {};
  vosNameFieldSet(sent.ClientName, sizeof sent.ClientName, "Trelvio");
  vosNameFieldSet(sent.LastAccessSession, sizeof sent.LastAccessSession, "office.ini");
  sent.LanguageID = 1033;
  sent.AutoBoot = 1;
  sent.ProxyType = UIPROXY_TYPE_SOCKS5;
  sent.ProxyPort = 1080;
  sent.Sessions[0].RemPwd = 1;
  UISYSCONFIG_S wire = sent;
  Support_SysConfigHton(&wire);
  answer(2, 0xD0002, bytesOf(wire));

  UISYSCONFIG_S config = patterned<UISYSCONFIG_S>(1);
  ASSERT_EQ(0u, Cfm_SystemConfigRead(key, &done, &config));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), key);
  EXPECT_EQ(bytesOf(sent), bytesOf(config));
  EXPECT_TRUE(expectRequest(2, 24).empty());
  EXPECT_TRUE(log.contains("[Cfm system config read][ui read system config start!]"));
  EXPECT_TRUE(log.contains("[Cfm system config read][ui read system config finish, message code is 0xd0002]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// The answer sets the flag to 0 first; only the success code fills the record, and a body
// cut short fills (and converts) only what arrived.
TEST_F(ConfigRequestTest, ConfigReadAnswersOtherThanAWholeRecord) {
  struct Case {
    const char* name;
    uint32_t code;
    size_t bodySize;
    uint32_t done;
    std::string key;
    size_t filled;  // bytes of the record the body supplied
  };
  const Case cases[] = {
      {"refused", 0xD0003, 11560, 0, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_FAIL"), 0},
      {"other kind, same index", 0x50002, 11560, 0, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 0},
      {"past the table", 0xD001e, 11560, 0, kFallback, 0},
      {"no body", 0xD0002, 0, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 0},
      {"language word cut", 0xD0002, 78, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 78},
      {"header only", 0xD0002, 744, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 744},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UISYSCONFIG_S wire = patterned<UISYSCONFIG_S>(5);
    const Bytes wireBytes = bytesOf(wire);
    answer(2, c.code, slice(wireBytes, 0, c.bodySize));
    UISYSCONFIG_S config = patterned<UISYSCONFIG_S>(1);
    const Bytes callers = bytesOf(config);
    resetOuts();
    ASSERT_EQ(0u, Cfm_SystemConfigRead(key, &done, &config));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    // What arrived, turned to host order as far as whole words arrived; the caller's rest.
    Bytes expected = wireBytes;
    Support_SysConfigNtohWithin(expected.data(), c.filled);
    std::memcpy(expected.data() + c.filled, callers.data() + c.filled, callers.size() - c.filled);
    EXPECT_EQ(expected, bytesOf(config));
  }
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---------------------------------------------------------------------------------------
// Sessions.

TEST_F(ConfigRequestTest, SessionWriteConvertsTheNameInThePacketOnly) {
  UISESSION_S session = {};
  session.ConnectionType = LINK_TYPE_SSL;
  session.RemPwd = 1;
  session.AutoLogin = 1;
  vosNameFieldSet(session.LastLoginAddr, sizeof session.LastLoginAddr, "vpn.example.com:443");
  vosNameFieldSet(session.ProfileName, sizeof session.ProfileName, kChineseName.c_str());
  vosNameFieldSet(session.UserName, sizeof session.UserName, "alice");
  vosNameFieldSet(session.Password, sizeof session.Password, "pw");
  const Bytes before = bytesOf(session);

  for (uint32_t convert : {1u, 0u}) {
    SCOPED_TRACE(convert);
    answer(3, 0xD0004);
    resetOuts();
    ASSERT_EQ(0u, Cfm_SystemConfigWriteSession(&session, convert, key, &done));
    EXPECT_EQ(1u, done);
    EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_WRITE_SESSION_SUCCESS"), key);
    EXPECT_EQ(before, bytesOf(session));
    const Bytes body = expectRequest(3, 700);
    ASSERT_EQ(676u, body.size());
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), slice(body, 0, 12));
    const std::string name = textField(body, 156, 133);
    if (convert != 0) {
      EXPECT_EQ(kChineseNameGbk, name);
      EXPECT_EQ(kChineseName, utf8FromGbk(bytesOf(name)));  // the round trip holds
      EXPECT_EQ(Bytes(133 - name.size(), 0), slice(body, 156 + name.size(), 133 - name.size()));
    } else {
      EXPECT_EQ(kChineseName, name);
    }
    EXPECT_EQ(slice(before, 12, 144), slice(body, 12, 144));
    EXPECT_EQ(slice(before, 289, 676 - 289), slice(body, 289, 676 - 289));
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm system config write session][ui write system config finish, message code is 0xd0004]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ConfigRequestTest, SessionWriteWithANameGbkCannotHoldSendsNothing) {
  UISESSION_S session = {};
  std::memcpy(session.ProfileName, kNoGbkName.data(), kNoGbkName.size());
  ASSERT_EQ(1u, Cfm_SystemConfigWriteSession(&session, 1, key, &done));
  expectOutsUntouched();
  EXPECT_TRUE(log.contains("[cfm sysConfig writeSession][Utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_TRUE(nothingLeftAllocated());
  expectNothingSent();
}

// The name field need not be terminated: the conversion and its log line stop at its end.
TEST_F(ConfigRequestTest, SessionWriteTakesAFullNameFieldWithoutReadingPastIt) {
  UISESSION_S session = {};
  std::memset(session.ProfileName, 'n', sizeof session.ProfileName);
  session.UserName[0] = 'u';  // would extend an unbounded name
  answer(3, 0xD0005);
  ASSERT_EQ(0u, Cfm_SystemConfigWriteSession(&session, 1, key, &done));
  EXPECT_EQ(kUntouched, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_WRITE_SESSION_FAIL"), key);
  const Bytes body = expectRequest(3, 700);
  ASSERT_EQ(676u, body.size());
  EXPECT_EQ(std::string(132, 'n'), textField(body, 156, 133));
  EXPECT_EQ('u', body[289]);
}

TEST_F(ConfigRequestTest, SessionReadSendsTheNameUnconvertedAndTurnsTheAnswer) {
  UISESSION_S sent = {};
  sent.ConnectionType = LINK_TYPE_IPSEC;
  sent.AutoLogin = 1;
  vosNameFieldSet(sent.ProfileName, sizeof sent.ProfileName, "office.ini");
  vosNameFieldSet(sent.UserName, sizeof sent.UserName, "bob");
  UISESSION_S wire = sent;
  Support_SessionHton(&wire);
  answer(4, 0xD0006, bytesOf(wire));

  UISESSION_S session = patterned<UISESSION_S>(3);
  ASSERT_EQ(0u, Cfm_SystemConfigReadSession(kChineseName.c_str(), key, &done, &session));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SESSION_SUCCESS"), key);
  EXPECT_EQ(bytesOf(sent), bytesOf(session));
  EXPECT_EQ(bytesOf(kChineseName), expectRequest(4, 24 + kChineseName.size()));  // UTF-8, no terminator
  EXPECT_TRUE(log.contains("[Cfm system config read session][ui read session start!]"));
  EXPECT_TRUE(log.contains("[Cfm system config read session][ui read session finish, message code is 0xd0006]"));

  // A null name is an empty one; a refusal leaves the session alone and the flag 0; a body
  // cut inside a word fills only the bytes that came.
  service.clearScript();
  answer(4, 0xD0007, bytesOf(wire));
  const Bytes callers = bytesOf(session);
  resetOuts();
  ASSERT_EQ(0u, Cfm_SystemConfigReadSession(nullptr, key, &done, &session));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"), key);
  EXPECT_EQ(callers, bytesOf(session));
  EXPECT_TRUE(expectRequest(4, 24).empty());

  answer(4, 0xD0006, slice(bytesOf(wire), 0, 6));
  UISESSION_S cut = patterned<UISESSION_S>(3);
  const Bytes cutBefore = bytesOf(cut);
  ASSERT_EQ(0u, Cfm_SystemConfigReadSession("office.ini", key, &done, &cut));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(LINK_TYPE_IPSEC, cut.ConnectionType);
  const Bytes after = bytesOf(cut);
  EXPECT_EQ(slice(bytesOf(wire), 4, 2), slice(after, 4, 2));  // as it came, not a word
  EXPECT_EQ(slice(cutBefore, 6, 676 - 6), slice(after, 6, 676 - 6));
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---------------------------------------------------------------------------------------
// Profile write and read.

TEST_F(ConfigRequestTest, ProfileWriteSendsTheConvertedRecordFollowedByTheGbkName) {
  const UISSL_PROFILE_S ssl = sslProfile(3);
  const UIIPSEC_PROFILE_S ipsec = ipsecProfile(5);
  struct Case {
    LINK_TYPE type;
    const void* record;
    size_t size;
    uint32_t code;
    uint32_t answerCode;
    std::string key;
  };
  // Either success code sets the flag, whatever the link type.
  const Case cases[] = {
      {LINK_TYPE_SSL, &ssl, sizeof ssl, 5, 0xD0009, cfmKey("CFM_MSGCODE_PROFILE_WRITE_SSL_SUCCESS")},
      {LINK_TYPE_IPSEC, &ipsec, sizeof ipsec, 7, 0xD000D, cfmKey("CFM_MSGCODE_PROFILE_WRITE_IPSEC_SUCCESS")},
      {LINK_TYPE_SSL, &ssl, sizeof ssl, 5, 0xD000D, cfmKey("CFM_MSGCODE_PROFILE_WRITE_IPSEC_SUCCESS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    answer(c.code, c.answerCode);
    resetOuts();
    const Bytes before(static_cast<const uint8_t*>(c.record), static_cast<const uint8_t*>(c.record) + c.size);
    ASSERT_EQ(0u, Cfm_ProfileWrite(kChineseName.c_str(), c.type, c.record, key, &done));
    EXPECT_EQ(1u, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(before, Bytes(static_cast<const uint8_t*>(c.record), static_cast<const uint8_t*>(c.record) + c.size));
    const Bytes body = expectRequest(c.code, 24 + c.size + kChineseNameGbk.size());
    ASSERT_EQ(c.size + kChineseNameGbk.size(), body.size());
    EXPECT_EQ(bytesOf(kChineseNameGbk), slice(body, c.size, kChineseNameGbk.size()));  // no terminator
    if (c.type == LINK_TYPE_SSL) {
      EXPECT_EQ(3u, getBe32(&body[552]));
      EXPECT_EQ(443u, getBe32(&body[532]));
      EXPECT_EQ(0xFFFFFFFFu, getBe32(&body[556]));
      EXPECT_EQ(8445u, getBe32(&body[560 + 2 * 140 + 128]));
      EXPECT_EQ(22u, getBe32(&body[560 + 2 * 140 + 132]));
      UISSL_PROFILE_S back;
      std::memcpy(&back, body.data(), sizeof back);
      EXPECT_EQ(0u, Support_SslProfileNtoh(&back));
      EXPECT_EQ(before, bytesOf(back));
    } else {
      EXPECT_EQ(5u, getBe32(&body[988]));
      EXPECT_EQ(0x0A000400u, getBe32(&body[992 + 4 * 8]));
      EXPECT_EQ(3600u, getBe32(&body[2728]));
      EXPECT_EQ("secret", textField(body, 400, 256));
      UIIPSEC_PROFILE_S back;
      std::memcpy(&back, body.data(), sizeof back);
      EXPECT_EQ(0u, Support_IpsecProfileNtoh(&back));
      EXPECT_EQ(before, bytesOf(back));
    }
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile write][ui write profile finish, message code is 0xd0009]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ConfigRequestTest, ProfileRequestsRefuseAnUnknownLinkTypeOrName) {
  const UISSL_PROFILE_S ssl = sslProfile(1);
  UISSL_PROFILE_S out = {};
  EXPECT_EQ(1u, Cfm_ProfileWrite("office.ini", static_cast<LINK_TYPE>(3), &ssl, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile write][profile type is invalid]"));
  EXPECT_EQ(1u, Cfm_ProfileRead("office.ini", static_cast<LINK_TYPE>(3), &out, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile read][profile type is invalid\r\n]"));
  EXPECT_EQ(1u, Cfm_ProfileWrite(kNoGbkName.c_str(), LINK_TYPE_SSL, &ssl, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile write][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileRead(kNoGbkName.c_str(), LINK_TYPE_SSL, &out, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile read][utf8toGBK failed][" + kNoGbkName + "]"));
  LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
  EXPECT_EQ(1u, Cfm_ProfileDelete(kNoGbkName.c_str(), key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile delete][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileInput(kNoGbkName.c_str(), &type, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile input][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileSpecifyLink(kNoGbkName.c_str(), &type, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile specify link][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileOutput(kNoGbkName.c_str(), "office.ini", key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile output][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileOutput("C:\\out", kNoGbkName.c_str(), key, &done));
  EXPECT_EQ(kUntouched, static_cast<uint32_t>(type));
  expectOutsUntouched();
  EXPECT_EQ(bytesOf(UISSL_PROFILE_S{}), bytesOf(out));
  EXPECT_TRUE(nothingLeftAllocated());
  expectNothingSent();
}

TEST_F(ConfigRequestTest, ProfileReadFillsTheRecordInHostOrder) {
  struct Case {
    const char* name;
    LINK_TYPE type;
    uint32_t code;
    uint32_t answerCode;
    Bytes wire;      // the body the service answers with
    Bytes expected;  // the record the caller then holds
    uint32_t done;
    std::string key;
    const char* logLine;  // a line the answer must have logged, or null
  };
  auto sslWire = [](const UISSL_PROFILE_S& profile) {
    UISSL_PROFILE_S wire = profile;
    Support_SslProfileHton(&wire);
    return bytesOf(wire);
  };
  auto ipsecWire = [](const UIIPSEC_PROFILE_S& profile) {
    UIIPSEC_PROFILE_S wire = profile;
    Support_IpsecProfileHton(&wire);
    return bytesOf(wire);
  };
  // 17 gateways and 65 routes come back with the count in host order and the entries and
  // the later words as they travelled.
  UISSL_PROFILE_S ssl17 = sslProfile(16);
  ssl17.BestNum = 17;
  const Bytes ssl17Wire = sslWire(ssl17);  // the send side converts 16 entries and the count
  Bytes ssl17Expected = ssl17Wire;
  for (size_t w : {0u, 4u, 8u, 532u, 536u, 540u, 544u, 548u, 552u, 556u}) {
    swapWord(ssl17Expected.data(), 3320, w);
  }
  UIIPSEC_PROFILE_S ipsec65 = ipsecProfile(64);
  Bytes ipsec65Wire = ipsecWire(ipsec65);
  putBe32(&ipsec65Wire[988], 65);
  Bytes ipsec65Expected = ipsec65Wire;
  for (size_t w : {0u, 4u, 392u, 396u, 784u, 788u, 920u, 988u}) swapWord(ipsec65Expected.data(), 2732, w);

  const Case cases[] = {
      {"ssl", LINK_TYPE_SSL, 6, 0xD000B, sslWire(sslProfile(3)), bytesOf(sslProfile(3)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), nullptr},
      {"ssl with 16 gateways", LINK_TYPE_SSL, 6, 0xD000B, sslWire(sslProfile(16)), bytesOf(sslProfile(16)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), nullptr},
      {"ssl with 17 gateways", LINK_TYPE_SSL, 6, 0xD000B, ssl17Wire, ssl17Expected, 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), "best gateway num error"},
      {"ipsec", LINK_TYPE_IPSEC, 8, 0xD000F, ipsecWire(ipsecProfile(64)), bytesOf(ipsecProfile(64)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_IPSEC_SUCCESS"), nullptr},
      {"ipsec with 65 routes", LINK_TYPE_IPSEC, 8, 0xD000F, ipsec65Wire, ipsec65Expected, 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_IPSEC_SUCCESS"), "route num error"},
      // A refusal's body still fills the record; the flag stays as it was.
      {"ssl refused with a body", LINK_TYPE_SSL, 6, 0xD000C, sslWire(sslProfile(2)), bytesOf(sslProfile(2)), 0,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.code, c.answerCode, c.wire);
    resetOuts();
    done = 0;
    Bytes record(3320, 0);
    ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", c.type, record.data(), key, &done));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(c.expected, slice(record, 0, c.expected.size()));
    EXPECT_EQ(Bytes(3320 - c.expected.size(), 0), slice(record, c.expected.size(), 3320 - c.expected.size()));
    EXPECT_EQ(bytesOf(std::string("office.ini")), expectRequest(c.code, 24 + 10));
    if (c.logLine != nullptr) {
      EXPECT_TRUE(log.contains(c.logLine));
    }
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile read][ui read profile finish, meaasge code is 0xd000b]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// Only the bytes the body brought change, and only whole words of them are converted: a
// caller's byte the body did not supply is never taken into a word.
TEST_F(ConfigRequestTest, ProfileReadWithAShortOrMissingBodyKeepsTheCallersBytes) {
  struct Case {
    const char* name;
    uint32_t answerCode;
    size_t bodySize;
    std::string key;
    bool filled;  // index inside the table: the body goes into the record
  };
  const Case cases[] = {
      {"no body, refused", 0xD000C, 0, cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL"), true},
      {"count cut in half", 0xD000B, 554, cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), true},
      {"one gateway and a half", 0xD000B, 560 + 140 + 134, cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), true},
      {"past the table", 0xD001e, 3320, kFallback, false},
  };
  UISSL_PROFILE_S sent = sslProfile(2);
  UISSL_PROFILE_S wire = sent;
  Support_SslProfileHton(&wire);
  const Bytes wireBytes = bytesOf(wire);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(6, c.answerCode, slice(wireBytes, 0, c.bodySize));
    resetOuts();
    UISSL_PROFILE_S record = patterned<UISSL_PROFILE_S>(9);
    const Bytes callers = bytesOf(record);
    ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &record, key, &done));
    EXPECT_EQ(c.answerCode == 0xD000B ? 1u : kUntouched, done);
    EXPECT_EQ(c.key, key);
    Bytes expected = callers;
    if (c.filled) {
      std::memcpy(expected.data(), wireBytes.data(), c.bodySize);
      Support_SslProfileNtohWithin(expected.data(), c.bodySize);
    }
    EXPECT_EQ(expected, bytesOf(record));
    service.clearScript();
  }
  // The zeroed record a reader prepares stays all zero after a refusal without a body.
  answer(6, 0xD000C);
  UISSL_PROFILE_S cleared = {};
  done = 0;
  ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &cleared, key, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(bytesOf(UISSL_PROFILE_S{}), bytesOf(cleared));
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---------------------------------------------------------------------------------------
// Delete, import, export and link type.

TEST_F(ConfigRequestTest, ImportReadsTheLinkTypeFromTheAnswer) {
  struct Case {
    const char* name;
    uint32_t answerCode;
    Bytes body;
    uint32_t type;
    uint32_t done;
    std::string key;
  };
  const Case cases[] = {
      {"ssl", 0xD0011, Body(4).be32(0, 1), 1, 1, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"ipsec", 0xD0011, Body(4).be32(0, 2), 2, 1, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"type 5", 0xD0011, Body(4).be32(0, 5), 5, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"no body", 0xD0011, {}, 0, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"half a word", 0xD0011, Bytes{0, 0}, 0, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"too big", 0xD0013, Body(4).be32(0, 1), kUntouched, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_TOO_BIG")},
      {"past the table", 0xD0030, Body(4).be32(0, 1), kUntouched, kUntouched, kFallback},
  };
  const std::string path = "C:\\Users\\\xE6\xB5\x8B\\office.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(9, c.answerCode, c.body);
    resetOuts();
    LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
    ASSERT_EQ(0u, Cfm_ProfileInput(path.c_str(), &type, key, &done));
    EXPECT_EQ(c.type, static_cast<uint32_t>(type));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    const Bytes body = expectRequest(9, 24 + path.size() - 1);  // one two-byte GBK character for three
    EXPECT_EQ(path, utf8FromGbk(body));
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile input][ui input profile finish, message code is 0xd0011]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ConfigRequestTest, SpecifyLinkTakesTheTypeFromAnyAnswerInsideTheTable) {
  const std::string specifyFail = cfmKey("CFM_MSGCODE_PROFILE_SPECIFY_FAIL");
  struct Case {
    const char* name;
    uint32_t answerCode;
    Bytes body;
    uint32_t type;
    uint32_t done;
    std::string key;
  };
  const Case cases[] = {
      {"ipsec", 0xD0016, Body(4).be32(0, 2), 2, 1, cfmKey("CFM_MSGCODE_PROFILE_SPECIFY_SUCCESS")},
      {"type 0", 0xD0016, Body(4).be32(0, 0), 0, kUntouched, specifyFail},
      {"no body", 0xD0016, {}, 0, kUntouched, specifyFail},
      {"type 3", 0xD0016, Body(4).be32(0, 3), 3, kUntouched, specifyFail},
      {"ssl, profile missing", 0xD001b, Body(4).be32(0, 1), 1, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_IS_NOT_EXIST")},
      {"past the table", 0xD001e, Body(4).be32(0, 1), kUntouched, kUntouched, kFallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(11, c.answerCode, c.body);
    resetOuts();
    LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
    ASSERT_EQ(0u, Cfm_ProfileSpecifyLink(kChineseName.c_str(), &type, key, &done));
    EXPECT_EQ(c.type, static_cast<uint32_t>(type));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(bytesOf(kChineseNameGbk), expectRequest(11, 24 + kChineseNameGbk.size()));
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile specify link][ui get specify profile finish, meaasge code is 0xd0016]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ConfigRequestTest, ExportCarriesTheNameAtZeroAndThePathAt133) {
  const std::string path = "D:\\\xE6\xB5\x8B\xE8\xAF\x95\\backup";
  answer(10, 0xD0014);
  ASSERT_EQ(0u, Cfm_ProfileOutput(path.c_str(), kChineseName.c_str(), key, &done));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_PROFILE_OUTPUT_SUCCESS"), key);
  const Bytes body = expectRequest(10, 417);
  ASSERT_EQ(393u, body.size());
  EXPECT_EQ(kChineseNameGbk, textField(body, 0, 133));
  EXPECT_EQ(path, utf8FromGbk(bytesOf(textField(body, 133, 260))));
  EXPECT_EQ(0, body[kChineseNameGbk.size()]);
  EXPECT_EQ("D:\\\xB2\xE2\xCA\xD4\\backup", textField(body, 133, 260));
  EXPECT_TRUE(log.contains("[Cfm profile output][ui output profile finish, message code is 0xd0014]"));

  // Texts longer than their fields are cut, each keeping its terminator inside its field.
  service.clearScript();
  answer(10, 0xD001d);
  resetOuts();
  const std::string longName(200, 'a');
  const std::string longPath(300, 'p');
  ASSERT_EQ(0u, Cfm_ProfileOutput(longPath.c_str(), longName.c_str(), key, &done));
  EXPECT_EQ(kUntouched, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_PROFILE_OUTPUT_PATH_INVALID"), key);
  const Bytes cut = expectRequest(10, 417);
  ASSERT_EQ(393u, cut.size());
  EXPECT_EQ(std::string(132, 'a'), textField(cut, 0, 133));
  EXPECT_EQ(0, cut[132]);
  EXPECT_EQ(std::string(259, 'p'), textField(cut, 133, 260));
  EXPECT_EQ(0, cut[392]);
  EXPECT_TRUE(nothingLeftAllocated());
}

// The requests whose only out value is the success flag: set on their success code alone,
// the key from the CFM table whatever the answer's kind, nothing but the fallback key past
// the table.
TEST_F(ConfigRequestTest, SuccessFlagFollowsTheFullAnswerCode) {
  const UISYSCONFIG_S config = {};
  UISESSION_S session = {};
  vosNameFieldSet(session.ProfileName, sizeof session.ProfileName, "office.ini");
  struct Request {
    const char* name;
    uint32_t code;
    uint32_t success;
    std::function<uint32_t(char*, uint32_t*)> call;
  };
  const Request requestsUnderTest[] = {
      {"config write", 1, 0xD0000, [&](char* k, uint32_t* d) { return Cfm_SystemConfigWrite(&config, k, d); }},
      {"session write", 3, 0xD0004,
       [&](char* k, uint32_t* d) { return Cfm_SystemConfigWriteSession(&session, 1, k, d); }},
      {"delete", 12, 0xD0018, [](char* k, uint32_t* d) { return Cfm_ProfileDelete("office.ini", k, d); }},
      {"export", 10, 0xD0014, [](char* k, uint32_t* d) { return Cfm_ProfileOutput("C:\\x", "office.ini", k, d); }},
  };
  for (const Request& r : requestsUnderTest) {
    SCOPED_TRACE(r.name);
    const uint32_t index = r.success & 0xFFFF;
    struct Answer {
      uint32_t code;
      uint32_t done;
      std::string key;
    };
    const Answer answers[] = {
        {r.success, 1, Support_GetRetMsgKey(RetMsgFamily::CFM, r.success)},
        {r.success + 1, kUntouched, Support_GetRetMsgKey(RetMsgFamily::CFM, r.success + 1)},
        {0x50000 | index, kUntouched, Support_GetRetMsgKey(RetMsgFamily::CFM, r.success)},
        {0xD001e, kUntouched, kFallback},
    };
    for (const Answer& a : answers) {
      SCOPED_TRACE(a.code);
      answer(r.code, a.code);
      resetOuts();
      ASSERT_EQ(0u, r.call(key, &done));
      EXPECT_EQ(a.done, done);
      EXPECT_EQ(a.key, key);
    }
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile delete][UI delete profile finish, message code is 0xd0018]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---------------------------------------------------------------------------------------
// No answer: result 1, one line, the caller's key and out values as they were.

TEST_F(ConfigRequestTest, WithoutAnAnswerEveryRequestReturnsOneAndTouchesNothing) {
  UISYSCONFIG_S config = patterned<UISYSCONFIG_S>(2);
  UISESSION_S session = patterned<UISESSION_S>(4);
  vosNameFieldSet(session.ProfileName, sizeof session.ProfileName, "office.ini");
  UISSL_PROFILE_S profile = patterned<UISSL_PROFILE_S>(6);
  LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
  struct Request {
    const char* area;
    uint32_t code;
    const char* linkLine;
    const char* sendLine;
    const char* nullLine;
    long allocationsBeforePacket;  // a GBK conversion allocates twice
    std::function<uint32_t(char*, uint32_t*)> call;
    std::function<uint32_t()> callWithNull;
  };
  const Request all[] = {
      {"[Cfm system config read]", 2, "[login connect fd get failed!]", "[ui sync send failed!]",
       "[invalid parameter!]", 0, [&](char* k, uint32_t* d) { return Cfm_SystemConfigRead(k, d, &config); },
       [&] { return Cfm_SystemConfigRead(key, &done, nullptr); }},
      {"[Cfm system config write]", 1, "[ui get fd failed!]", "[ui sync send failed!]", "[invalid parameter!]", 0,
       [&](char* k, uint32_t* d) { return Cfm_SystemConfigWrite(&config, k, d); },
       [&] { return Cfm_SystemConfigWrite(nullptr, key, &done); }},
      {"[Cfm system config write session]", 3, "[ui get fd failed!]", "[ui sync send failed!]",
       "[invalid parameter!]", 2, [&](char* k, uint32_t* d) { return Cfm_SystemConfigWriteSession(&session, 1, k, d); },
       [&] { return Cfm_SystemConfigWriteSession(&session, 1, nullptr, &done); }},
      {"[Cfm system config read session]", 4, "[login connect fd get failed!]", "[ui sync send failed!]",
       "[invalid parameter!]", 0,
       [&](char* k, uint32_t* d) { return Cfm_SystemConfigReadSession("office.ini", k, d, &session); },
       [&] { return Cfm_SystemConfigReadSession("office.ini", key, nullptr, &session); }},
      {"[Cfm profile write]", 5, "[ui get connect fd failed!]", "[profile wirte failed]", "[input null pointer]", 2,
       [&](char* k, uint32_t* d) { return Cfm_ProfileWrite("office.ini", LINK_TYPE_SSL, &profile, k, d); },
       [&] { return Cfm_ProfileWrite("office.ini", LINK_TYPE_SSL, nullptr, key, &done); }},
      {"[Cfm profile read]", 6, "[ui get connect fd failed!]", "[profile read failed]", "[input null Pointer\r\n]", 2,
       [&](char* k, uint32_t* d) { return Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &profile, k, d); },
       [&] { return Cfm_ProfileRead(nullptr, LINK_TYPE_SSL, &profile, key, &done); }},
      {"[Cfm profile delete]", 12, "[ui get connect fd failed!]", "[profile delete failed]",
       "[input null pointer\r\n]", 2, [](char* k, uint32_t* d) { return Cfm_ProfileDelete("office.ini", k, d); },
       [&] { return Cfm_ProfileDelete("office.ini", key, nullptr); }},
      {"[Cfm profile input]", 9, "[ui get connect fd failed!]", "[profile input failed]", "[input null pointer]", 2,
       [&](char* k, uint32_t* d) { return Cfm_ProfileInput("C:\\office.ini", &type, k, d); },
       [&] { return Cfm_ProfileInput("C:\\office.ini", nullptr, key, &done); }},
      {"[Cfm profile output]", 10, "[ui get connect fd failed!]", "[profile output failed]",
       "[input null pointer\r\n]", 4, [](char* k, uint32_t* d) { return Cfm_ProfileOutput("C:\\x", "office.ini", k, d); },
       [&] { return Cfm_ProfileOutput(nullptr, "office.ini", key, &done); }},
      {"[Cfm profile specify link]", 11, "[ui get connect fd failed!]", "[profile linktype get failed]",
       "[input null pointer]", 2,
       [&](char* k, uint32_t* d) { return Cfm_ProfileSpecifyLink("office.ini", &type, k, d); },
       [&] { return Cfm_ProfileSpecifyLink("office.ini", &type, key, nullptr); }},
  };
  for (const Request& r : all) {
    SCOPED_TRACE(r.area);
    const std::string area = r.area;
    const Bytes configBefore = bytesOf(config);
    const Bytes sessionBefore = bytesOf(session);
    const Bytes profileBefore = bytesOf(profile);

    resetOuts();
    EXPECT_EQ(1u, r.callWithNull());
    EXPECT_TRUE(log.contains(area + r.nullLine));

    Process_ClearConnectTable();
    EXPECT_EQ(1u, r.call(key, &done));
    EXPECT_TRUE(log.contains(area + r.linkLine));
    ASSERT_EQ(0u, Process_SaveConnect(requestLink, MARK_CSDK, CONNECT_TYPE_SYNC));

    vosMemTestingFailAfter(r.allocationsBeforePacket);
    EXPECT_EQ(1u, r.call(key, &done));
    vosMemTestingFailAfter(-1);
    EXPECT_TRUE(log.contains(area + "[malloc failed!]"));

    service.script(kCfm, r.code, Reply::close());
    EXPECT_EQ(1u, r.call(key, &done));
    EXPECT_TRUE(log.contains(area + r.sendLine));
    service.clearScript();
    reconnect();

    expectOutsUntouched();
    EXPECT_EQ(kUntouched, static_cast<uint32_t>(type));
    EXPECT_EQ(configBefore, bytesOf(config));
    EXPECT_EQ(sessionBefore, bytesOf(session));
    EXPECT_EQ(profileBefore, bytesOf(profile));
    EXPECT_TRUE(nothingLeftAllocated());
  }
}

// An answer that never comes ends the request at the deadline with nothing changed.
TEST_F(ConfigRequestTest, SilenceEndsAtTheDeadline) {
  service.script(kCfm, 2, Reply::silence());
  UISYSCONFIG_S config = {};
  EXPECT_EQ(1u, Cfm_SystemConfigRead(key, &done, &config));
  expectOutsUntouched();
  EXPECT_TRUE(log.contains("[Cfm system config read][ui sync send failed!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

}  // namespace
