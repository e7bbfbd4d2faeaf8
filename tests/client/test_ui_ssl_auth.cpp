// ctest-labels: host-only
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "request_expect.h"
#include "service_session.h"
#include "ui_ssl_auth.h"

namespace {

using namespace trelvio::peers;
using namespace std::chrono_literals;

std::string authKey(const char* item) { return std::string("/RETURN_AUTH_MSGCODE/") + item; }
const std::string kFallback = UIMSG_FALLBACK_KEY;

UISSL_LOGIN_INFO_S loginRecord() {
  UISSL_LOGIN_INFO_S info{};
  info.uiSavePassword = 1;
  info.uiLoginType = 1;
  info.uiLanguageType = 2;
  std::strcpy(info.szGatewayAddr, "vpn.example.com:443");
  std::strcpy(info.szUserName, "alice");
  std::strcpy(info.szPassword, "S3cret-pw");
  std::memset(info.szConnName, 'c', sizeof info.szConnName);  // not terminated
  return info;
}

// The login answer record as the service sends it: every word big-endian.
Body loginAnswerBody() {
  return Body(32).be32(0, 0x11).be32(4, 0x22).be32(8, 0x33).be32(12, 0x44).be32(16, 1).be32(20, 1).be32(24, 1)
      .be16(28, 0x0102).be16(30, 0x0304);
}

class SslAuthTest : public ServiceSessionTest {
 protected:
  static UISSL_LOGIN_RET_S markedRet() {
    UISSL_LOGIN_RET_S ret;
    std::memset(&ret, 0xAB, sizeof ret);
    return ret;
  }
  static bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
};

TEST_F(SslAuthTest, LoginSendsTheRecordAsStoredAndConvertsTheAnswer) {
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x20000, loginAnswerBody())));
  const UISSL_LOGIN_INFO_S info = loginRecord();
  KeyBuffer key;
  uint32_t result = 0;
  UISSL_LOGIN_RET_S ret{};
  ASSERT_EQ(0u, Process_SslLogin(&info, key.bytes, &result, &ret));

  const Bytes request = onlyRequest();
  expectRequestHead(request, kModuleAuth, 5, 1980);
  EXPECT_EQ(bytesOf(info), bodyOf(request));
  EXPECT_EQ(UISSL_LOGIN_SUCCESS, result);
  EXPECT_EQ(authKey("AUTH_MSGCODE_LOGIN_SUCCESS"), key.text());
  EXPECT_EQ(0x11u, ret.auiReserved[0]);
  EXPECT_EQ(0x44u, ret.auiReserved[3]);
  EXPECT_EQ(1u, ret.uiHostCheck);
  EXPECT_EQ(1u, ret.uiCacheClear);
  EXPECT_EQ(1u, ret.uiPwdModify);
  EXPECT_EQ(0x0102, ret.usPwdExpireNotice);
  EXPECT_EQ(0x0304, ret.usPwdExpireTime);
  EXPECT_TRUE(log.contains("[Process ssl login][trelvio ssl login start!]"));
  EXPECT_TRUE(log.contains("[Process ssl login][trelvio ssl login finish][message code is 0x20000]"));
  // No line names the user or the password.
  EXPECT_FALSE(log.contains("alice"));
  EXPECT_FALSE(log.contains("S3cret-pw"));
  EXPECT_TRUE(nothingLeftAllocated());
}

struct LoginCase {
  uint32_t code;
  uint32_t result;  // kPreset: left as the caller set it
  std::string key;
  const char* line;  // the line written for the code, or null
};
constexpr uint32_t kPreset = 0xEE;

