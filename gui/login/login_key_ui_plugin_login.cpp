// The SSL login the browser plugin asks for: built from the plugin record, sent through the
// service client and answered to the plugin with one result message. Nothing is shown and
// no state of the window changes; the plugin asks for everything after the login itself.
#include <cstring>
#include <memory>

#include "ddm_log.h"
#include "language_setting.h"
#include "login_key_ui.h"
#include "record_text.h"
#include "secret_record.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_plugin.h"
#include "ui_ssl_auth.h"
#include "util_log.h"

namespace {

constexpr uint32_t kResultSuccess = 0;
constexpr uint32_t kResultFailure = 1;
// The plugin shows short messages only; a longer text arrives empty.
constexpr size_t kMessageLimit = 63;

void info(const QString& line) { Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, line); }

uint32_t loginLanguageType(int languageId) {
  if (languageId == 2052) return 2;
  if (languageId == 1033) return 1;
  return 0;
}

bool terminatedText(const char* field, size_t size) {
  return field[0] != '\0' && std::memchr(field, 0, size) != nullptr;
}

// The answer's words and strings into the result, each string bounded by its field.
void copyAnswer(UIPLUGIN_LOGIN_RET_S& result, const UIPLUGIN_SSL_LOGIN_RET_S& answer) {
  UIPLUGIN_SSL_LOGIN_RET_S& to = result.stSslLoginRet;
  to.uiValue0 = answer.uiValue0;
  to.uiValue1 = answer.uiValue1;
  recordCopyText(to.szText0, sizeof to.szText0 - 1, answer.szText0);
  recordCopyText(to.szText1, sizeof to.szText1 - 1, answer.szText1);
}

void sendResult(UIPLUGIN_LOGIN_RET_S& result, uint32_t code, const QString& message) {
  result.uiResult = code;
  recordSetText(result.szMessage, sizeof result.szMessage, kMessageLimit, message.toUtf8());
  Process_SendLoginRetToPlugin(&result);
}

}  // namespace

void LoginKeyUI::LoginKeyUI_Plugin_Login() {
  info(QStringLiteral("[loginkey ui plugin][into loginkey plugin]"));
  if (UIContext::getInstance()->getPluginInfo() != nullptr) LoginKeyUI_Plugin_SSLLogin();
}

void LoginKeyUI::LoginKeyUI_Plugin_SSLLogin() {
  info(QStringLiteral("[Loginkey ui plugin][into loginKey  plugin login]"));
  PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
  if (plugin == nullptr) return;

  auto login = std::make_unique<SecretRecord<UISSL_LOGIN_INFO_S>>();
  UISSL_LOGIN_INFO_S& record = login->get();
  record.uiLanguageType = loginLanguageType(SystemProfile::getInstance()->getLanguageId());
  recordCopyText(record.szGatewayAddr, sizeof record.szGatewayAddr - 1, plugin->LoginAddr);
  recordCopyText(record.szUserName, sizeof record.szUserName - 1, plugin->UserName);
  QByteArray password = recordText(plugin->Password);
  recordSetText(record.szPassword, sizeof record.szPassword, sizeof plugin->Password - 1, password);
  Util_SecureWipe(password);

  uint32_t flag = 0;
  char key[256] = {0};
  UIPLUGIN_SSL_LOGIN_RET_S answer;
  std::memset(&answer, 0, sizeof answer);
  UIPLUGIN_LOGIN_RET_S result;
  std::memset(&result, 0, sizeof result);

  const uint32_t failed = Process_PluginLogin(&record, key, &flag, &answer);
  login.reset();  // wiped before anything else is done
  if (failed != 0) {
    copyAnswer(result, answer);
    info(QStringLiteral("[Loginkey ui plugin][vos error]"));
    sendResult(result, kResultFailure, LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR);
    return;
  }
  if (flag == 1) {
    // The service has logged the user in: a refusal now would invite a second login on a
    // live session, so an answer without its two texts is left unanswered.
    if (!terminatedText(answer.szText0, sizeof answer.szText0) ||
        !terminatedText(answer.szText1, sizeof answer.szText1)) {
      return;
    }
    copyAnswer(result, answer);
    info(QStringLiteral("[Loginkey ui plugin][success]"));
    sendResult(result, kResultSuccess, QStringLiteral("success"));
    plugin->LoginRetFirst = answer.uiValue0;
    plugin->LoginRetSecond = answer.uiValue1;
    recordCopyText(plugin->LoginRetText, sizeof plugin->LoginRetText - 1, answer.szText0);
    recordCopyText(plugin->LoginRetMessage, sizeof plugin->LoginRetMessage - 1, answer.szText1);
    return;
  }
  const QByteArray keyBytes = recordText(key, sizeof key);
  const QString text = LanguageSetting::getInstance()->getText(QString::fromUtf8(keyBytes));
  info(QStringLiteral("[Loginkey ui plugin][login error ret cMsgCodeStr is ") + QString::fromUtf8(keyBytes) +
       QStringLiteral("]"));
  info(QStringLiteral("[Loginkey ui plugin][login error ret str is ") + text + QStringLiteral("]"));
  copyAnswer(result, answer);
  sendResult(result, kResultFailure, text);
}
