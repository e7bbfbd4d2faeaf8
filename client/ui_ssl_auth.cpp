#include "ui_ssl_auth.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_logout.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_record_io.h"
#include "ui_request.h"
#include "ui_transport.h"

namespace {

enum AuthCode : uint32_t {
  kAuthLogin = 5,
  kAuthLogout = 8,
  kAuthPwdModify = 11,
  kAuthCertInfo = 16,
  kAuthDynamicCode = 17,
};

enum AuthAnswer : uint32_t {
  kLoginSuccess = 0x20000,
  kFirstLogin = 0x30006,
  kExpireStrong = 0x30007,
  kExpireWeak = 0x30008,
  kUserCertError = 0x30009,
  kSmsCheckWarning = 0x3000a,
  kDeviceCertError = 0x3000b,
  kDeviceReject = 0x3000c,
  kPluginRegion = 0x3000d,
  kPwdModifySuccess = 0x40000,
};

constexpr uint32_t kLoginBodyLength = sizeof(UISSL_LOGIN_INFO_S);

void logInvalid(const char* area) { DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[invalid parameter!]", area); }
void logInfo(const char* text) { DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", text); }

// The login result a code gives, with the line the SSL login writes for it; 0 for any other code.
struct LoginOutcome {
  uint32_t code;
  uint32_t result;
  const char* line;
};
const LoginOutcome kLoginOutcomes[] = {
    {kLoginSuccess, UISSL_LOGIN_SUCCESS, nullptr},
    {kFirstLogin, UISSL_LOGIN_FIRST_LOGIN, "[Process ssl login][message is first login error]"},
    {kExpireStrong, UISSL_LOGIN_EXPIRE_STRONG, "[Process ssl login][message is stronglogin error]"},
    {kExpireWeak, UISSL_LOGIN_EXPIRE_WEAK, "[Process ssl login][message is weaklogin ]"},
    {kUserCertError, UISSL_LOGIN_USER_CERT_ERROR, "[Process ssl login][message is cert error]"},
    {kDeviceReject, UISSL_LOGIN_DEVICE_REJECT, "[Process ssl login][message is device reject error]"},
    {kDeviceCertError, UISSL_LOGIN_DEVICE_CERT_ERROR, "[Process ssl login][message is device cert error]"},
    {kSmsCheckWarning, UISSL_LOGIN_SMS_CHECK_WARNING, "[Process ssl login][message is smscheck waring]"},
};

// The dynamic code maps only these.
const LoginOutcome kDynamicCodeOutcomes[] = {
    {kLoginSuccess, UISSL_LOGIN_SUCCESS, nullptr},
    {kFirstLogin, UISSL_LOGIN_FIRST_LOGIN,
     "[Process ssl send dynamic code][trelvio send dynamic code finish][message is first lohin error]"},
    {kExpireStrong, UISSL_LOGIN_EXPIRE_STRONG,
     "[Process ssl send dynamic code][trelvio send dynamic code finish][message is expire stronglogin error]"},
    {kExpireWeak, UISSL_LOGIN_EXPIRE_WEAK,
     "[Process ssl send dynamic code][trelvio send dynamic code finish][message is  expire weaklogin error]"},
};

template <size_t N>
void applyOutcome(const LoginOutcome (&outcomes)[N], uint32_t code, uint32_t* result) {
  for (const LoginOutcome& outcome : outcomes) {
    if (outcome.code != code) continue;
    *result = outcome.result;
    if (outcome.line != nullptr) logInfo(outcome.line);
    return;
  }
}

// The answer of a login or a dynamic code: the record when there is a body, then the result
// and the key for an index inside the AUTH table, the fallback key otherwise.
template <size_t N>
void takeLoginAnswer(const UiAnswer& answer, const LoginOutcome (&outcomes)[N], char* key, uint32_t* result,
                     UISSL_LOGIN_RET_S* ret) {
  if (answer.bodyLength() != 0) Support_SslLoginNtohl(ret, answer.body(), answer.bodyLength());
  if (Support_RetCodeInTable(RetMsgFamily::AUTH, answer.code())) applyOutcome(outcomes, answer.code(), result);
  Support_CopyRetMsgKey(RetMsgFamily::AUTH, answer.code(), key);
}

const UiRequestLines kSslLoginLines = {"[Process ssl login]", "[Process ssl login][login connect fd get failed!]",
                                       "[Process ssl login][trelvio ssl login packet send failed!]"};
const UiRequestLines kPluginLoginLines = {"[Process plugin login]",
                                          "[Process plugin login]v[login connect fd get failed!]",
                                          "[Process plugin login][trelvio ssl login packet send failed!]"};
const UiRequestLines kDynamicCodeLines = {"[Process ssl send dynamic code]",
                                          "[Process ssl send dynamic code][login connect fd get failed!]",
                                          "[Process ssl send dynamic code][trelvio pub packet send failed!]"};
const UiLogoutLines kSslLogoutLines = {
    {"[Process ssl logout]", "[Process ssl logout][ui get connect fd failed!]",
     "[Process ssl logout][ui ssl sync send failed!]"},
    "[Process ssl logout][trelvio ssl logout start!]",
    "[Process ssl logout][ssl logout received the message code is 0x%x]",
    "[Process ssl logout][ui ssl receive failed!]",
    "[Process ssl logout][trelvio ssl logout finish, message code is 0x%x]",
};
const UiRequestLines kPwdModifyLines = {"[Process ssl pwd modify]", "[Process ssl pwd modify][ui get connect fd failed!]",
                                        "[Process ssl pwd modify][ui ssl modify password failed!]"};
const UiRequestLines kCertInfoLines = {"[Process get cert info]",
                                       "[Process get cert info][ui get cert info get fd failed!]",
                                       "[Process get cert info][ui Get cert info failed!]"};

}  // namespace

uint32_t Support_SslLoginNtohl(UISSL_LOGIN_RET_S* ret, const char* body, uint32_t bodyLength) {
  if (ret == nullptr || body == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Support ssl login ntohl][input null pointer]");
    return 1;
  }
  uint32_t* words[] = {&ret->auiReserved[0], &ret->auiReserved[1], &ret->auiReserved[2], &ret->auiReserved[3],
                       &ret->uiHostCheck,    &ret->uiCacheClear,   &ret->uiPwdModify};
  uint32_t offset = 0;
  for (uint32_t* word : words) {
    Support_BodyBe32(body, bodyLength, offset, word);
    offset += 4;
  }
  Support_BodyBe16(body, bodyLength, offsetof(UISSL_LOGIN_RET_S, usPwdExpireNotice), &ret->usPwdExpireNotice);
  Support_BodyBe16(body, bodyLength, offsetof(UISSL_LOGIN_RET_S, usPwdExpireTime), &ret->usPwdExpireTime);
  return 0;
}

uint32_t Process_SslLogin(const UISSL_LOGIN_INFO_S* info, char* key, uint32_t* result, UISSL_LOGIN_RET_S* ret) {
  if (info == nullptr || key == nullptr || result == nullptr || ret == nullptr) {
    logInvalid(kSslLoginLines.area);
    return 1;
  }
  logInfo("[Process ssl login][trelvio ssl login start!]");
  UiAnswer answer;
  const UiRequestBody body{info, kLoginBodyLength, kLoginBodyLength, true};
  if (Support_RunRequest(kSslLoginLines, UIMSG_MODULE_AUTH, kAuthLogin, body, Support_RequestTimeoutMs(), answer) != 0) {
    return 1;
  }
  takeLoginAnswer(answer, kLoginOutcomes, key, result, ret);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process ssl login][trelvio ssl login finish][message code is 0x%x]",
               answer.code());
  return 0;
}

