// ctest-labels: host-only
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "stub_script.h"
#include "test_env.h"

namespace {

using namespace service_fixture;

TEST_F(StubServiceTest, ScriptLinesDriveTheSameReplies) {
  std::string error;
  ASSERT_TRUE(applyScriptLine(service, "# an SSL login answer record", &error));
  ASSERT_TRUE(applyScriptLine(service, "answer 3 5 0x30007 size 32 be32 16 1 be16 28 7  # first", &error)) << error;
  ASSERT_TRUE(applyScriptLine(service, "answer 9 2 0xD0002 text 0 16 \"Trelvio VPN\" le32 68 1 hex 20 a0b1", &error))
      << error;
  ASSERT_TRUE(applyScriptLine(service, "answer 9 3 0xD0002 size 10 length 100 then close", &error)) << error;
  handshake();

  sendRequest(kModuleAuth, 5);
  rawnet::ReadOutcome got = rawnet::readPacket(request, kWaitMs);
  expectHead(got.bytes, kMarkCsdk, kMarkUi, kConnectSync, kModuleAuth, 0x30007, 32);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 24 + 16), 1u);
  EXPECT_EQ(got.bytes[24 + 29], 7);

  sendRequest(kModuleCfm, 2);
  got = rawnet::readPacket(request, kWaitMs);
  ASSERT_EQ(got.bytes.size(), 24u + 72u);
  EXPECT_STREQ(reinterpret_cast<const char*>(got.bytes.data() + 24), "Trelvio VPN");
  EXPECT_EQ(got.bytes[24 + 68], 1);  // as stored: low byte first
  EXPECT_EQ(got.bytes[24 + 20], 0xa0);
  EXPECT_EQ(got.bytes[24 + 21], 0xb1);

  ASSERT_TRUE(applyScriptLine(service, "notify 0xB0004", &error)) << error;
  ASSERT_TRUE(applyScriptLine(service, "notify 0x80005 module 4 be32 0 9", &error)) << error;
  got = rawnet::readPacket(notification, kWaitMs);
  expectHead(got.bytes, kMarkCsdk, kMarkUi, kConnectAsync, kModulePref, 0xB0004, 0);
  got = rawnet::readPacket(notification, kWaitMs);
  expectHead(got.bytes, kMarkCsdk, kMarkUi, kConnectAsync, kModuleIpsec, 0x80005, 4);

  ASSERT_TRUE(applyScriptLine(service, "send notification 0000", &error)) << error;
  EXPECT_EQ(rawnet::readUpTo(notification, 2, kWaitMs).bytes.size(), 2u);

  sendRequest(kModuleCfm, 3);
  got = rawnet::readUpTo(request, 200, kWaitMs);
  EXPECT_EQ(got.bytes.size(), 34u);
  EXPECT_TRUE(got.ended);

  ASSERT_TRUE(applyScriptLine(service, "reset control", &error)) << error;
  EXPECT_TRUE(rawnet::readUpTo(control, 1, kWaitMs).reset);
}

TEST_F(StubServiceTest, PortAnswerLines) {
  std::string error;
  ASSERT_TRUE(applyScriptLine(service, "port-answer 0x10007", &error)) << error;
  control = rawnet::connectTo(service.controlPort());
  ASSERT_TRUE(rawnet::sendAll(control, portRequest()));
  rawnet::ReadOutcome got = rawnet::readPacket(control, kWaitMs);
  expectHead(got.bytes, kMarkRpc, kMarkUi, kConnectAsync, kModulePref, 0x10007, 0);

  ASSERT_TRUE(applyScriptLine(service, "port-answer core-port", &error)) << error;
  ASSERT_TRUE(rawnet::sendAll(control, portRequest()));
  got = rawnet::readPacket(control, kWaitMs);
  ASSERT_EQ(got.bytes.size(), 28u);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 24), service.corePort());

  ASSERT_TRUE(applyScriptLine(service, "port-answer close", &error)) << error;
  ASSERT_TRUE(rawnet::sendAll(control, portRequest()));
  EXPECT_TRUE(rawnet::readUpTo(control, 1, kWaitMs).ended);
}

