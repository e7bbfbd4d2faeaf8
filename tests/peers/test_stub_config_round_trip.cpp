// ctest-labels: host-only
// The client's configuration requests against the stand-in's store: what one side writes,
// the other reads back, each side on its own reading of the wire format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "service_session.h"
#include "stub_config_store.h"
#include "test_env.h"
#include "ui_config_request.h"

namespace {

using namespace trelvio::peers;

// "测试连接.ini" in UTF-8, as the login dialogs hold it, and in GBK, as it travels.
const std::string kChineseName = "\xE6\xB5\x8B\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5.ini";
const std::string kChineseNameGbk = "\xB2\xE2\xCA\xD4\xC1\xAC\xBD\xD3.ini";

template <size_t N>
void setText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

class ConfigRoundTripTest : public ServiceSessionTest {
 protected:
  void SetUp() override {
    ServiceSessionTest::SetUp();
    StoredConfig c;
    c.clientName = "Trelvio";
    c.clientVersion = "3.0.3.21";
    c.styleFlag = "true";
    c.versionCheck = 1;
    c.autoBoot = 1;
    c.languageId = 2052;
    c.lastAccessSession = "office.ini";
    c.proxyType = 4;
    c.proxyAddress = "socks.example.com";
    c.proxyPort = 1080;
    c.proxyAccount = "bob";
    c.proxyPassword = "proxy-secret";
    StoredSession office;
    office.connectionType = 1;
    office.remPwd = 1;
    office.autoLogin = 1;
    office.lastLoginAddr = "vpn.example.com";
    office.profileName = "office.ini";
    office.userName = "alice";
    office.password = "pw1";
    c.sessions = {office};
    ASSERT_TRUE(service.seedConfig(c));
  }

  UISYSCONFIG_S read() {
    UISYSCONFIG_S config = {};
    done = 0;
    EXPECT_EQ(0u, Cfm_SystemConfigRead(key, &done, &config));
    EXPECT_EQ(done, 1u);
    return config;
  }
  void writeSession(const std::string& name, uint32_t remPwd, const std::string& password, uint32_t convert) {
    UISESSION_S session = {};
    session.ConnectionType = 1;
    session.RemPwd = remPwd;
    setText(session.ProfileName, name);
    setText(session.UserName, "alice");
    setText(session.Password, password);
    done = 0;
    ASSERT_EQ(0u, Cfm_SystemConfigWriteSession(&session, convert, key, &done));
    EXPECT_EQ(done, 1u);
  }

  char key[256] = {0};
  uint32_t done = 0;
};

TEST_F(ConfigRoundTripTest, TheClientReadsTheSeedAndWritesItBack) {
  UISYSCONFIG_S config = read();
  EXPECT_STREQ(key, "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SUCCESS");
  EXPECT_STREQ(config.ClientName, "Trelvio");
  EXPECT_STREQ(config.StyleFlag, "true");
  EXPECT_EQ(config.VersionCheck, 1u);
  EXPECT_EQ(config.AutoBoot, 1u);
  EXPECT_EQ(config.LanguageID, 2052u);
  EXPECT_EQ(config.ProxyType, 4u);
  EXPECT_EQ(config.ProxyPort, 1080u);
  EXPECT_STREQ(config.ProxyPassword, "proxy-secret");
  EXPECT_STREQ(config.LastAccessSession, "office.ini");
  EXPECT_EQ(config.Sessions[0].RemPwd, 1u);
  EXPECT_STREQ(config.Sessions[0].ProfileName, "office.ini");
  EXPECT_STREQ(config.Sessions[0].UserName, "alice");
  EXPECT_STREQ(config.Sessions[1].ProfileName, "");

  config.LanguageID = 1033;
  config.ProxyPort = 3128;
  setText(config.ProxyPassword, "");  // unchanged in the proxy dialog
  ASSERT_EQ(0u, Cfm_SystemConfigWrite(&config, key, &done));
  EXPECT_EQ(done, 1u);
  const StoredConfig stored = *service.storedConfig();
  EXPECT_EQ(stored.languageId, 1033u);
  EXPECT_EQ(stored.proxyPort, 3128u);
  EXPECT_EQ(stored.proxyPassword, "proxy-secret");
  EXPECT_EQ(trelvio::test::readFile(sysconfigIniPath()),
            "[GLOBAL]\nClientLogLevel=1\n[ADVANCED]\nClientLanguageID=1033\n");
  EXPECT_EQ(read().LanguageID, 1033u);
}

TEST_F(ConfigRoundTripTest, SessionWritesLandInTheStoreAndComeBackByteForByte) {
  writeSession(kChineseName, 1, "pw2", 1);
  EXPECT_STREQ(key, "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_WRITE_SESSION_SUCCESS");
  ASSERT_EQ(service.storedConfig()->sessions.size(), 2u);
  EXPECT_EQ(service.storedConfig()->sessions[1].profileName, kChineseNameGbk);
  EXPECT_EQ(std::string(read().Sessions[1].ProfileName), kChineseNameGbk);

  // The same name again finds its session; an untyped password keeps the stored one.
  writeSession(kChineseName, 1, "", 1);
  ASSERT_EQ(service.storedConfig()->sessions.size(), 2u);
  EXPECT_EQ(service.storedConfig()->sessions[1].password, "pw2");

  // Without remembering, the service forgets the password.
  writeSession("office.ini", 0, "", 0);
  const UISYSCONFIG_S config = read();
  EXPECT_EQ(config.Sessions[0].RemPwd, 0u);
  EXPECT_STREQ(config.Sessions[0].Password, "");
  EXPECT_STREQ(config.Sessions[1].Password, "pw2");
}

}  // namespace