class LoginAnswers : public SslAuthTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginAnswers, MapToResultKeyAndLine) {
  const LoginCase& c = GetParam();
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(c.code)));
  const UISSL_LOGIN_INFO_S info = loginRecord();
  KeyBuffer key;
  uint32_t result = kPreset;
  UISSL_LOGIN_RET_S ret = markedRet();
  const UISSL_LOGIN_RET_S before = ret;
  ASSERT_EQ(0u, Process_SslLogin(&info, key.bytes, &result, &ret));
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.key, key.text());
  EXPECT_TRUE(sameBytes(&before, &ret, sizeof ret)) << "an answer without body leaves the record";
  if (c.line != nullptr) {
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SslLogin, LoginAnswers,
    testing::Values(
        LoginCase{0x20000, 1, authKey("AUTH_MSGCODE_LOGIN_SUCCESS"), nullptr},
        LoginCase{0x30006, 3, authKey("AUTH_MSGCODE_LOGIN_USER_FIRST_LOGIN_ERROR"),
                  "[Process ssl login][message is first login error]"},
        LoginCase{0x30007, 4, authKey("AUTH_MSGCODE_LOGIN_USEREXPIRESTRONG_ERROR"),
                  "[Process ssl login][message is stronglogin error]"},
        LoginCase{0x30008, 5, authKey("AUTH_MSGCODE_LOGIN_USEREXPIREWEAK_ERROR"),
                  "[Process ssl login][message is weaklogin ]"},
        LoginCase{0x30009, 7, authKey("AUTH_MSGCODE_LOGIN_USER_CERT_ERROR"), "[Process ssl login][message is cert error]"},
        LoginCase{0x3000a, 6, authKey("AUTH_MSGCODE_LOGIN_SMSCHECK_WARNING"),
                  "[Process ssl login][message is smscheck waring]"},
        LoginCase{0x3000b, 11, authKey("AUTH_MSGCODE_LOGIN_DEVICECERT_ERROR"),
                  "[Process ssl login][message is device cert error]"},
        LoginCase{0x3000c, 12, authKey("AUTH_MSGCODE_LOGIN_DEVICEREJECT_ERROR"),
                  "[Process ssl login][message is device reject error]"},
        LoginCase{0x30004, kPreset, authKey("AUTH_MSGCODE_LOGIN_USERPASSWD_ERROR"), nullptr},
        LoginCase{0x3000d, kPreset, authKey("AUTH_MSGCODE_LOGIN_PLUGINREGLION_RESULT"), nullptr},
        // The kind does not choose: index 6 of kind 2 is not the first-login code.
        LoginCase{0x20006, kPreset, authKey("AUTH_MSGCODE_LOGIN_USER_FIRST_LOGIN_ERROR"), nullptr},
        LoginCase{0x30010, kPreset, authKey("AUTH_MSGCODE_LOGIN_MAC_ERROR"), nullptr},
        LoginCase{0x30011, kPreset, kFallback, nullptr}));

TEST_F(SslAuthTest, LoginAnswerShorterThanTheRecordFillsOnlyWhatArrived) {
  // 22 bytes: four words, the host-check word, half of the cache-clear word.
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x20000, Body().be32(16, 1).be16(20, 5).size(22))));
  const UISSL_LOGIN_INFO_S info = loginRecord();
  KeyBuffer key;
  uint32_t result = 0;
  UISSL_LOGIN_RET_S ret = markedRet();
  ASSERT_EQ(0u, Process_SslLogin(&info, key.bytes, &result, &ret));
  EXPECT_EQ(0u, ret.auiReserved[0]);
  EXPECT_EQ(1u, ret.uiHostCheck);
  EXPECT_EQ(0xABABABABu, ret.uiCacheClear);
  EXPECT_EQ(0xABAB, ret.usPwdExpireTime);
}

TEST_F(SslAuthTest, NtohlRefusesNullPointers) {
  UISSL_LOGIN_RET_S ret{};
  const char body[32] = {};
  EXPECT_EQ(1u, Support_SslLoginNtohl(nullptr, body));
  EXPECT_EQ(1u, Support_SslLoginNtohl(&ret, nullptr));
  EXPECT_TRUE(log.contains("[Support ssl login ntohl][input null pointer]"));
  EXPECT_EQ(0u, Support_SslLoginNtohl(&ret, body));
}