TEST(StubScript, BadLinesAreRefusedWithAReason) {
  StubService service;
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"answer 3 5", "answer needs a reply"},
      {"answer 3 x 0x20000", "not a number: x"},
      {"answer 3 5 0x20000 size", "missing word"},
      {"answer 3 5 0x20000 size 99999999", "size too large"},
      {"answer 3 5 0x20000 be32 4294967295 1", "offset too large"},
      {"answer 3 5 0x20000 text 4 18446744073709551615 x", "offset too large"},
      {"answer 3 5 0x20000 hex 0 abc", "bad hex: abc"},
      {"answer 3 5 0x20000 then linger", "then close or then reset, not linger"},
      {"answer 3 5 0x20000 wobble", "unknown item: wobble"},
      {"answer 3 5 silence 1", "nothing may follow silence"},
      {"answer 1 0x1000e 0x10000", "the update start is never answered"},
      {"answer 3 5 0x100000000", "number too large"},
      {"answer 3 5 -1", "not a number: -1"},
      {"notify 0xB0000", "no notification link"},
      {"close sideways", "unknown link: sideways"},
      {"dance", "unknown line: dance"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(applyScriptLine(service, c.line, &error)) << c.line;
    EXPECT_EQ(error, c.reason) << c.line;
  }
  std::string error;
  bool quit = false;
  EXPECT_TRUE(applyScriptLine(service, "   ", &error));
  EXPECT_TRUE(applyScriptLine(service, "quit", &error, &quit));
  EXPECT_TRUE(quit);
}

TEST(StubScript, ConfigAndSessionLinesSeedTheStore) {
  StubService service;
  std::string error;
  EXPECT_FALSE(service.storedConfig().has_value());
  ASSERT_TRUE(applyScriptLine(service, "config", &error)) << error;
  EXPECT_EQ(service.storedConfig()->clientLogLevel, 1u);
  const char* lines[] = {
      "config name \"Trelvio VPN\"", "config language 0x804", "config proxy-port 8080", "config log-level 0",
      "config last-access hex B2E2CAD42E696E69", "session 1 profile office.ini", "session 1 rem-pwd 1",
      "session 1 password \"a b\"",
  };
  for (const char* line : lines) ASSERT_TRUE(applyScriptLine(service, line, &error)) << line << ": " << error;
  const StoredConfig c = *service.storedConfig();
  EXPECT_EQ(c.clientName, "Trelvio VPN");
  EXPECT_EQ(c.languageId, 2052u);
  EXPECT_EQ(c.proxyPort, 8080u);
  EXPECT_EQ(c.clientLogLevel, 0u);
  EXPECT_EQ(c.lastAccessSession, "\xB2\xE2\xCA\xD4.ini");
  ASSERT_EQ(c.sessions.size(), 2u);
  EXPECT_EQ(c.sessions[0].profileName, "");
  EXPECT_EQ(c.sessions[1].profileName, "office.ini");
  EXPECT_EQ(c.sessions[1].remPwd, 1u);
  EXPECT_EQ(c.sessions[1].password, "a b");
  EXPECT_NE(trelvio::test::readFile(sysconfigIniPath()).find("ClientLanguageID=2052\n"), std::string::npos);

  const struct {
    const char* line;
    const char* reason;
  } bad[] = {
      {"config colour red", "unknown configuration field: colour"},
      {"config language x", "not a number: x"},
      {"config name a b", "nothing may follow the value"},
      {"config name hex zz", "bad hex: zz"},
      {"config style 12345678901234567", "the value does not fit its field, or sysconfig.ini cannot be written"},
      {"session 16 profile x.ini", "session slot 0 to 15"},
      {"session 0 mood happy", "unknown session field: mood"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(applyScriptLine(service, c.line, &error)) << c.line;
    EXPECT_EQ(error, c.reason) << c.line;
  }
  EXPECT_EQ(service.storedConfig()->clientName, "Trelvio VPN");
  EXPECT_EQ(service.storedConfig()->styleFlag, "");
}

TEST(StubScript, FilesNameTheirBadLine) {
  const std::string dir = trelvio::test::freshDir("script");
  trelvio::test::writeFile(dir + "/good.txt", "# replies\nport-answer 0x10007\n\nanswer 3 8 0xA0000\n");
  trelvio::test::writeFile(dir + "/bad.txt", "answer 3 8 0xA0000\nanswer 3 8 nope\n");
  StubService service;
  std::string error;
  EXPECT_TRUE(loadScriptFile(service, dir + "/good.txt", &error)) << error;
  EXPECT_FALSE(loadScriptFile(service, dir + "/bad.txt", &error));
  EXPECT_EQ(error, dir + "/bad.txt:2: not a number: nope");
  EXPECT_FALSE(loadScriptFile(service, dir + "/missing.txt", &error));
  EXPECT_EQ(error, "cannot read " + dir + "/missing.txt");
}

}  // namespace
