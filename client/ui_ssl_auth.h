// The SSL VPN authentication requests: login (also on behalf of the browser plugin), dynamic
// code, logout, password change and the certificate list, with the records they carry.
//
// Every function returns 0 when an answer arrived, whatever it says (the out values and the
// key describe it), and 1 when none did; after a 1 the key and the out values are as the
// caller left them. The caller clears its out records and presets its results.
#pragma once

#include <cstddef>
#include <cstdint>

// Body of the SSL login, sent as stored.
struct UISSL_LOGIN_INFO_S {
  uint32_t uiCaCheck;      // left 0 by the dialog
  uint32_t uiLoginKind;
  uint32_t uiSavePassword;  // state of the dialog's check box
  uint32_t uiLoginType;     // 1
  uint32_t uiLanguageType;  // 2 for language 2052, 1 for 1033
  char szCertName[1024];
  char szGatewayAddr[256];
  char szUserName[384];
  char szPassword[160];
  char szConnName[132];  // not always terminated
  uint32_t uiZero;
};
static_assert(sizeof(UISSL_LOGIN_INFO_S) == 1980, "the SSL login body is 1980 bytes");
static_assert(offsetof(UISSL_LOGIN_INFO_S, szCertName) == 20 && offsetof(UISSL_LOGIN_INFO_S, szGatewayAddr) == 1044 &&
                  offsetof(UISSL_LOGIN_INFO_S, szUserName) == 1300 &&
                  offsetof(UISSL_LOGIN_INFO_S, szPassword) == 1684 &&
                  offsetof(UISSL_LOGIN_INFO_S, szConnName) == 1844 && offsetof(UISSL_LOGIN_INFO_S, uiZero) == 1976,
              "SSL login layout");

// A dynamic (SMS or token) code; travels at the start of an otherwise zero login-sized body.
struct UIDYNAMIC_CODE_S {
  char szCode[132];
};
static_assert(sizeof(UIDYNAMIC_CODE_S) == 132, "the dynamic code is 132 bytes");

// Answer of the SSL login and the dynamic code; big-endian on the wire, host order here.
struct UISSL_LOGIN_RET_S {
  uint32_t auiReserved[4];
  uint32_t uiHostCheck;   // host check required
  uint32_t uiCacheClear;  // cache clear required
  uint32_t uiPwdModify;   // password change allowed
  uint16_t usPwdExpireNotice;
  uint16_t usPwdExpireTime;
};
static_assert(sizeof(UISSL_LOGIN_RET_S) == 32, "the login answer is 32 bytes");
static_assert(offsetof(UISSL_LOGIN_RET_S, uiHostCheck) == 16 && offsetof(UISSL_LOGIN_RET_S, usPwdExpireNotice) == 28,
              "login answer layout");

// The result the login functions hand to the dialog; any other answer leaves the caller's value.
enum UISSL_LOGIN_RESULT : uint32_t {
  UISSL_LOGIN_SUCCESS = 1,              // 0x20000
  UISSL_LOGIN_FIRST_LOGIN = 3,          // 0x30006: the password must be changed
  UISSL_LOGIN_EXPIRE_STRONG = 4,        // 0x30007: expired, change forced
  UISSL_LOGIN_EXPIRE_WEAK = 5,          // 0x30008: expired, change offered
  UISSL_LOGIN_SMS_CHECK_WARNING = 6,    // 0x3000a
  UISSL_LOGIN_USER_CERT_ERROR = 7,      // 0x30009
  UISSL_LOGIN_DEVICE_CERT_ERROR = 11,   // 0x3000b
  UISSL_LOGIN_DEVICE_REJECT = 12,       // 0x3000c
};

// What a login on behalf of the plugin hands back; the two words in host order.
struct UIPLUGIN_SSL_LOGIN_RET_S {
  uint32_t uiValue0;
  uint32_t uiValue1;
  char szText0[64];
  char szText1[1024];
};
static_assert(sizeof(UIPLUGIN_SSL_LOGIN_RET_S) == 1096, "the plugin login answer is 1096 bytes");

// Body of the password change, sent as stored.
struct UIPWD_MODIFY_S {
  char szOldPassword[128];
  char szNewPassword[128];
};
static_assert(sizeof(UIPWD_MODIFY_S) == 256, "the password change body is 256 bytes");

// The password policy returned with a refused change; big-endian on the wire, host order here.
struct UIPWD_POLICY_S {
  uint32_t uiMinLength;
  uint32_t uiMaxLength;
  uint32_t uiMinDigits;
  uint32_t uiMinLetters;
  uint32_t uiMixCase;
  uint32_t uiNewOldDiffer;
  uint32_t uiUserPwdDiffer;
};
static_assert(sizeof(UIPWD_POLICY_S) == 28, "the password policy is seven words");

constexpr uint32_t UICERT_MAX_COUNT = 32;

// The certificate list; the count travels as stored and is at most 32.
struct UICERT_INFO_S {
  char aszCertName[UICERT_MAX_COUNT][1024];
  char aszCertText[UICERT_MAX_COUNT][132];
  uint32_t uiCertNum;
};
static_assert(sizeof(UICERT_INFO_S) == 36996, "the certificate list is 36996 bytes");
static_assert(offsetof(UICERT_INFO_S, aszCertText) == 32768 && offsetof(UICERT_INFO_S, uiCertNum) == 36992,
              "certificate list layout");

uint32_t Process_SslLogin(const UISSL_LOGIN_INFO_S* info, char* key, uint32_t* result, UISSL_LOGIN_RET_S* ret);
uint32_t Process_PluginLogin(const UISSL_LOGIN_INFO_S* info, char* key, uint32_t* flag, UIPLUGIN_SSL_LOGIN_RET_S* ret);
uint32_t Process_SslSendDynamicCode(const UIDYNAMIC_CODE_S* code, char* key, uint32_t* result, UISSL_LOGIN_RET_S* ret);
uint32_t Process_SslLogout(char* key, uint32_t* done);
uint32_t Process_SslPwdModify(const UIPWD_MODIFY_S* modify, char* key, uint32_t* done, UIPWD_POLICY_S* policy);
// The key and the flag are required but not written.
uint32_t Process_GetCertInfo(char* key, uint32_t* flag, UICERT_INFO_S* info);

// Converts an answer body into the login answer: the words the body holds, from big-endian
// (a body of `bodyLength` bytes; the whole record when not given).
uint32_t Support_SslLoginNtohl(UISSL_LOGIN_RET_S* ret, const char* body,
                               uint32_t bodyLength = sizeof(UISSL_LOGIN_RET_S));
