// ctest-labels: host-only
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "request_expect.h"
#include "service_session.h"
#include "ui_gateway.h"

namespace {

using namespace trelvio::peers;

std::string prefKey(const char* item) { return std::string("/RETURN_PREF_MSGCODE/") + item; }
const std::string kFallback = UIMSG_FALLBACK_KEY;
constexpr uint32_t kPreset = 0xEE;

UISSL_FIRST_CONN firstConnRecord() {
  UISSL_FIRST_CONN request{};
  request.uiLanguageType = 1;
  std::strcpy(request.szGatewayAddr, "vpn.example.com");
  request.uiAutoBest = 1;
  std::strcpy(request.astGateways[0].Address, "10.0.0.1");
  request.astGateways[0].Port = 443;
  std::strcpy(request.astGateways[1].Address, "10.0.0.2");
  request.astGateways[1].Port = 8443;
  request.uiGatewayNum = 2;
  return request;
}

// The first-connect answer as the service sends it: its words big-endian.
Body firstConnectAnswer(const std::string& bestAddress) {
  Body body(412);
  body.be32(0, 2).be32(4, 1).be32(8, 3).be32(12, 7);
  body.raw(16, Bytes(bestAddress.begin(), bestAddress.end()));
  body.be32(144, 443).be32(148, 25).be32(152, 1);
  body.text(156, 256, "https://vpn.example.com/client");
  return body;
}

UIFIRST_CONNECT_CONF_S markedConf() {
  UIFIRST_CONNECT_CONF_S conf;
  std::memset(&conf, 0xAB, sizeof conf);
  return conf;
}

using GatewayTest = ServiceSessionTest;

TEST_F(GatewayTest, FirstConnectSendsTheRecordAndConvertsTheAnswer) {
  ASSERT_TRUE(service.script(kModulePref, 4, Reply::answer(0x10000, firstConnectAnswer("10.0.0.2"))));
  const UISSL_FIRST_CONN request = firstConnRecord();
  UIFIRST_CONNECT_CONF_S conf{};
  KeyBuffer key;
  uint32_t result = kPreset;
  ASSERT_EQ(0u, Process_SitePref(&request, &conf, key.bytes, &result));

  const Bytes sent = onlyRequest();
  expectRequestHead(sent, kModulePref, 4, 2508);
  EXPECT_EQ(bytesOf(request), bodyOf(sent));
  EXPECT_EQ(UIFIRST_CONNECT_SUCCESS, result);
  EXPECT_EQ(prefKey("PREF_MSGCODE_FIRSTCONN_SUCCESS"), key.text());
  EXPECT_EQ(2u, conf.uiAuthType);
  EXPECT_EQ(1u, conf.uiVerification);
  EXPECT_EQ(3u, conf.uiVersionMajor);
  EXPECT_EQ(7u, conf.uiVersionMinor);
  EXPECT_STREQ("10.0.0.2", conf.stBestGateway.Address);
  EXPECT_EQ(443u, conf.stBestGateway.Port);
  EXPECT_EQ(25u, conf.stBestGateway.Delay);
  EXPECT_EQ(1u, conf.stBestGateway.Flag);
  EXPECT_STREQ("https://vpn.example.com/client", conf.szUpdateLocation);
  for (const char* line : {"[Process site pref][trelvio first connect start!]",
                           "[Process site pref][site pref return info ------------]",
                           "[Process site pref][cauth type is 2]", "[Process site pref][verification is 1]",
                           "[Process site pref][version LS is 7]", "[Process site pref][version Ms is 3]",
                           "[Process site pref][best gateway ip is 10.0.0.2]",
                           "[Process site pref][best gateway port is 443]",
                           "[Process site pref][best gateway delay is 25]",
                           "[Process site pref][best gateway flag is 1]",
                           "[Process site pref][trelvio first connect finish, message code is 0x10000]"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(GatewayTest, FirstConnectBestGatewayThatDoesNotFitLeavesItsFieldEmpty) {
  ASSERT_TRUE(service.script(kModulePref, 4, Reply::answer(0x10000, firstConnectAnswer(std::string(128, 'g')))));
  const UISSL_FIRST_CONN request = firstConnRecord();
  UIFIRST_CONNECT_CONF_S conf = markedConf();
  KeyBuffer key;
  uint32_t result = 0;
  ASSERT_EQ(0u, Process_SitePref(&request, &conf, key.bytes, &result));
  EXPECT_STREQ("", conf.stBestGateway.Address);
  EXPECT_EQ(443u, conf.stBestGateway.Port);
  EXPECT_STREQ("https://vpn.example.com/client", conf.szUpdateLocation);
  EXPECT_TRUE(log.contains("[Process site pref][best gateway ip is ]"));
}

TEST_F(GatewayTest, FirstConnectShortAnswerFillsOnlyWhatArrived) {
  // The words at 0 to 12 and the first bytes of the address, without its terminator.
  Body body = firstConnectAnswer(std::string(100, 'a'));
  body.size(40);
  ASSERT_TRUE(service.script(kModulePref, 4, Reply::answer(0x10000, body)));
  const UISSL_FIRST_CONN request = firstConnRecord();
  UIFIRST_CONNECT_CONF_S conf = markedConf();
  KeyBuffer key;
  uint32_t result = 0;
  ASSERT_EQ(0u, Process_SitePref(&request, &conf, key.bytes, &result));
  EXPECT_EQ(7u, conf.uiVersionMinor);
  EXPECT_EQ(static_cast<char>(0xAB), conf.stBestGateway.Address[0]);
  EXPECT_EQ(0xABABABABu, conf.stBestGateway.Port);
  EXPECT_EQ(static_cast<char>(0xAB), conf.szUpdateLocation[0]);
  EXPECT_TRUE(log.contains("[Process site pref][best gateway ip is "));  // bounded, whatever the field holds
}

struct FirstConnectCase {
  uint32_t code;
  uint32_t result;
  std::string key;
};

class FirstConnectAnswers : public GatewayTest, public testing::WithParamInterface<FirstConnectCase> {};

TEST_P(FirstConnectAnswers, OtherThanSuccessLeaveTheRecord) {
  const FirstConnectCase& c = GetParam();
  ASSERT_TRUE(service.script(kModulePref, 4, Reply::answer(c.code, firstConnectAnswer("10.0.0.2"))));
  const UISSL_FIRST_CONN request = firstConnRecord();
  UIFIRST_CONNECT_CONF_S conf = markedConf();
  const UIFIRST_CONNECT_CONF_S before = conf;
  KeyBuffer key;
  uint32_t result = kPreset;
  ASSERT_EQ(0u, Process_SitePref(&request, &conf, key.bytes, &result));
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.key, key.text());
  EXPECT_EQ(0, std::memcmp(&before, &conf, sizeof conf));
  EXPECT_FALSE(log.contains("[Process site pref][trelvio first connect finish"));
}

INSTANTIATE_TEST_SUITE_P(
    SitePref, FirstConnectAnswers,
    testing::Values(FirstConnectCase{0x1000b, 8, prefKey("PREF_MSGCODE_PROXY_AUTH_FAILED")},
                    FirstConnectCase{0x1000c, 9, prefKey("PREF_MSGCODE_PROXY_NEED_AUTH_ERROR")},
                    FirstConnectCase{0x1000d, 10, prefKey("PREF_MSGCODE_PROXY_CONNECT_ERROR")},
                    FirstConnectCase{0x10001, 0, prefKey("PREF_MSGCODE_FIRSTCONN_FAIL")},
                    FirstConnectCase{0x20000, 0, prefKey("PREF_MSGCODE_FIRSTCONN_SUCCESS")},
                    FirstConnectCase{0x1000f, 0, ""},  // the slot without a key
                    FirstConnectCase{0x10010, kPreset, kFallback}));

TEST_F(GatewayTest, FirstConnectWithoutAnAnswer) {
  const UISSL_FIRST_CONN request = firstConnRecord();
  UIFIRST_CONNECT_CONF_S conf = markedConf();
  KeyBuffer key;
  uint32_t result = kPreset;
  EXPECT_EQ(1u, Process_SitePref(&request, nullptr, key.bytes, &result));
  EXPECT_TRUE(log.contains("[Process site pref][invalid parameter!]"));
  ASSERT_TRUE(service.script(kModulePref, 4, Reply::close()));
  EXPECT_EQ(1u, Process_SitePref(&request, &conf, key.bytes, &result));
  EXPECT_TRUE(log.contains("[Process site pref][pub packet sync send failed!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_SitePref(&request, &conf, key.bytes, &result));
  EXPECT_TRUE(log.contains("[Process site pref][ui get connect fd failed!]"));
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, result);
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---- all-site information

// 16 entries whose numbers travel as stored.
Body siteList(size_t entries = UIGATEWAY_ENTRY_COUNT) {
  Body body(sizeof(UIGATEWAY_ENTRY_S) * UIGATEWAY_ENTRY_COUNT);
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = i * sizeof(UIGATEWAY_ENTRY_S);
    body.text(at, 128, "10.0.1." + std::to_string(i));
    body.le32(at + 128, 443).le32(at + 132, static_cast<uint32_t>(10 + i)).le32(at + 136, 1);
  }
  return body;
}

struct AllSiteCase {
  uint32_t code;
  uint32_t written;  // the code handed out
  std::string key;
};

class AllSiteAnswers : public GatewayTest, public testing::WithParamInterface<AllSiteCase> {};

TEST_P(AllSiteAnswers, CopyTheListInEveryAnsweredCase) {
  const AllSiteCase& c = GetParam();
  ASSERT_TRUE(service.script(kModulePref, 19, Reply::answer(c.code, siteList())));
  KeyBuffer key;
  uint32_t code = kPreset;
  std::vector<UIGATEWAY_ENTRY_S> entries(UIGATEWAY_ENTRY_COUNT);
  ASSERT_EQ(0u, Process_GetAllSiteInfo(key.bytes, &code, entries.data()));
  expectRequestHead(onlyRequest(), kModulePref, 19, 0);
  EXPECT_EQ(c.written, code);
  EXPECT_EQ(c.key, key.text());
  EXPECT_STREQ("10.0.1.0", entries[0].Address);
  EXPECT_STREQ("10.0.1.15", entries[15].Address);
  EXPECT_EQ(443u, entries[15].Port);
  EXPECT_EQ(25u, entries[15].Delay);
  EXPECT_EQ(1u, entries[15].Flag);
  for (const char* line :
       {"[Process get all site info][[0]:ip is 10.0.1.0]", "[Process get all site info][[15]:port is 443]",
        "[Process get all site info][[15]:delay is 25]", "[Process get all site info][[15]:flag is 1]"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
  EXPECT_EQ(16u, occurrences(log.text(), ":delay is "));
  EXPECT_TRUE(log.contains("[Process get all site info][trelvio get sll site info finish, message code is 0x"));
  EXPECT_TRUE(nothingLeftAllocated());
}

INSTANTIATE_TEST_SUITE_P(GetAllSiteInfo, AllSiteAnswers,
                         testing::Values(AllSiteCase{0x10002, 0x10002, prefKey("PREF_MSGCODE_SITE_SUCCESS")},
                                         AllSiteCase{0x10003, kPreset, prefKey("PREF_MSGCODE_SITE_FAIL")},
                                         AllSiteCase{0x10010, kPreset, kFallback}));

TEST_F(GatewayTest, AllSiteShortListFillsOnlyTheEntriesThatArrived) {
  Body body = siteList(2);
  body.size(sizeof(UIGATEWAY_ENTRY_S) + 10);
  ASSERT_TRUE(service.script(kModulePref, 19, Reply::answer(0x10002, body)));
  KeyBuffer key;
  uint32_t code = 0;
  std::vector<UIGATEWAY_ENTRY_S> entries(UIGATEWAY_ENTRY_COUNT);
  std::strcpy(entries[1].Address, "kept");
  entries[1].Port = 99;
  ASSERT_EQ(0u, Process_GetAllSiteInfo(key.bytes, &code, entries.data()));
  EXPECT_STREQ("10.0.1.0", entries[0].Address);
  EXPECT_STREQ("10.0.1.1", entries[1].Address);  // its first bytes came
  EXPECT_EQ(99u, entries[1].Port);

  EXPECT_EQ(1u, Process_GetAllSiteInfo(key.bytes, nullptr, entries.data()));
  EXPECT_TRUE(log.contains("[Process get all site info][get all site info failed][Reason:Invalid Paramtar]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_GetAllSiteInfo(key.bytes, &code, entries.data()));
  EXPECT_TRUE(log.contains("[Process get all site info][ui get connect fd failed]"));
}

// ---- link select

UILINK_SELECT_S linkSelectRecord() {
  UILINK_SELECT_S request{};
  request.uiEnable = 1;
  std::strcpy(request.szGatewayAddr, "10.0.0.1");
  request.uiPort = 443;
  return request;
}

TEST_F(GatewayTest, LinkSelectSendsTheRecordAndConvertsTheAnswer) {
  const Body body = Body(136).be32(0, 1).text(4, 128, "10.0.0.2").be32(132, 8443);
  ASSERT_TRUE(service.script(kModulePref, 18, Reply::answer(0x10004, body)));
  const UILINK_SELECT_S request = linkSelectRecord();
  KeyBuffer key;
  uint32_t result = kPreset;
  UILINK_SELECT_S answer{};
  ASSERT_EQ(0u, Process_SslLinkSelect(&request, key.bytes, &result, &answer));
  const Bytes sent = onlyRequest();
  expectRequestHead(sent, kModulePref, 18, 136);
  EXPECT_EQ(bytesOf(request), bodyOf(sent));
  EXPECT_EQ(1u, result);
  EXPECT_EQ(prefKey("PREF_MSGCODE_LINKSEL_SUCCESS"), key.text());
  EXPECT_EQ(1u, answer.uiEnable);
  EXPECT_STREQ("10.0.0.2", answer.szGatewayAddr);
  EXPECT_EQ(8443u, answer.uiPort);
  for (const char* line : {"[Process ssl link select][trelvio link select start!]",
                           "[Process ssl link select][ui ssl linkSelect to CSDK info][enable is 1]",
                           "[Process ssl link select][ui ssl linkSelect to CSDK info][ip is 10.0.0.1]",
                           "[Process ssl link select][ui ssl linkSelect to CSDK info][port is 443]",
                           "[Process ssl link select][ui ssl linkSelect get info------------]",
                           "[Process ssl link select][ui ssl linkSelect result is 1]",
                           "[Process ssl link select][ui ssl linkSelect ip is 10.0.0.2]",
                           "[Process ssl link select][ui ssl linkSelect port is 8443]",
                           "[Process ssl link select][trelvio get linkSel result][message code is 0x10004]"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(GatewayTest, LinkSelectRefusedOrWithoutBody) {
  const Body body = Body(136).be32(0, 0).text(4, 128, "10.0.0.3").be32(132, 443);
  ASSERT_TRUE(service.script(kModulePref, 18, Reply::answer(0x10005, body)));
  ASSERT_TRUE(service.script(kModulePref, 18, Reply::answer(0x10004)));
  const UILINK_SELECT_S request = linkSelectRecord();
  KeyBuffer key;
  uint32_t result = 7;
  UILINK_SELECT_S answer{};
  ASSERT_EQ(0u, Process_SslLinkSelect(&request, key.bytes, &result, &answer));
  EXPECT_EQ(0u, result);
  EXPECT_EQ(prefKey("PREF_MSGCODE_LINKSEL_FAIL"), key.text());
  EXPECT_STREQ("10.0.0.3", answer.szGatewayAddr);
  EXPECT_EQ(443u, answer.uiPort);
  EXPECT_TRUE(log.contains("[Process ssl link select][pref link select failed]"));

  UILINK_SELECT_S untouched;
  std::memset(&untouched, 0xAB, sizeof untouched);
  answer = untouched;
  ASSERT_EQ(0u, Process_SslLinkSelect(&request, key.bytes, &result, &answer));
  EXPECT_EQ(1u, result);
  EXPECT_EQ(0, std::memcmp(&untouched, &answer, sizeof answer));

  EXPECT_EQ(1u, Process_SslLinkSelect(&request, key.bytes, &result, nullptr));
  EXPECT_TRUE(log.contains("[Process ssl link select][invalid parameter!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_SslLinkSelect(&request, key.bytes, &result, &answer));
  EXPECT_TRUE(log.contains("[Process ssl link select][login connect fd get failed!]"));
}

// ---- host check, cache clear, tunnel start and stop

struct FlagCase {
  const char* name;
  std::function<uint32_t(char*, uint32_t*)> call;
  uint32_t module;
  uint32_t code;
  Bytes body;
  uint32_t answer;
  uint32_t done;  // kPreset: left as the caller set it
  std::string key;
  const char* finish;
};

std::string epsKey(const char* item) { return std::string("/RETURN_EPS_MSGCODE/") + item; }
std::string cnemKey(const char* item) { return std::string("/RETURN_CNEM_MSGCODE/") + item; }

auto hostCheck() { return [](char* key, uint32_t* done) { return Process_SslHostCheck(key, done); }; }
auto cacheClear(uint32_t kind) {
  return [kind](char* key, uint32_t* done) { return Process_SslCacheClear(kind, key, done); };
}
auto cnemStart(uint32_t mode) {
  return [mode](char* key, uint32_t* done) { return Process_SslCnemStart(mode, key, done); };
}
auto cnemStop() { return [](char* key, uint32_t* done) { return Process_SslStopCnem(key, done); }; }

class FlagRequests : public GatewayTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(FlagRequests, SendTheirCodeAndSetTheirFlag) {
  const FlagCase& c = GetParam();
  ASSERT_TRUE(service.script(c.module, c.code, Reply::answer(c.answer)));
  KeyBuffer key;
  uint32_t done = kPreset;
  ASSERT_EQ(0u, c.call(key.bytes, &done));
  const Bytes sent = onlyRequest();
  expectRequestHead(sent, c.module, c.code, static_cast<uint32_t>(c.body.size()));
  EXPECT_EQ(c.body, bodyOf(sent));
  EXPECT_EQ(c.done, done);
  EXPECT_EQ(c.key, key.text());
  EXPECT_TRUE(log.contains(c.finish)) << c.finish;
  EXPECT_TRUE(nothingLeftAllocated());
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, FlagRequests,
    testing::Values(
        FlagCase{"HostCheck", hostCheck(), kModuleEps, 12, {}, 0x50000, 1, epsKey("EPS_MSGCODE_HOSTCHECK_SUCCESS"),
                 "[Process ssl host check][trelvio ssl host check finish, message code is 0x50000]"},
        FlagCase{"HostCheckFailed", hostCheck(), kModuleEps, 12, {}, 0x50001, kPreset,
                 epsKey("EPS_MSGCODE_HOSTCHECK_FAIL"), "[Process ssl host check][trelvio ssl hostcheck start!]"},
        FlagCase{"CacheClearKind1", cacheClear(1), kModuleEps, 13, {}, 0x50002, 1,
                 epsKey("EPS_MSGCODE_CACHECLEAN_SUCCESS"),
                 "[Process ssl cache clear][trelvio ssl cache clear finish, message code is 0x50002]"},
        FlagCase{"CacheClearKind0", cacheClear(0), kModuleEps, 14, {}, 0x50003, kPreset,
                 epsKey("EPS_MSGCODE_CACHECLEAN_FAIL"), "[Process ssl cache clear][trelvio ssl cache clear start!]"},
        FlagCase{"CacheClearKind2", cacheClear(2), kModuleEps, 14, {}, 0x50002, 1,
                 epsKey("EPS_MSGCODE_CACHECLEAN_SUCCESS"), "[Process ssl cache clear]"},
        FlagCase{"CacheClearPastTable", cacheClear(1), kModuleEps, 13, {}, 0x50004, kPreset, kFallback,
                 "[Process ssl cache clear][trelvio ssl cache clear finish, message code is 0x50004]"},
        FlagCase{"CnemStart", cnemStart(2), kModuleCnem, 10, {0, 0, 0, 2}, 0x70000, 1,
                 cnemKey("CNEM_INDEX_START_SUCCESS"),
                 "[Process ssl cnem start][trelvio ssl cnem finish][message code is 0x70000]"},
        FlagCase{"CnemStartFailed", cnemStart(0x01020304), kModuleCnem, 10, {1, 2, 3, 4}, 0x70002, kPreset,
                 cnemKey("CNEM_MSGCODE_UDPSCONN_FAIL"), "[Process ssl cnem start][trelvio ssl cnem start!]"},
        FlagCase{"CnemStop", cnemStop(), kModuleCnem, 20, {}, 0x70003, 1, cnemKey("CNEM_MSGCODE_NEM_STOP_SUCCESS"),
                 "[Process ssl stop cnem][trelvio ssl stop cnem finish][message code is 0x70003]"},
        FlagCase{"CnemStopFailed", cnemStop(), kModuleCnem, 20, {}, 0x70004, 0, cnemKey("CNEM_MSGCODE_NEM_STOP_FAIL"),
                 "[Process ssl stop cnem][trelvio ssl stop cnem start!]"},
        FlagCase{"CnemStopOther", cnemStop(), kModuleCnem, 20, {}, 0x70001, kPreset,
                 cnemKey("CNEM_MSGCODE_START_FAIL"), "[Process ssl stop cnem]"}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

struct FlagFailureCase {
  const char* name;
  std::function<uint32_t(char*, uint32_t*)> call;
  uint32_t module;
  uint32_t code;
  const char* invalid;  // null: refused without a line
  const char* linkFailure;
  const char* sendFailure;
};

class FlagRequestFailures : public GatewayTest, public testing::WithParamInterface<FlagFailureCase> {};

TEST_P(FlagRequestFailures, LeaveKeyAndFlag) {
  const FlagFailureCase& c = GetParam();
  KeyBuffer key;
  uint32_t done = kPreset;
  EXPECT_EQ(1u, c.call(key.bytes, nullptr));
  EXPECT_EQ(1u, c.call(nullptr, &done));
  if (c.invalid != nullptr) {
    EXPECT_TRUE(log.contains(c.invalid));
  } else {
    EXPECT_FALSE(log.contains("[invalid parameter!]"));
  }
  ASSERT_TRUE(service.script(c.module, c.code, Reply::close()));
  EXPECT_EQ(1u, c.call(key.bytes, &done));
  EXPECT_TRUE(log.contains(c.sendFailure)) << c.sendFailure;
  Process_ClearConnectTable();
  EXPECT_EQ(1u, c.call(key.bytes, &done));
  EXPECT_TRUE(log.contains(c.linkFailure)) << c.linkFailure;
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, done);
  EXPECT_TRUE(nothingLeftAllocated());
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, FlagRequestFailures,
    testing::Values(
        FlagFailureCase{"HostCheck", hostCheck(), kModuleEps, 12, nullptr,
                        "[Process ssl host check][ui get connect fd failed!]",
                        "[Process ssl host check][ui ssl host check failed!]"},
        FlagFailureCase{"CacheClear", cacheClear(1), kModuleEps, 13, nullptr,
                        "[Process ssl cache clear][ui get connect fd failed!]",
                        "[Process ssl cache clear][ui ssl cache clear failed!]"},
        FlagFailureCase{"CnemStart", cnemStart(1), kModuleCnem, 10, "[Process ssl cnem start][invalid parameter!]",
                        "[Process ssl cnem start][ui get connect fd failed!]",
                        "[Process ssl cnem start][ui start cnem failed!]"},
        FlagFailureCase{"CnemStop", cnemStop(), kModuleCnem, 20, "[Process ssl stop cnem][invalid parameter!]",
                        "[Process ssl stop cnem][ui get connect fd failed!]",
                        "[Process ssl stop cnem][ui ssl sync send failed!]"}),
    [](const testing::TestParamInfo<FlagFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
