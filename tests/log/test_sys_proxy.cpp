// System proxy detection: decoding the connection-settings value, the server-list rules,
// the registry road to the current user's value, and the report file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "registry_fixture.h"
#include "sys_proxy.h"
#include "test_env.h"

namespace {

using trelvio::test::freshDir;
using trelvio::test::readFile;
using trelvio::test::writeFile;

void putDword(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The value as Windows stores it: a version word, a counter, the flags and three
// length-prefixed texts, then fields this code does not read.
std::vector<uint8_t> settings(uint32_t flags, const std::string& server, const std::string& bypass = "",
                              const std::string& pac = "") {
  std::vector<uint8_t> value;
  putDword(value, 0x46);
  putDword(value, 7);
  putDword(value, flags);
  for (const std::string* text : {&server, &bypass, &pac}) {
    putDword(value, static_cast<uint32_t>(text->size()));
    value.insert(value.end(), text->begin(), text->end());
  }
  value.insert(value.end(), 28, 0);
  return value;
}

// The report is a text file: Windows writes its line breaks as CR LF.
std::string textLines(std::string text) {
#ifdef _WIN32
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
#endif
  return text;
}

void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

class ProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    ddmTestingReset();
    folder_ = freshDir("proxy-log");
    ASSERT_EQ(0u, DDM_SetLogDir(folder_.c_str()));
    ASSERT_EQ(0u, DDM_SetLevel(0));
    const char* saved = std::getenv("USERPROFILE");
    savedProfile_ = saved != nullptr ? saved : "";
    hadProfile_ = saved != nullptr;
    user_ = "trelvioproxy" + std::to_string(trelvio::test::processId());
    profile_ = "C:\\Users\\" + user_;
    setEnv("USERPROFILE", profile_.c_str());
  }
  void TearDown() override {
    setEnv("USERPROFILE", hadProfile_ ? savedProfile_.c_str() : nullptr);
    ddmTestingReset();
  }
  std::string log() { return readFile(folder_ + "/Trelvio_TrelvioPromoteService_0.log"); }
  bool logged(const char* level, const std::string& text) {
    const std::string all = log();
    const std::string head = std::string("[ PROXY  ") + level;
    for (size_t at = all.find(head); at != std::string::npos; at = all.find(head, at + 1)) {
      const size_t end = all.find("\r\n", at);
      if (end == std::string::npos || end < text.size()) break;
      if (all.compare(end - text.size(), text.size(), text) == 0) return true;
    }
    return false;
  }

  // A second user's profile whose folder starts with the current one's, listed first.
  void registry(const std::vector<uint8_t>& mine, const std::vector<uint8_t>& other = settings(1, "")) {
    const std::string list = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    const std::string connections = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    const std::string base = "S-1-5-21-7001-" + std::to_string(trelvio::test::processId() % 100000);
    fixture_.setString(list + base + "-1000", "ProfileImagePath", profile_ + "2");
    fixture_.setString(list + base + "-1001", "ProfileImagePath", profile_);
    fixture_.setBinary("HKU\\" + base + "-1000" + connections, "DefaultConnectionSettings", other);
    fixture_.setBinary("HKU\\" + base + "-1001" + connections, "DefaultConnectionSettings", mine);
    ASSERT_TRUE(fixture_.apply());
  }

  std::string folder_;
  std::string user_;
  std::string profile_;
  std::string savedProfile_;
  bool hadProfile_ = false;
  trelvio::test::RegistryFixture fixture_;
};

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> value;
  uint32_t result;
  uint32_t kind;
  const char* http;
  uint16_t httpPort;
  const char* https;
  uint16_t httpsPort;
  const char* socks;
  uint16_t socksPort;
};