// Every way no answer arrives: 1, with the key and the out values as the caller left them.
TEST_F(SslAuthTest, LoginWithoutAnAnswerLeavesEverything) {
  const UISSL_LOGIN_INFO_S info = loginRecord();
  KeyBuffer key;
  uint32_t result = kPreset;
  UISSL_LOGIN_RET_S ret = markedRet();
  const UISSL_LOGIN_RET_S before = ret;

  EXPECT_EQ(1u, Process_SslLogin(nullptr, key.bytes, &result, &ret));
  EXPECT_EQ(1u, Process_SslLogin(&info, nullptr, &result, &ret));
  EXPECT_TRUE(log.contains("[Process ssl login][invalid parameter!]"));

  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::close()));
  EXPECT_EQ(1u, Process_SslLogin(&info, key.bytes, &result, &ret));
  EXPECT_TRUE(log.contains("[Process ssl login][trelvio ssl login packet send failed!]"));

  vosMemTestingFailAfter(0);
  EXPECT_EQ(1u, Process_SslLogin(&info, key.bytes, &result, &ret));
  vosMemTestingFailAfter(-1);
  EXPECT_TRUE(log.contains("[Process ssl login][malloc failed!]"));

  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_SslLogin(&info, key.bytes, &result, &ret));
  EXPECT_TRUE(log.contains("[Process ssl login][login connect fd get failed!]"));

  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, result);
  EXPECT_TRUE(sameBytes(&before, &ret, sizeof ret));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SslAuthTest, PluginLoginSetsItsFlagAndCopiesTheRecord) {
  const Body body = Body(1096).be32(0, 7).be32(4, 9).text(8, 64, "token").text(72, 1024, "https://portal");
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x20000, body)));
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x3000d)));
  ASSERT_TRUE(service.script(kModuleAuth, 5, Reply::answer(0x30004)));
  const UISSL_LOGIN_INFO_S info = loginRecord();
  KeyBuffer key;
  uint32_t flag = 5;
  UIPLUGIN_SSL_LOGIN_RET_S ret{};
  ASSERT_EQ(0u, Process_PluginLogin(&info, key.bytes, &flag, &ret));
  const Bytes request = onlyRequest();
  expectRequestHead(request, kModuleAuth, 5, 1980);
  EXPECT_EQ(bytesOf(info), bodyOf(request));
  EXPECT_EQ(1u, flag);
  EXPECT_EQ(7u, ret.uiValue0);
  EXPECT_EQ(9u, ret.uiValue1);
  EXPECT_STREQ("token", ret.szText0);
  EXPECT_STREQ("https://portal", ret.szText1);
  EXPECT_EQ(authKey("AUTH_MSGCODE_LOGIN_SUCCESS"), key.text());
  EXPECT_TRUE(log.contains("[Process plugin login][plugin ssl login ret size is 1096]"));
  EXPECT_TRUE(log.contains("[Process plugin login][trelvio ssl login finish][message code is 0x20000]"));

  flag = 5;
  ASSERT_EQ(0u, Process_PluginLogin(&info, key.bytes, &flag, &ret));
  EXPECT_EQ(0u, flag);
  EXPECT_EQ(authKey("AUTH_MSGCODE_LOGIN_PLUGINREGLION_RESULT"), key.text());
  EXPECT_EQ(7u, ret.uiValue0) << "an answer without body leaves the record";

  flag = 5;
  ASSERT_EQ(0u, Process_PluginLogin(&info, key.bytes, &flag, &ret));
  EXPECT_EQ(5u, flag);
  EXPECT_EQ(1u, occurrences(log.text(), "ret size is")) << "only the answer with a body";

  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_PluginLogin(&info, key.bytes, &flag, &ret));
  EXPECT_TRUE(log.contains("[Process plugin login]v[login connect fd get failed!]"));
  EXPECT_EQ(1u, Process_PluginLogin(&info, key.bytes, nullptr, &ret));
  EXPECT_TRUE(log.contains("[Process plugin login][invalid parameter!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

struct DynamicCase {
  uint32_t code;
  uint32_t result;
  std::string key;
  const char* line;
};

class DynamicCodeAnswers : public SslAuthTest, public testing::WithParamInterface<DynamicCase> {};

TEST_P(DynamicCodeAnswers, MapOnlyTheFourLoginResults) {
  const DynamicCase& c = GetParam();
  ASSERT_TRUE(service.script(kModuleAuth, 17, Reply::answer(c.code, loginAnswerBody())));
  UIDYNAMIC_CODE_S code{};
  std::strcpy(code.szCode, "482913");
  KeyBuffer key;
  uint32_t result = kPreset;
  UISSL_LOGIN_RET_S ret{};
  ASSERT_EQ(0u, Process_SslSendDynamicCode(&code, key.bytes, &result, &ret));

  const Bytes request = onlyRequest();
  expectRequestHead(request, kModuleAuth, 17, 1980);
  Bytes expected(1980, 0);
  std::memcpy(expected.data(), &code, sizeof code);
  EXPECT_EQ(expected, bodyOf(request));
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.key, key.text());
  EXPECT_EQ(1u, ret.uiHostCheck);
  if (c.line != nullptr) {
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
  EXPECT_FALSE(log.contains("482913"));
  EXPECT_TRUE(log.contains("[trelvio send dynamic code finish][message code is 0x"));
}

INSTANTIATE_TEST_SUITE_P(
    SslSendDynamicCode, DynamicCodeAnswers,
    testing::Values(
        DynamicCase{0x20000, 1, authKey("AUTH_MSGCODE_LOGIN_SUCCESS"), nullptr},
        DynamicCase{0x30006, 3, authKey("AUTH_MSGCODE_LOGIN_USER_FIRST_LOGIN_ERROR"),
                    "[Process ssl send dynamic code][trelvio send dynamic code finish][message is first lohin error]"},
        DynamicCase{0x30007, 4, authKey("AUTH_MSGCODE_LOGIN_USEREXPIRESTRONG_ERROR"),
                    "[Process ssl send dynamic code][trelvio send dynamic code finish][message is expire stronglogin "
                    "error]"},
        DynamicCase{0x30008, 5, authKey("AUTH_MSGCODE_LOGIN_USEREXPIREWEAK_ERROR"),
                    "[Process ssl send dynamic code][trelvio send dynamic code finish][message is  expire weaklogin "
                    "error]"},
        DynamicCase{0x3000a, kPreset, authKey("AUTH_MSGCODE_LOGIN_SMSCHECK_WARNING"), nullptr},
        DynamicCase{0x30009, kPreset, authKey("AUTH_MSGCODE_LOGIN_USER_CERT_ERROR"), nullptr},
        DynamicCase{0x30011, kPreset, kFallback, nullptr}));

TEST_F(SslAuthTest, DynamicCodeWithoutAnAnswer) {
  UIDYNAMIC_CODE_S code{};
  KeyBuffer key;
  uint32_t result = kPreset;
  UISSL_LOGIN_RET_S ret{};
  EXPECT_EQ(1u, Process_SslSendDynamicCode(&code, key.bytes, &result, nullptr));
  EXPECT_TRUE(log.contains("[Process ssl send dynamic code][invalid parameter!]"));
  ASSERT_TRUE(service.script(kModuleAuth, 17, Reply::reset()));
  EXPECT_EQ(1u, Process_SslSendDynamicCode(&code, key.bytes, &result, &ret));
  EXPECT_TRUE(log.contains("[Process ssl send dynamic code][trelvio pub packet send failed!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_SslSendDynamicCode(&code, key.bytes, &result, &ret));
  EXPECT_TRUE(log.contains("[Process ssl send dynamic code][login connect fd get failed!]"));
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(kPreset, result);
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---- logout

const std::string kLogoutSuccessKey = "/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_SUCESS";

TEST_F(SslAuthTest, LogoutReadsPastOtherKindsToItsAnswer) {
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0xA0000).stray(0x80001)));
  KeyBuffer key;
  uint32_t done = 0;
  ASSERT_EQ(0u, Process_SslLogout(key.bytes, &done));
  expectRequestHead(onlyRequest(), kModuleAuth, 8, 0);
  EXPECT_EQ(1u, done);
  EXPECT_EQ(kLogoutSuccessKey, key.text());
  const std::string text = log.text();
  EXPECT_EQ(1u, occurrences(text, "[Process ssl logout][ssl logout received the message code is 0x"));
  EXPECT_TRUE(log.contains("[Process ssl logout][trelvio ssl logout start!]"));
  EXPECT_TRUE(log.contains("[Process ssl logout][trelvio ssl logout finish, message code is 0xa0000]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SslAuthTest, LogoutRefusedOrPastItsTable) {
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0xA0001)));
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0xA0002)));
  KeyBuffer key;
  uint32_t done = 0;
  ASSERT_EQ(0u, Process_SslLogout(key.bytes, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ("/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_FAIL", key.text());
  ASSERT_EQ(0u, Process_SslLogout(key.bytes, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(kFallback, key.text());
}

// Packets of other kinds are read only until the logout's deadline.
TEST_F(SslAuthTest, LogoutGivesUpAtItsDeadline) {
  uiTransportTestingSetTimeouts(kShortTimeoutMs, 300, kShortTimeoutMs);
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0x80001).stray(0x80000)));
  KeyBuffer key;
  uint32_t done = 7;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(1u, Process_SslLogout(key.bytes, &done));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(7u, done);
  EXPECT_TRUE(key.untouched());
  EXPECT_TRUE(log.contains("[Process ssl logout][ui ssl receive failed!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(SslAuthTest, LogoutWhoseFurtherReadFails) {
  ASSERT_TRUE(service.script(kModuleAuth, 8, Reply::answer(0x80001).thenClose()));
  KeyBuffer key;
  uint32_t done = 7;
  EXPECT_EQ(1u, Process_SslLogout(key.bytes, &done));
  EXPECT_EQ(7u, done);
  EXPECT_TRUE(key.untouched());
  EXPECT_TRUE(log.contains("[Process ssl logout][ui ssl receive failed!]"));
  EXPECT_EQ(1u, Process_SslLogout(nullptr, &done));
  EXPECT_TRUE(log.contains("[Process ssl logout][invalid parameter!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---- password change

UIPWD_MODIFY_S pwdRecord() {
  UIPWD_MODIFY_S modify{};
  std::strcpy(modify.szOldPassword, "old-pw-1");
  std::strcpy(modify.szNewPassword, "new-pw-2");
  return modify;
}

UIPWD_POLICY_S markedPolicy() {
  UIPWD_POLICY_S policy;
  std::memset(&policy, 0xAB, sizeof policy);
  return policy;
}

TEST_F(SslAuthTest, PasswordChangeSuccessWritesOnlyTheFlag) {
  ASSERT_TRUE(service.script(kModuleAuth, 11, Reply::answer(0x40000, Body(28).be32(0, 8))));
  const UIPWD_MODIFY_S modify = pwdRecord();
  KeyBuffer key;
  uint32_t done = 0;
  UIPWD_POLICY_S policy = markedPolicy();
  const UIPWD_POLICY_S before = policy;
  ASSERT_EQ(0u, Process_SslPwdModify(&modify, key.bytes, &done, &policy));
  const Bytes request = onlyRequest();
  expectRequestHead(request, kModuleAuth, 11, 256);
  EXPECT_EQ(bytesOf(modify), bodyOf(request));
  EXPECT_EQ(1u, done);
  EXPECT_TRUE(key.untouched());
  EXPECT_TRUE(sameBytes(&before, &policy, sizeof policy));
  EXPECT_FALSE(log.contains("old-pw-1"));
  EXPECT_FALSE(log.contains("new-pw-2"));
}

TEST_F(SslAuthTest, PasswordChangeRefusedHandsBackThePolicy) {
  const Body body = Body(28).be32(0, 8).be32(4, 20).be32(8, 1).be32(12, 2).be32(16, 1).be32(20, 1).be32(24, 1);
  ASSERT_TRUE(service.script(kModuleAuth, 11, Reply::answer(0x40002, body)));
  const UIPWD_MODIFY_S modify = pwdRecord();
  KeyBuffer key;
  uint32_t done = 0;
  UIPWD_POLICY_S policy = markedPolicy();
  ASSERT_EQ(0u, Process_SslPwdModify(&modify, key.bytes, &done, &policy));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(8u, policy.uiMinLength);
  EXPECT_EQ(20u, policy.uiMaxLength);
  EXPECT_EQ(1u, policy.uiMinDigits);
  EXPECT_EQ(2u, policy.uiMinLetters);
  EXPECT_EQ(1u, policy.uiMixCase);
  EXPECT_EQ(1u, policy.uiNewOldDiffer);
  EXPECT_EQ(1u, policy.uiUserPwdDiffer);
  EXPECT_EQ("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR", key.text());
  EXPECT_TRUE(log.contains(
      "[Process ssl pwd modify][trelvio ssl password modify return info, min length is 8,max length is 20,min "
      "contains number num is 1,min contains char num is 2,force to mix lower and upper is 1,force new and old "
      "diffrence is 1,force user and pswd diffrence is 1]"));
  EXPECT_TRUE(log.contains(
      "[Process ssl pwd modify][trelvio ssl password modify return out string, message code is 0x40002]"));
}

TEST_F(SslAuthTest, PasswordChangeShortBodyOrPastTheTable) {
  ASSERT_TRUE(service.script(kModuleAuth, 11, Reply::answer(0x40008, Body(8).be32(0, 6).be32(4, 16))));
  ASSERT_TRUE(service.script(kModuleAuth, 11, Reply::answer(0x4000e, Body(28).be32(0, 9))));
  const UIPWD_MODIFY_S modify = pwdRecord();
  KeyBuffer key;
  uint32_t done = 0;
  UIPWD_POLICY_S policy = markedPolicy();
  ASSERT_EQ(0u, Process_SslPwdModify(&modify, key.bytes, &done, &policy));
  EXPECT_EQ(6u, policy.uiMinLength);
  EXPECT_EQ(16u, policy.uiMaxLength);
  EXPECT_EQ(0xABABABABu, policy.uiMinDigits) << "a word the body did not bring stays";
  EXPECT_EQ("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_OLDPW_ERROR", key.text());

  policy = markedPolicy();
  const UIPWD_POLICY_S before = policy;
  ASSERT_EQ(0u, Process_SslPwdModify(&modify, key.bytes, &done, &policy));
  EXPECT_EQ(kFallback, key.text());
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(sameBytes(&before, &policy, sizeof policy));

  EXPECT_EQ(1u, Process_SslPwdModify(&modify, key.bytes, &done, nullptr));
  EXPECT_TRUE(log.contains("[Process ssl pwd modify][invalid parameter!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_SslPwdModify(&modify, key.bytes, &done, &policy));
  EXPECT_TRUE(log.contains("[Process ssl pwd modify][ui get connect fd failed!]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// ---- certificate list

constexpr size_t kCertNameSize = 1024;
constexpr size_t kCertTextSize = 132;
constexpr size_t kCertTextsAt = 32768;
constexpr size_t kCertCountAt = 36992;

// A full list answer with three certificates in it and the given count bytes.
Body certBody(const Bytes& count) {
  Body body(36996);
  for (size_t i = 0; i < 3; ++i) {
    body.text(i * kCertNameSize, kCertNameSize, "CN=cert" + std::to_string(i));
    body.text(kCertTextsAt + i * kCertTextSize, kCertTextSize, "cert " + std::to_string(i));
  }
  body.raw(kCertCountAt, count);
  return body;
}

class CertInfoTest : public SslAuthTest {
 protected:
  uint32_t ask(const Body& body) {
    service.clearScript();
    EXPECT_TRUE(service.script(kModuleAuth, 16, Reply::answer(0x20000, body)));
    info = std::make_unique<UICERT_INFO_S>();
    return Process_GetCertInfo(key.bytes, &flag, info.get());
  }
  KeyBuffer key;
  uint32_t flag = 3;
  std::unique_ptr<UICERT_INFO_S> info;
};

TEST_F(CertInfoTest, CopiesTheNamesOfTheLittleEndianCount) {
  ASSERT_EQ(0u, ask(certBody({0x02, 0x00, 0x00, 0x00})));
  const Bytes request = onlyRequest();
  expectRequestHead(request, kModuleAuth, 16, 36996);
  EXPECT_EQ(Bytes(36996, 0), bodyOf(request));
  EXPECT_EQ(2u, info->uiCertNum);
  EXPECT_STREQ("CN=cert0", info->aszCertName[0]);
  EXPECT_STREQ("CN=cert1", info->aszCertName[1]);
  EXPECT_STREQ("cert 1", info->aszCertText[1]);
  EXPECT_STREQ("", info->aszCertName[2]) << "only the first count certificates";
  EXPECT_STREQ("", info->aszCertText[2]);
  EXPECT_TRUE(key.untouched());
  EXPECT_EQ(3u, flag);
  EXPECT_TRUE(log.contains("[Process get cert info][ui get cert info start!]"));
  EXPECT_TRUE(log.contains(
      "[Process get cert info][ui get cert info return cert num is 2, pst cert info cert num is 2]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(CertInfoTest, ACountAboveThirtyTwoCopiesNothing) {
  // Read as stored, the big-endian 2 is 0x02000000.
  EXPECT_EQ(1u, ask(certBody({0x00, 0x00, 0x00, 0x02})));
  EXPECT_EQ(0x02000000u, info->uiCertNum);
  EXPECT_STREQ("", info->aszCertName[0]);
  EXPECT_TRUE(log.contains("[Process get cert info][ui Get cert num error!]"));
  EXPECT_EQ(1u, ask(certBody({33, 0, 0, 0})));
  EXPECT_EQ(33u, info->uiCertNum);
  EXPECT_STREQ("", info->aszCertName[0]);
  EXPECT_TRUE(key.untouched());
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(CertInfoTest, AnEmptyOrShortListIsCountZero) {
  EXPECT_EQ(0u, ask(certBody({0, 0, 0, 0})));
  EXPECT_EQ(0u, info->uiCertNum);
  EXPECT_STREQ("", info->aszCertName[0]);
  // A body ending before the count: no count, nothing copied.
  Body shortBody(kCertCountAt + 2);
  shortBody.text(0, kCertNameSize, "CN=cert0");
  EXPECT_EQ(0u, ask(shortBody));
  EXPECT_EQ(0u, info->uiCertNum);
  EXPECT_STREQ("", info->aszCertName[0]);
  EXPECT_EQ(0u, ask(Body()));
  EXPECT_EQ(0u, info->uiCertNum);
}

TEST_F(CertInfoTest, WithoutAnAnswer) {
  auto owner = std::make_unique<UICERT_INFO_S>();
  UICERT_INFO_S* record = owner.get();
  record->uiCertNum = 5;
  EXPECT_EQ(1u, Process_GetCertInfo(nullptr, &flag, record));
  EXPECT_TRUE(log.contains("[Process get cert info][invalid parameter!]"));
  ASSERT_TRUE(service.script(kModuleAuth, 16, Reply::close()));
  EXPECT_EQ(1u, Process_GetCertInfo(key.bytes, &flag, record));
  EXPECT_TRUE(log.contains("[Process get cert info][ui Get cert info failed!]"));
  Process_ClearConnectTable();
  EXPECT_EQ(1u, Process_GetCertInfo(key.bytes, &flag, record));
  EXPECT_TRUE(log.contains("[Process get cert info][ui get cert info get fd failed!]"));
  EXPECT_EQ(5u, record->uiCertNum);
  EXPECT_TRUE(nothingLeftAllocated());
}

}  // namespace
