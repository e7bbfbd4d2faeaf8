// The SSL authentication requests on arbitrary answers: login, login for the plugin,
// dynamic code, password change and certificate list each send their request to a peer
// that answers with the input's bytes as they are.
#include <cstring>

#include "request_answer.h"
#include "ui_ssl_auth.h"

namespace {

UISSL_LOGIN_INFO_S loginInfo() {
  UISSL_LOGIN_INFO_S info{};
  info.uiLoginType = 1;
  info.uiLanguageType = 1;
  std::strcpy(info.szGatewayAddr, "vpn.example.test");
  std::strcpy(info.szUserName, "alice");
  std::strcpy(info.szPassword, "secret");
  std::strcpy(info.szConnName, "office");
  return info;
}

// The record's counted list holds no more than it can.
void checkCertList(uint32_t result, const UICERT_INFO_S& info) {
  if (result == 0) fuzzCheck(info.uiCertNum <= UICERT_MAX_COUNT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzAnswerRequest<FuzzSslAuthRequest>(data, size, [](FuzzSslAuthRequest request) {
    FuzzKey key;
    uint32_t result = 0;
    switch (request) {
      case FuzzSslAuthRequest::Login: {
        const UISSL_LOGIN_INFO_S info = loginInfo();
        UISSL_LOGIN_RET_S ret{};
        key.check(Process_SslLogin(&info, key.bytes, &result, &ret));
        break;
      }
      case FuzzSslAuthRequest::PluginLogin: {
        const UISSL_LOGIN_INFO_S info = loginInfo();
        UIPLUGIN_SSL_LOGIN_RET_S ret{};
        key.check(Process_PluginLogin(&info, key.bytes, &result, &ret));
        fuzzCheck(result <= 1);
        break;
      }
      case FuzzSslAuthRequest::DynamicCode: {
        UIDYNAMIC_CODE_S code{};
        std::strcpy(code.szCode, "123456");
        UISSL_LOGIN_RET_S ret{};
        key.check(Process_SslSendDynamicCode(&code, key.bytes, &result, &ret));
        break;
      }
      case FuzzSslAuthRequest::PwdModify: {
        UIPWD_MODIFY_S modify{};
        std::strcpy(modify.szOldPassword, "old");
        std::strcpy(modify.szNewPassword, "new");
        UIPWD_POLICY_S policy{};
        key.check(Process_SslPwdModify(&modify, key.bytes, &result, &policy));
        fuzzCheck(result <= 1);
        break;
      }
      case FuzzSslAuthRequest::CertInfo: {
        static UICERT_INFO_S info;  // 36 KiB: kept off the stack
        std::memset(&info, 0, sizeof info);
        const uint32_t answered = Process_GetCertInfo(key.bytes, &result, &info);
        fuzzCheck(answered <= 1 && key.untouched());
        checkCertList(answered, info);
        break;
      }
      case FuzzSslAuthRequest::Count: break;
    }
  });
}
