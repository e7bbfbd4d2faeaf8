// ctest-labels: host-only
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "service_fixture.h"
#include "stub_config_store.h"
#include "test_env.h"

namespace {

using namespace service_fixture;

// "测试.ini" in GBK: a name the store must keep as its bytes.
const std::string kGbkName = "\xB2\xE2\xCA\xD4.ini";

StoredSession session(const std::string& profile, const std::string& user, const std::string& password,
                      uint32_t remPwd = 1) {
  StoredSession s;
  s.connectionType = 1;
  s.remPwd = remPwd;
  s.autoLogin = 1;
  s.lastLoginAddr = "vpn.example.com:443";
  s.profileName = profile;
  s.userName = user;
  s.password = password;
  return s;
}

StoredConfig seed() {
  StoredConfig c;
  c.clientName = "Trelvio VPN 16ch";  // all 16 bytes: no terminator on the wire
  c.clientVersion = "3.0.3.21";
  c.styleFlag = "true";
  c.spare = 0x01020304;
  c.versionCheck = 1;
  c.autoBoot = 1;
  c.languageId = 2052;
  c.serverCheck = 5;
  c.showLogflag = 6;
  c.lastAccessSession = kGbkName;
  c.proxyType = 3;
  c.proxyAddress = "proxy.example.com";
  c.proxyPort = 8080;
  c.proxyAccount = "bob";
  c.proxyPassword = "proxy-secret";
  c.sessions = {session("office.ini", "alice", "pw1"), session(kGbkName, "carol", "pw2", 0)};
  c.clientLogLevel = 0;
  return c;
}

rawnet::Bytes sessionBody(const std::string& profile, const std::string& password, uint32_t remPwd,
                          uint32_t connectionType = 2) {
  rawnet::Bytes body(kSessionSize, 0);
  rawnet::be32(body.data(), connectionType);
  rawnet::be32(body.data() + 4, remPwd);
  rawnet::be32(body.data() + 8, 0);
  std::copy(profile.begin(), profile.end(), body.begin() + 156);
  std::copy(password.begin(), password.end(), body.begin() + 545);
  const std::string user = "new-user";
  std::copy(user.begin(), user.end(), body.begin() + 289);
  return body;
}

std::string iniText() { return trelvio::test::readFile(sysconfigIniPath()); }

class ConfigStoreTest : public StubServiceTest {
 protected:
  void SetUp() override {
    StubServiceTest::SetUp();
    ASSERT_TRUE(service.seedConfig(seed()));
    handshake();
  }
  // One request on the request link and its answer.
  rawnet::Bytes ask(uint32_t code, const rawnet::Bytes& body = {}) {
    sendRequest(kModuleCfm, code, body);
    return rawnet::readPacket(request, kWaitMs).bytes;
  }
  uint32_t answerCode(uint32_t code, const rawnet::Bytes& body) {
    const rawnet::Bytes answer = ask(code, body);
    return answer.size() >= 24 ? rawnet::be32(answer.data() + 16) : 0;
  }
  StoredConfig stored() const { return service.storedConfig().value_or(StoredConfig{}); }
};

TEST_F(ConfigStoreTest, ReadAnswersTheSeedWithItsFourBigEndianWords) {
  const rawnet::Bytes answer = ask(kCfmReadConfig);
  expectHead(answer, kMarkCsdk, kMarkUi, kConnectSync, kModuleCfm, kCfmConfigRead, kConfigSize);
  ASSERT_EQ(answer.size(), 24 + kConfigSize);
  const uint8_t* r = answer.data() + 24;
  const rawnet::Bytes record(r, r + kConfigSize);
  auto bytesAt = [&](size_t offset, size_t n) { return rawnet::Bytes(r + offset, r + offset + n); };
  EXPECT_EQ(bytesAt(0, 17), rawnet::Bytes({'T', 'r', 'e', 'l', 'v', 'i', 'o', ' ', 'V', 'P', 'N', ' ', '1', '6', 'c',
                                           'h', '3'}));
  EXPECT_EQ(bytesAt(64, 4), rawnet::Bytes({1, 2, 3, 4}));
  EXPECT_EQ(bytesAt(68, 4), rawnet::Bytes({1, 0, 0, 0}));
  EXPECT_EQ(bytesAt(72, 4), rawnet::Bytes({1, 0, 0, 0}));
  EXPECT_EQ(bytesAt(76, 4), rawnet::Bytes({0, 0, 8, 4}));
  EXPECT_EQ(bytesAt(80, 8), rawnet::Bytes({5, 0, 0, 0, 6, 0, 0, 0}));
  EXPECT_EQ(textField(record, 88, 136), kGbkName);
  EXPECT_EQ(bytesAt(224, 4), rawnet::Bytes({0, 0, 0, 3}));
  EXPECT_EQ(textField(record, 228, 128), "proxy.example.com");
  EXPECT_EQ(bytesAt(356, 4), rawnet::Bytes({0, 0, 0x1f, 0x90}));
  EXPECT_EQ(textField(record, 360, 256), "bob");
  EXPECT_EQ(textField(record, 616, 128), "proxy-secret");
  // Inside the configuration a session's words travel as stored.
  const size_t second = 744 + 676;
  EXPECT_EQ(bytesAt(744, 12), rawnet::Bytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(textField(record, 744 + 12, 144), "vpn.example.com:443");
  EXPECT_EQ(textField(record, 744 + 156, 133), "office.ini");
  EXPECT_EQ(textField(record, 744 + 289, 256), "alice");
  EXPECT_EQ(textField(record, 744 + 545, 128), "pw1");
  EXPECT_EQ(textField(record, second + 156, 133), kGbkName);
  EXPECT_EQ(bytesAt(second + 4, 4), rawnet::Bytes({0, 0, 0, 0}));
  EXPECT_EQ(bytesAt(second + 676, kConfigSize - second - 676), rawnet::Bytes(kConfigSize - second - 676, 0));
}

TEST_F(ConfigStoreTest, WriteReplacesTheRecordAndKeepsTheProxyPasswordWhenSentEmpty) {
  rawnet::Bytes record = ask(kCfmReadConfig);
  record.erase(record.begin(), record.begin() + 24);
  rawnet::be32(record.data() + 76, 1033);
  std::fill(record.begin() + 616, record.begin() + 744, 0);  // the proxy dialog's "unchanged"
  std::fill(record.begin() + 744, record.end(), 0);           // every session gone
  const std::string name = "Renamed";
  std::copy(name.begin(), name.end(), record.begin());
  std::fill(record.begin() + name.size(), record.begin() + 16, 0);
  EXPECT_EQ(answerCode(kCfmWriteConfig, record), kCfmConfigWritten);
  StoredConfig now = stored();
  EXPECT_EQ(now.clientName, "Renamed");
  EXPECT_EQ(now.languageId, 1033u);
  EXPECT_EQ(now.proxyPassword, "proxy-secret");
  EXPECT_TRUE(now.sessions.empty());
  EXPECT_EQ(iniText(), "[GLOBAL]\nClientLogLevel=0\n[ADVANCED]\nClientLanguageID=1033\n");

  const std::string changed = "new-proxy-secret";
  std::copy(changed.begin(), changed.end(), record.begin() + 616);
  EXPECT_EQ(answerCode(kCfmWriteConfig, record), kCfmConfigWritten);
  EXPECT_EQ(stored().proxyPassword, changed);

  // A body of another size changes nothing.
  EXPECT_EQ(answerCode(kCfmWriteConfig, rawnet::Bytes(kConfigSize - 1, 0)), kCfmConfigWriteFailed);
  EXPECT_EQ(stored().clientName, "Renamed");
}

TEST_F(ConfigStoreTest, SessionWritesFindTheSessionByItsExactBytesOrTakeAFreeSlot) {
  struct Case {
    const char* what;
    std::string profile;
    std::string password;
    uint32_t remPwd;
    uint32_t code;
    size_t slot;  // where it lands
    std::string storedPassword;
  };
  const Case cases[] = {
      {"remembered, typed none: stored one stays", "office.ini", "", 1, kCfmSessionWritten, 0, "pw1"},
      {"remembered, typed a new one", "office.ini", "pw9", 1, kCfmSessionWritten, 0, "pw9"},
      {"not remembered: forgotten", "office.ini", "pw9", 0, kCfmSessionWritten, 0, ""},
      {"GBK name found by its bytes", kGbkName, "pw3", 1, kCfmSessionWritten, 1, "pw3"},
      {"capitals differ: a new session", "Office.ini", "", 1, kCfmSessionWritten, 2, ""},
      {"empty name refused", "", "pw", 1, kCfmSessionWriteFailed, 99, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(answerCode(kCfmWriteSession, sessionBody(c.profile, c.password, c.remPwd)), c.code);
    const StoredConfig now = stored();
    if (c.slot == 99) continue;
    ASSERT_LT(c.slot, now.sessions.size());
    const StoredSession& s = now.sessions[c.slot];
    EXPECT_EQ(s.profileName, c.profile);
    EXPECT_EQ(s.password, c.storedPassword);
    EXPECT_EQ(s.connectionType, 2u);
    EXPECT_EQ(s.remPwd, c.remPwd);
    EXPECT_EQ(s.userName, "new-user");
    EXPECT_EQ(s.lastLoginAddr, "");
  }
  EXPECT_EQ(stored().sessions.size(), 3u);
  EXPECT_EQ(answerCode(kCfmWriteSession, rawnet::Bytes(kSessionSize + 1, 0)), kCfmSessionWriteFailed);
}

TEST_F(ConfigStoreTest, SixteenSessionsLeaveNoRoomButStayWritable) {
  for (int i = 2; i < 16; ++i) {
    EXPECT_EQ(answerCode(kCfmWriteSession, sessionBody("p" + std::to_string(i) + ".ini", "", 1)), kCfmSessionWritten);
  }
  EXPECT_EQ(answerCode(kCfmWriteSession, sessionBody("one-too-many.ini", "", 1)), kCfmSessionWriteFailed);
  EXPECT_EQ(answerCode(kCfmWriteSession, sessionBody("p15.ini", "x", 1)), kCfmSessionWritten);
  const StoredConfig now = stored();
  ASSERT_EQ(now.sessions.size(), 16u);
  EXPECT_EQ(now.sessions[15].password, "x");
}

TEST_F(ConfigStoreTest, AScriptedReplyWinsOverTheStore) {
  service.script(kModuleCfm, kCfmWriteConfig, Reply::answer(kCfmConfigWriteFailed));
  service.script(kModuleCfm, kCfmReadConfig, Reply::answer(0xd0003));
  EXPECT_EQ(answerCode(kCfmWriteConfig, rawnet::Bytes(kConfigSize, 0)), kCfmConfigWriteFailed);
  EXPECT_EQ(ask(kCfmReadConfig).size(), 24u);
  EXPECT_EQ(stored().clientName, seed().clientName);
  // Codes the store does not serve stay unanswered.
  sendRequest(kModuleCfm, 4, rawnet::Bytes(10, 'x'));
  EXPECT_TRUE(rawnet::readUpTo(request, 24, 300).bytes.empty());
}

TEST(ConfigStoreSeed, WritesSysconfigIniAndRefusesWhatDoesNotFit) {
  StubService service;
  StoredConfig c;
  c.languageId = 1033;
  ASSERT_TRUE(service.seedConfig(c));
  EXPECT_EQ(iniText(), "[GLOBAL]\nClientLogLevel=1\n[ADVANCED]\nClientLanguageID=1033\n");

  StoredConfig tooWide = c;
  tooWide.clientName = std::string(17, 'n');
  StoredConfig tooMany = c;
  tooMany.sessions.resize(17);
  tooMany.sessions.back().profileName = "x.ini";
  StoredConfig wideName = c;
  wideName.sessions = {session(std::string(134, 'p'), "u", "p")};
  for (const StoredConfig* bad : {&tooWide, &tooMany, &wideName}) {
    EXPECT_FALSE(service.seedConfig(*bad));
  }
  EXPECT_EQ(service.storedConfig()->clientName, "");

  // A profile name of all 133 bytes has no terminator and comes back whole.
  StoredConfig full = c;
  full.sessions = {session(std::string(133, 'p'), "u", "p")};
  ASSERT_TRUE(service.seedConfig(full));
  EXPECT_EQ(service.storedConfig()->sessions.at(0).profileName, std::string(133, 'p'));
}

}  // namespace
