// ctest-labels: host-only
// The system configuration and its sessions: read, write, session read and write.
#include "config_request_fixture.h"

namespace {

using namespace config_request_test;
using namespace std::chrono_literals;

class SystemConfigRequestTest : public ConfigRequestTest {};

TEST_F(SystemConfigRequestTest, ConfigWriteSendsTheRecordWithItsFourHeaderWordsBigEndian) {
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

  const Bytes body = expectRequest(1, kHeadSize + sysconfig_at::kSize);
  ASSERT_EQ(sysconfig_at::kSize, body.size());
  EXPECT_EQ((Bytes{0x00, 0x00, 0x08, 0x04}), slice(body, sysconfig_at::kLanguageId, 4));
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00}), slice(body, sysconfig_at::kAutoBoot, 4));
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00}), slice(body, sysconfig_at::kVersionCheck, 4));
  EXPECT_EQ(5u, getBe32(&body[sysconfig_at::kReserved]));
  EXPECT_EQ(3u, getBe32(&body[sysconfig_at::kProxyType]));
  EXPECT_EQ(8080u, getBe32(&body[sysconfig_at::kProxyPort]));
  // Apart from the four words every byte travels as stored, the sessions included.
  UISYSCONFIG_S back;
  std::memcpy(&back, body.data(), sizeof back);
  Support_SysConfigNtoh(&back);
  EXPECT_EQ(before, bytesOf(back));
  const size_t fourthSession = sysconfig_at::kSessions + 3 * session_at::kSize;
  EXPECT_EQ(kChineseName, textField(body, fourthSession + session_at::kProfileName, session_at::kProfileNameWidth));
  EXPECT_EQ((Bytes{0x02, 0x00, 0x00, 0x00}), slice(body, fourthSession + session_at::kConnectionType, 4));
  EXPECT_TRUE(log.contains("[Cfm system config write][ui write system config start!]"));
  EXPECT_TRUE(log.contains("[Cfm system config write][ui write system config finish, message code is 0xd0000]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SystemConfigRequestTest, ConfigReadTurnsTheRecordToHostOrder) {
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
  EXPECT_TRUE(expectRequest(2, kHeadSize).empty());
  EXPECT_TRUE(log.contains("[Cfm system config read][ui read system config start!]"));
  EXPECT_TRUE(log.contains("[Cfm system config read][ui read system config finish, message code is 0xd0002]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// The answer sets the flag to 0 first; only the success code fills the record, and a body
// cut short fills (and converts) only what arrived.
TEST_F(SystemConfigRequestTest, ConfigReadAnswersOtherThanAWholeRecord) {
  struct Case {
    const char* name;
    uint32_t code;
    size_t bodySize;
    uint32_t done;
    std::string key;
    size_t filled;  // bytes of the record the body supplied
  };
  const Case cases[] = {
      {"refused", 0xD0003, sysconfig_at::kSize, 0, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_FAIL"), 0},
      {"other kind, same index", 0x50002, sysconfig_at::kSize, 0, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 0},
      {"past the table", 0xD001e, sysconfig_at::kSize, 0, kFallback, 0},
      {"no body", 0xD0002, 0, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"), 0},
      {"language word cut", 0xD0002, sysconfig_at::kLanguageId + 2, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"),
       sysconfig_at::kLanguageId + 2},
      {"header only", 0xD0002, sysconfig_at::kSessions, 1, cfmKey("CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"),
       sysconfig_at::kSessions},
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

// Sessions.

TEST_F(SystemConfigRequestTest, SessionWriteConvertsTheNameInThePacketOnly) {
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
    const Bytes body = expectRequest(3, kHeadSize + session_at::kSize);
    ASSERT_EQ(session_at::kSize, body.size());
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), slice(body, 0, session_at::kFlagWords));
    const std::string name = textField(body, session_at::kProfileName, session_at::kProfileNameWidth);
    if (convert != 0) {
      EXPECT_EQ(kChineseNameGbk, name);
      EXPECT_EQ(kChineseName, utf8FromGbk(bytesOf(name)));  // the round trip holds
      const size_t rest = session_at::kProfileNameWidth - name.size();
      EXPECT_EQ(Bytes(rest, 0), slice(body, session_at::kProfileName + name.size(), rest));
    } else {
      EXPECT_EQ(kChineseName, name);
    }
    EXPECT_EQ(slice(before, session_at::kLastLoginAddr, session_at::kLastLoginAddrWidth),
              slice(body, session_at::kLastLoginAddr, session_at::kLastLoginAddrWidth));
    const size_t fromUser = session_at::kSize - session_at::kUserName;
    EXPECT_EQ(slice(before, session_at::kUserName, fromUser), slice(body, session_at::kUserName, fromUser));
    service.clearScript();
  }
  EXPECT_TRUE(
      log.contains("[Cfm system config write session][ui write system config finish, message code is 0xd0004]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SystemConfigRequestTest, SessionWriteWithANameGbkCannotHoldSendsNothing) {
  UISESSION_S session = {};
  std::memcpy(session.ProfileName, kNoGbkName.data(), kNoGbkName.size());
  ASSERT_EQ(1u, Cfm_SystemConfigWriteSession(&session, 1, key, &done));
  expectOutsUntouched();
  EXPECT_TRUE(log.contains("[cfm sysConfig writeSession][Utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_TRUE(nothingLeftAllocated());
  expectNothingSent();
}

// The name field need not be terminated: the conversion and its log line stop at its end.
TEST_F(SystemConfigRequestTest, SessionWriteTakesAFullNameFieldWithoutReadingPastIt) {
  UISESSION_S session = {};
  std::memset(session.ProfileName, 'n', sizeof session.ProfileName);
  session.UserName[0] = 'u';  // would extend an unbounded name
  answer(3, 0xD0005);
  ASSERT_EQ(0u, Cfm_SystemConfigWriteSession(&session, 1, key, &done));
  EXPECT_EQ(kUntouched, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_SYSCONFIG_WRITE_SESSION_FAIL"), key);
  const Bytes body = expectRequest(3, kHeadSize + session_at::kSize);
  ASSERT_EQ(session_at::kSize, body.size());
  EXPECT_EQ(std::string(session_at::kProfileNameWidth - 1, 'n'),
            textField(body, session_at::kProfileName, session_at::kProfileNameWidth));
  EXPECT_EQ('u', body[session_at::kUserName]);
}

TEST_F(SystemConfigRequestTest, SessionReadSendsTheNameUnconvertedAndTurnsTheAnswer) {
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
  EXPECT_EQ(bytesOf(kChineseName), expectRequest(4, kHeadSize + kChineseName.size()));  // UTF-8, no terminator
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
  EXPECT_TRUE(expectRequest(4, kHeadSize).empty());

  answer(4, 0xD0006, slice(bytesOf(wire), 0, 6));
  UISESSION_S cut = patterned<UISESSION_S>(3);
  const Bytes cutBefore = bytesOf(cut);
  ASSERT_EQ(0u, Cfm_SystemConfigReadSession("office.ini", key, &done, &cut));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(LINK_TYPE_IPSEC, cut.ConnectionType);
  const Bytes after = bytesOf(cut);
  EXPECT_EQ(slice(bytesOf(wire), 4, 2), slice(after, 4, 2));  // as it came, not a word
  EXPECT_EQ(slice(cutBefore, 6, session_at::kSize - 6), slice(after, 6, session_at::kSize - 6));
  EXPECT_TRUE(nothingLeftAllocated());
}

// The requests whose only out value is the success flag.
TEST_F(SystemConfigRequestTest, SuccessFlagFollowsTheFullAnswerCode) {
  const UISYSCONFIG_S config = {};
  UISESSION_S session = {};
  vosNameFieldSet(session.ProfileName, sizeof session.ProfileName, "office.ini");
  expectSuccessFlagFollowsTheFullAnswerCode({
      {"config write", 1, 0xD0000, [&](char* k, uint32_t* d) { return Cfm_SystemConfigWrite(&config, k, d); }},
      {"session write", 3, 0xD0004,
       [&](char* k, uint32_t* d) { return Cfm_SystemConfigWriteSession(&session, 1, k, d); }},
  });
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SystemConfigRequestTest, WithoutAnAnswerEveryRequestReturnsOneAndTouchesNothing) {
  CallerRecords records;
  expectNoAnswerTouchesNothing(
      records,
      {
          {"[Cfm system config read]", 2, "[login connect fd get failed!]", "[ui sync send failed!]",
           "[invalid parameter!]", 0, [&](char* k, uint32_t* d) { return Cfm_SystemConfigRead(k, d, &records.config); },
           [&] { return Cfm_SystemConfigRead(key, &done, nullptr); }},
          {"[Cfm system config write]", 1, "[ui get fd failed!]", "[ui sync send failed!]", "[invalid parameter!]", 0,
           [&](char* k, uint32_t* d) { return Cfm_SystemConfigWrite(&records.config, k, d); },
           [&] { return Cfm_SystemConfigWrite(nullptr, key, &done); }},
          {"[Cfm system config write session]", 3, "[ui get fd failed!]", "[ui sync send failed!]",
           "[invalid parameter!]", 2,
           [&](char* k, uint32_t* d) { return Cfm_SystemConfigWriteSession(&records.session, 1, k, d); },
           [&] { return Cfm_SystemConfigWriteSession(&records.session, 1, nullptr, &done); }},
          {"[Cfm system config read session]", 4, "[login connect fd get failed!]", "[ui sync send failed!]",
           "[invalid parameter!]", 0,
           [&](char* k, uint32_t* d) { return Cfm_SystemConfigReadSession("office.ini", k, d, &records.session); },
           [&] { return Cfm_SystemConfigReadSession("office.ini", key, nullptr, &records.session); }},
      });
}

// An answer that never comes ends the request at the deadline with nothing changed.
TEST_F(SystemConfigRequestTest, SilenceEndsAtTheDeadline) {
  service.script(kCfm, 2, Reply::silence());
  UISYSCONFIG_S config = {};
  EXPECT_EQ(1u, Cfm_SystemConfigRead(key, &done, &config));
  expectOutsUntouched();
  EXPECT_TRUE(log.contains("[Cfm system config read][ui sync send failed!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

}  // namespace