TEST_F(ProxyTest, DecodesTheKindsAndHosts) {
  const std::string longPac(255, 'p');
  const DecodeCase cases[] = {
      {"direct", settings(1, "ignored:1"), 0, SYSTEM_PROXY_NONE, "", 0, "", 0, "", 0},
      {"same proxy", settings(3, "host:8080"), 0, SYSTEM_PROXY_SAME, "host", 8080, "host", 8080, "", 0},
      {"same proxy default port", settings(3, "host"), 0, SYSTEM_PROXY_SAME, "host", 443, "host", 443, "", 0},
      {"per protocol", settings(3, "http=a:81;https=b"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 81, "b", 443, "", 0},
      {"socks", settings(3, "http=a:81;socks=s:9"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 81, "", 0, "s", 9},
      {"prefixes fold case", settings(3, "HTTP=a;Socks=s"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 80, "", 0, "s", 1080},
      {"port 0", settings(3, "http=a:0"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 80, "", 0, "", 0},
      {"port text", settings(3, "http=a:abc"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 80, "", 0, "", 0},
      {"port above 65535", settings(3, "http=a:70000"), 0, SYSTEM_PROXY_PER_PROTOCOL, "a", 80, "", 0, "", 0},
      {"manual flag off", settings(8, "http=a:81"), 0, SYSTEM_PROXY_AUTO_DISCOVERY, "", 0, "", 0, "", 0},
      {"empty server text", settings(3, ""), 0, SYSTEM_PROXY_NONE, "", 0, "", 0, "", 0},
      {"local pac", settings(0x0D, "", "", "file://C:/p.pac"), 0, SYSTEM_PROXY_PAC_LOCAL, "", 0, "", 0, "", 0},
      {"remote pac", settings(0x05, "", "", "http://w/p.pac"), 0, SYSTEM_PROXY_PAC_REMOTE, "", 0, "", 0, "", 0},
      {"pac wins", settings(0x07, "h:1", "", "http://w/p.pac"), 0, SYSTEM_PROXY_PAC_REMOTE, "h", 1, "h", 1, "", 0},
      {"pac too long", settings(0x05, "", "", longPac), 0, SYSTEM_PROXY_NONE, "", 0, "", 0, "", 0},
      {"gopher", settings(3, "http=a;gopher=g"), 1, SYSTEM_PROXY_NONE, "a", 80, "", 0, "", 0},
      {"item without =", settings(3, "http=a;b"), 1, SYSTEM_PROXY_NONE, "a", 80, "", 0, "", 0},
      {"unknown prefix", settings(3, "xyz=a"), 1, SYSTEM_PROXY_NONE, "", 0, "", 0, "", 0},
  };
  for (const DecodeCase& c : cases) {
    SystemProxyInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(c.result, Proxy_DecodeSettings(&info, c.value.data(), static_cast<uint32_t>(c.value.size())))
        << c.name;
    EXPECT_EQ(c.kind, info.kind) << c.name;
    EXPECT_STREQ(c.http, info.httpHost) << c.name;
    EXPECT_EQ(c.httpPort, info.httpPort) << c.name;
    EXPECT_STREQ(c.https, info.httpsHost) << c.name;
    EXPECT_EQ(c.httpsPort, info.httpsPort) << c.name;
    EXPECT_STREQ(c.socks, info.socksHost) << c.name;
    EXPECT_EQ(c.socksPort, info.socksPort) << c.name;
  }
}

TEST_F(ProxyTest, SplitHostPortKeepsTheHostWithinItsBuffer) {
  const struct {
    const char* text;
    uint32_t size;
    uint32_t result;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"abc:81", 4, 0, "abc", 81}, {"abcd:81", 4, 1, "", 0}, {"abc", 4, 0, "abc", 21},
      {"abcd", 4, 1, "", 0},       {":82", 4, 0, "", 82},    {"h:-5", 4, 0, "h", 21},
  };
  for (const auto& c : cases) {
    char host[8] = "";
    uint16_t port = 0;
    EXPECT_EQ(c.result, Proxy_SplitHostPort(host, c.size, &port, c.text, 21)) << c.text;
    EXPECT_STREQ(c.host, host) << c.text;
    EXPECT_EQ(c.port, port) << c.text;
  }
  const uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(0x12345678u, Proxy_ReadDword(bytes));
  EXPECT_EQ(0u, Proxy_ReadDword(nullptr));
}

TEST_F(ProxyTest, WritesTheStepLines) {
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  std::vector<uint8_t> value = settings(1, "");
  ASSERT_EQ(0u, Proxy_DecodeSettings(&info, value.data(), static_cast<uint32_t>(value.size())));
  EXPECT_TRUE(logged("INFO", "[Get proxy][current SYSTEM have no proxy]"));
  EXPECT_TRUE(logged("DEBUG", "[Get proxy][current proxy flags is 00000001]"));

  value = settings(0x09, "", "", "http://w/p.pac");
  ASSERT_EQ(0u, Proxy_DecodeSettings(&info, value.data(), static_cast<uint32_t>(value.size())));
  EXPECT_EQ(static_cast<uint32_t>(SYSTEM_PROXY_AUTO_DISCOVERY), info.kind);
  EXPECT_STREQ("http://w/p.pac", info.pacAddress);
  EXPECT_TRUE(logged("WARN", "[Get proxy error][not set pac]"));
  EXPECT_TRUE(logged("INFO", "[Get proxy][final ::aotodiscovery pac]"));

  value = settings(3, "http=a:70000");
  ASSERT_EQ(0u, Proxy_DecodeSettings(&info, value.data(), static_cast<uint32_t>(value.size())));
  EXPECT_TRUE(logged("WARN", "[Get proxy][proxy port is illegal]"));
  EXPECT_TRUE(logged("DEBUG", "[Get proxy][HTTP proxy server host is a ,port is 80]"));
  EXPECT_TRUE(logged("INFO", "[Get proxy][final ::diff proxy]"));

  value = settings(3, "gopher=g");
  EXPECT_EQ(1u, Proxy_DecodeSettings(&info, value.data(), static_cast<uint32_t>(value.size())));
  value = settings(3, "xyz=g");
  EXPECT_EQ(1u, Proxy_DecodeSettings(&info, value.data(), static_cast<uint32_t>(value.size())));
  EXPECT_TRUE(logged("ERROR", "[Get proxy failed][reason:proxy server not support]"));
  EXPECT_TRUE(logged("ERROR", "[Get proxy failed][reason:get proxy server protocol fail]"));
}

TEST_F(ProxyTest, LengthFieldsPastTheValueFailTheDetection) {
  const std::vector<uint8_t> whole = settings(3, "host:8080", "local", "http://w/p.pac");
  // Cut points: inside the flags, inside each length field and inside each text.
  for (size_t size : {size_t{0}, size_t{11}, size_t{15}, size_t{20}, size_t{26}, size_t{30}, size_t{34},
                      size_t{40}}) {
    SystemProxyInfo info;
    std::memset(&info, 0, sizeof info);
    info.bypass = reinterpret_cast<char*>(&info);
    EXPECT_EQ(1u, Proxy_DecodeSettings(&info, whole.data(), static_cast<uint32_t>(size))) << size;
    EXPECT_EQ(static_cast<uint32_t>(SYSTEM_PROXY_NONE), info.kind) << size;
    EXPECT_EQ(nullptr, info.bypass) << size;
  }
  std::vector<uint8_t> huge = settings(3, "h");
  huge[12] = 0xFF;
  huge[13] = 0xFF;
  huge[14] = 0xFF;
  huge[15] = 0xFF;
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(1u, Proxy_DecodeSettings(&info, huge.data(), static_cast<uint32_t>(huge.size())));
}

TEST_F(ProxyTest, ProxyServerTextsThroughTheRegistry) {
  const struct {
    std::vector<uint8_t> value;
    const char* text;
    uint16_t port;
  } cases[] = {
      {settings(3, "host:8080"), "Https:host", 8080},
      {settings(3, "http=a:81;https=b"), "Https:b", 443},
      {settings(3, "http=a:81"), "Https:a", 81},
      {settings(3, "http=a:81;https=b;socks=s:9"), "Socks5:s", 9},
      {settings(0x05, "", "", "http://w/p.pac"), "", 0},
  };
  for (const auto& c : cases) {
    registry(c.value);
    char text[64] = "stale";
    uint16_t port = 1;
    EXPECT_EQ(0u, Proxy_GetProxyServer(text, sizeof text, &port)) << c.text;
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(c.port, port) << c.text;
  }
  registry(settings(8, ""));
  char text[64];
  uint16_t port = 0;
  EXPECT_EQ(0u, Proxy_GetProxyServer(text, sizeof text, &port));
  EXPECT_TRUE(logged("WARN", "[Get proxy][Auto discovery proxy]"));
  EXPECT_EQ(1u, Proxy_GetProxyServer(nullptr, 64, &port));
}

TEST_F(ProxyTest, OnlyTheCurrentUsersWholeProfileFolderMatches) {
  // The other profile's folder begins with the current one's and is listed first.
  registry(settings(3, "mine:1"), settings(3, "theirs:2"));
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(0u, Proxy_GetSystemProxy(&info));
  EXPECT_STREQ("mine", info.httpsHost);

  // Letter case of the folder does not matter, as in Windows paths.
  std::string upper = profile_;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  setEnv("USERPROFILE", upper.c_str());
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(0u, Proxy_GetSystemProxy(&info));
  EXPECT_STREQ("mine", info.httpsHost);

  // No profile of the current user: no other user's settings stand in.
  setEnv("USERPROFILE", (profile_ + "x").c_str());
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(1u, Proxy_GetSystemProxy(&info));
  EXPECT_EQ(static_cast<uint32_t>(SYSTEM_PROXY_NONE), info.kind);
  EXPECT_STREQ("", info.httpsHost);
}

TEST_F(ProxyTest, RegistryFailuresLogTheStatusTheyReturned) {
  // The current user's profile exists, its connection settings do not: "file not found".
  const std::string list = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
  fixture_.setString(list + "S-1-5-21-7002-" + std::to_string(trelvio::test::processId() % 100000), "ProfileImagePath",
                     profile_);
  ASSERT_TRUE(fixture_.apply());
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(1u, Proxy_GetSystemProxy(&info));
  EXPECT_TRUE(logged("ERROR", "[Get proxy failed][reason:open Connections regedit failed][code:2]"));

  setEnv("USERPROFILE", nullptr);
  EXPECT_EQ(1u, Proxy_GetSystemProxy(&info));
  EXPECT_EQ(1u, Proxy_GetSystemProxy(nullptr));
}

TEST_F(ProxyTest, InfoFileAppendsTheReport) {
  const std::string path = freshDir("proxy-report") + "/proxy_info.txt";
  writeFile(path, "browser 11\n");
  registry(settings(3, "http=a:81;https=b;ftp=f;socks=s:9"));
  ASSERT_EQ(0u, Proxy_WriteInfoFile(path.c_str()));
  EXPECT_EQ("browser 11\n" +
                textLines("proxy type is :manual\nHttpProxy a:81\nHttpsProxy b:443\nFtpProxy f:21\nSocksProxy s:9\n\n"),
            readFile(path));

  writeFile(path, "");
  registry(settings(0x05, "", "", "http://w/p.pac"));
  ASSERT_EQ(0u, Proxy_WriteInfoFile(path.c_str()));
  EXPECT_EQ(textLines("proxy type is :pac\npac path is :http://w/p.pac\n\n"), readFile(path));

  writeFile(path, "");
  registry(settings(1, ""));
  ASSERT_EQ(0u, Proxy_WriteInfoFile(path.c_str()));
  EXPECT_EQ(textLines("proxy type is :none\n"), readFile(path));

  writeFile(path, "kept\n");
  registry(settings(3, "gopher=g"));
  EXPECT_EQ(1u, Proxy_WriteInfoFile(path.c_str()));
  EXPECT_EQ("kept\n", readFile(path));
  EXPECT_EQ(1u, Proxy_WriteInfoFile(std::string(261, 'a').c_str()));
}

}  // namespace