uint32_t Process_PluginLogin(const UISSL_LOGIN_INFO_S* info, char* key, uint32_t* flag, UIPLUGIN_SSL_LOGIN_RET_S* ret) {
  if (info == nullptr || key == nullptr || flag == nullptr || ret == nullptr) {
    logInvalid(kPluginLoginLines.area);
    return 1;
  }
  logInfo("[Process plugin login][trelvio ssl login start!]");
  UiAnswer answer;
  const UiRequestBody body{info, kLoginBodyLength, kLoginBodyLength, true};
  if (Support_RunRequest(kPluginLoginLines, UIMSG_MODULE_AUTH, kAuthLogin, body, Support_RequestTimeoutMs(), answer) !=
      0) {
    return 1;
  }
  if (answer.bodyLength() != 0) {
    const char* at = answer.body();
    const uint32_t length = answer.bodyLength();
    Support_BodyBe32(at, length, offsetof(UIPLUGIN_SSL_LOGIN_RET_S, uiValue0), &ret->uiValue0);
    Support_BodyBe32(at, length, offsetof(UIPLUGIN_SSL_LOGIN_RET_S, uiValue1), &ret->uiValue1);
    Support_BodyCopy(at, length, offsetof(UIPLUGIN_SSL_LOGIN_RET_S, szText0), ret->szText0, sizeof ret->szText0);
    Support_BodyCopy(at, length, offsetof(UIPLUGIN_SSL_LOGIN_RET_S, szText1), ret->szText1, sizeof ret->szText1);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process plugin login][plugin ssl login ret size is %d]",
                 static_cast<int>(sizeof(UIPLUGIN_SSL_LOGIN_RET_S)));
  }
  if (Support_RetCodeInTable(RetMsgFamily::AUTH, answer.code())) {
    if (answer.code() == kLoginSuccess) *flag = 1;
    if (answer.code() == kPluginRegion) *flag = 0;
  }
  Support_CopyRetMsgKey(RetMsgFamily::AUTH, answer.code(), key);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process plugin login][trelvio ssl login finish][message code is 0x%x]",
               answer.code());
  return 0;
}

