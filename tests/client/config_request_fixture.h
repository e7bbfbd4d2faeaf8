// Shared by the tests of the configuration requests (system configuration and sessions;
// profiles): a stand-in service answering CFM requests, records filled with patterns, and
// the records' wire offsets, written out here apart from the client's record definitions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "peer_byte_order.h"
#include "service_session.h"
#include "ui_config_order.h"
#include "ui_config_request.h"
#include "ui_msg_code.h"
#include "ui_record_io.h"
#include "vos_codeconv.h"
#include "vos_string.h"
#include "xkr_mem.h"

namespace config_request_test {

using namespace trelvio::peers;
using namespace std::chrono_literals;

constexpr uint32_t kCfm = UIMSG_MODULE_CFM;
const std::string kFallback = "/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL";
const char kUntouchedKey[] = "key as the caller left it";
constexpr uint32_t kUntouched = 7;

inline std::string cfmKey(const char* item) { return std::string("/RETURN_CFM_MSGCODE/") + item; }

// "测试连接.ini": two-byte GBK characters, and a name GBK cannot hold (a Thai letter).
const std::string kChineseName = "\xE6\xB5\x8B\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5.ini";
const std::string kChineseNameGbk = "\xB2\xE2\xCA\xD4\xC1\xAC\xBD\xD3.ini";
const std::string kNoGbkName = "\xE0\xB8\x81.ini";

// Where the fields lie in the records on the wire.
namespace sysconfig_at {
constexpr size_t kReserved = 64;
constexpr size_t kVersionCheck = 68;
constexpr size_t kAutoBoot = 72;
constexpr size_t kLanguageId = 76;
constexpr size_t kProxyType = 224;
constexpr size_t kProxyPort = 356;
constexpr size_t kSessions = 744;  // the header's end
constexpr size_t kSize = 11560;
}  // namespace sysconfig_at

namespace session_at {
constexpr size_t kConnectionType = 0;
constexpr size_t kFlagWords = 12;  // connection type, remembered password, automatic login
constexpr size_t kLastLoginAddr = 12;
constexpr size_t kLastLoginAddrWidth = 144;
constexpr size_t kProfileName = 156;
constexpr size_t kProfileNameWidth = 133;
constexpr size_t kUserName = 289;
constexpr size_t kSize = 676;
}  // namespace session_at

namespace gateway_at {
constexpr size_t kPort = 128;
constexpr size_t kDelay = 132;
constexpr size_t kSize = 140;
}  // namespace gateway_at

namespace ssl_profile_at {
constexpr size_t kLinkType = 0;
constexpr size_t kReserved1 = 4;
constexpr size_t kReserved2 = 8;
constexpr size_t kPort = 532;
constexpr size_t kDelay = 536;
constexpr size_t kReserved4 = 540;
constexpr size_t kTunnelMode = 544;
constexpr size_t kAutoBest = 548;
constexpr size_t kBestNum = 552;
constexpr size_t kDefaultIndex = 556;
constexpr size_t kGateways = 560;
constexpr size_t kSize = 3320;
// The big-endian words before the gateways.
constexpr size_t kBigEndianHead[] = {kLinkType,  kReserved1,  kReserved2, kPort,    kDelay,
                                     kReserved4, kTunnelMode, kAutoBest,  kBestNum, kDefaultIndex};
}  // namespace ssl_profile_at

namespace ipsec_profile_at {
constexpr size_t kLinkType = 0;
constexpr size_t kReserved1 = 4;
constexpr size_t kIpsecEnable = 392;
constexpr size_t kIkeAuthMethod = 396;
constexpr size_t kPreSharedKey = 400;
constexpr size_t kPreSharedKeyWidth = 256;
constexpr size_t kL2tpAuthMode = 784;
constexpr size_t kTunnelAuthEnable = 788;
constexpr size_t kRouteMode = 920;
constexpr size_t kRouteNum = 988;
constexpr size_t kRoutes = 992;
constexpr size_t kRouteSize = 8;
constexpr size_t kIpsecSaLifetime = 2728;
constexpr size_t kSize = 2732;
// The big-endian words before the routes.
constexpr size_t kBigEndianHead[] = {kLinkType,     kReserved1,        kIpsecEnable, kIkeAuthMethod,
                                     kL2tpAuthMode, kTunnelAuthEnable, kRouteMode,   kRouteNum};
}  // namespace ipsec_profile_at

namespace export_at {
constexpr size_t kProfileName = 0;
constexpr size_t kProfileNameWidth = 133;
constexpr size_t kDestPath = 133;
constexpr size_t kDestPathWidth = 260;
constexpr size_t kSize = 393;
}  // namespace export_at

template <typename Record>
Bytes bytesOf(const Record& record) {
  const auto* at = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(at, at + sizeof record);
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes slice(const Bytes& bytes, size_t offset, size_t length) {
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
inline void swapWord(uint8_t* record, size_t size, size_t offset) {
  if (offset + 4 <= size) putLe32(record + offset, getBe32(record + offset));
}

inline std::string utf8FromGbk(const Bytes& gbk) {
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

inline UISSL_PROFILE_S sslProfile(uint32_t gateways) {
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

inline UIIPSEC_PROFILE_S ipsecProfile(uint32_t routes) {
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

// A request whose only out value is the success flag: set on its success code alone, the key
// from the CFM table whatever the answer's kind, nothing but the fallback key past the table.
struct FlagRequest {
  const char* name;
  uint32_t code;
  uint32_t success;
  std::function<uint32_t(char*, uint32_t*)> call;
};

// The caller's records a request without an answer must leave as they were.
struct CallerRecords {
  UISYSCONFIG_S config = patterned<UISYSCONFIG_S>(2);
  UISESSION_S session = patterned<UISESSION_S>(4);
  UISSL_PROFILE_S profile = patterned<UISSL_PROFILE_S>(6);
  LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
  CallerRecords() { vosNameFieldSet(session.ProfileName, sizeof session.ProfileName, "office.ini"); }
};

// A request run without an answer: its area and code, the lines of each failure, and calls
// with all arguments and with one of them null.
struct NoAnswerRequest {
  const char* area;
  uint32_t code;
  const char* linkLine;
  const char* sendLine;
  const char* nullLine;
  long allocationsBeforePacket;  // a GBK conversion allocates twice
  std::function<uint32_t(char*, uint32_t*)> call;
  std::function<uint32_t()> callWithNull;
};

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

  void expectSuccessFlagFollowsTheFullAnswerCode(const std::vector<FlagRequest>& all) {
    for (const FlagRequest& r : all) {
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
  }

  // No answer: result 1, one line, the caller's key and out values as they were.
  void expectNoAnswerTouchesNothing(const CallerRecords& records, const std::vector<NoAnswerRequest>& all) {
    for (const NoAnswerRequest& r : all) {
      SCOPED_TRACE(r.area);
      const std::string area = r.area;
      const Bytes configBefore = bytesOf(records.config);
      const Bytes sessionBefore = bytesOf(records.session);
      const Bytes profileBefore = bytesOf(records.profile);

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
      EXPECT_EQ(kUntouched, static_cast<uint32_t>(records.type));
      EXPECT_EQ(configBefore, bytesOf(records.config));
      EXPECT_EQ(sessionBefore, bytesOf(records.session));
      EXPECT_EQ(profileBefore, bytesOf(records.profile));
      EXPECT_TRUE(nothingLeftAllocated());
    }
  }

  char key[UIMSG_KEY_BUFFER_SIZE] = {};
  uint32_t done = 0;
};

}  // namespace config_request_test