uint32_t Process_SslSendDynamicCode(const UIDYNAMIC_CODE_S* code, char* key, uint32_t* result, UISSL_LOGIN_RET_S* ret) {
  if (code == nullptr || key == nullptr || result == nullptr || ret == nullptr) {
    logInvalid(kDynamicCodeLines.area);
    return 1;
  }
  logInfo("[Process ssl send dynamic code][trelvio send dynamic code start!]");
  UiAnswer answer;
  const UiRequestBody body{code, sizeof(UIDYNAMIC_CODE_S), kLoginBodyLength, true};
  if (Support_RunRequest(kDynamicCodeLines, UIMSG_MODULE_AUTH, kAuthDynamicCode, body, Support_RequestTimeoutMs(),
                         answer) != 0) {
    return 1;
  }
  takeLoginAnswer(answer, kDynamicCodeOutcomes, key, result, ret);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process ssl send dynamic code][trelvio send dynamic code finish][message code is 0x%x]", answer.code());
  return 0;
}

uint32_t Process_SslLogout(char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) {
    logInvalid(kSslLogoutLines.request.area);
    return 1;
  }
  return Support_RunLogout(kSslLogoutLines, UIMSG_MODULE_AUTH, kAuthLogout, Support_LogoutRequestTimeoutMs(), key,
                           done);
}

uint32_t Process_SslPwdModify(const UIPWD_MODIFY_S* modify, char* key, uint32_t* done, UIPWD_POLICY_S* policy) {
  if (modify == nullptr || key == nullptr || done == nullptr || policy == nullptr) {
    logInvalid(kPwdModifyLines.area);
    return 1;
  }
  logInfo("[Process ssl pwd modify][trelvio ssl password modify start!]");
  UiAnswer answer;
  const UiRequestBody body{modify, sizeof(UIPWD_MODIFY_S), sizeof(UIPWD_MODIFY_S), true};
  if (Support_RunRequest(kPwdModifyLines, UIMSG_MODULE_AUTH, kAuthPwdModify, body, Support_RequestTimeoutMs(),
                         answer) != 0) {
    return 1;
  }
  const uint32_t code = answer.code();
  if (!Support_RetCodeInTable(RetMsgFamily::AUTH_NORMAL, code)) {
    Support_CopyRetMsgKey(RetMsgFamily::AUTH_NORMAL, code, key);
    return 0;
  }
  if (code == kPwdModifySuccess) {
    *done = 1;
    return 0;
  }
  uint32_t* words[] = {&policy->uiMinLength, &policy->uiMaxLength,    &policy->uiMinDigits,    &policy->uiMinLetters,
                       &policy->uiMixCase,   &policy->uiNewOldDiffer, &policy->uiUserPwdDiffer};
  uint32_t offset = 0;
  for (uint32_t* word : words) {
    Support_BodyBe32(answer.body(), answer.bodyLength(), offset, word);
    offset += 4;
  }
  Support_CopyRetMsgKey(RetMsgFamily::AUTH_NORMAL, code, key);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process ssl pwd modify][trelvio ssl password modify return info, min length is %d,max length is "
               "%d,min contains number num is %d,min contains char num is %d,force to mix lower and upper is "
               "%d,force new and old diffrence is %d,force user and pswd diffrence is %d]",
               static_cast<int>(policy->uiMinLength), static_cast<int>(policy->uiMaxLength),
               static_cast<int>(policy->uiMinDigits), static_cast<int>(policy->uiMinLetters),
               static_cast<int>(policy->uiMixCase), static_cast<int>(policy->uiNewOldDiffer),
               static_cast<int>(policy->uiUserPwdDiffer));
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process ssl pwd modify][trelvio ssl password modify return out string, message code is 0x%x]", code);
  return 0;
}

uint32_t Process_GetCertInfo(char* key, uint32_t* flag, UICERT_INFO_S* info) {
  if (key == nullptr || flag == nullptr || info == nullptr) {
    logInvalid(kCertInfoLines.area);
    return 1;
  }
  logInfo("[Process get cert info][ui get cert info start!]");
  UiAnswer answer;
  const UiRequestBody body{nullptr, 0, sizeof(UICERT_INFO_S), false};
  if (Support_RunRequest(kCertInfoLines, UIMSG_MODULE_AUTH, kAuthCertInfo, body, Support_RequestTimeoutMs(), answer) !=
      0) {
    return 1;
  }
  // A body that ends before the count holds no list.
  uint32_t count = 0;
  Support_BodyLe32(answer.body(), answer.bodyLength(), offsetof(UICERT_INFO_S, uiCertNum), &count);
  info->uiCertNum = count;
  if (count > UICERT_MAX_COUNT) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get cert info][ui Get cert num error!]");
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process get cert info][ui get cert info return cert num is %d, pst cert info cert num is %d]",
               static_cast<int>(count), static_cast<int>(info->uiCertNum));
  for (uint32_t i = 0; i < count; ++i) {
    Support_BodyCopy(answer.body(), answer.bodyLength(), i * sizeof info->aszCertName[0], info->aszCertName[i],
                     sizeof info->aszCertName[i]);
    Support_BodyCopy(answer.body(), answer.bodyLength(),
                     offsetof(UICERT_INFO_S, aszCertText) + i * sizeof info->aszCertText[0], info->aszCertText[i],
                     sizeof info->aszCertText[i]);
  }
  return 0;
}
