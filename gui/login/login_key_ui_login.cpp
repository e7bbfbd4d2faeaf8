// The SSL login run of the login dialog: the input checks, the login record, the link select
// that decides the gateway, the login request and the reaction to each of its results, with
// the token, certificate and password-change dialogs it may open and the small requests
// around it (host check, cache clear, tunnel start, logout).
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>

#include <cstring>
#include <memory>

#include "bubbling_widget.h"
#include "certificate_dialog.h"
#include "change_pwd.h"
#include "dynamic_token_tode_dialog.h"
#include "host_system.h"
#include "language_setting.h"
#include "login_key_ui.h"
#include "login_key_ui_private.h"
#include "message_box.h"
#include "record_text.h"
#include "secret_record.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "ui_loginkeyui.h"
#include "ui_ssl_auth.h"
#include "util_log.h"

namespace {

constexpr int kModule = 0;
constexpr int kDebug = 0;
constexpr int kInfo = 1;
constexpr int kWarn = 2;
constexpr quint32 kTipFailure = 0xFFFFFFFFu;
constexpr quint32 kTipZero = 0;
constexpr size_t kKeySize = 256;
constexpr size_t kGatewayBytes = 255;
constexpr size_t kUserBytes = 383;
constexpr size_t kPasswordBytes = 127;
constexpr size_t kCertificateBytes = 1023;
constexpr size_t kConnectionBytes = 132;
// The session's profile name is one byte longer, but a name of 133 bytes would lose its end.
constexpr size_t kSessionNameBytes = 132;
constexpr size_t kSessionUserBytes = 255;
constexpr size_t kLinkAddressBytes = 127;
constexpr size_t kCodeOffset = 4;  // the code follows the login kind
constexpr size_t kCodeBytes = 127;
const QString kTag = QStringLiteral("LoginKeyUI");

void log(int level, const QString& line) { Util_WriteLog(kModule, level, line); }

QString overtimeText() { return LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR; }

QString keyText(const char* key) {
  return LanguageSetting::getInstance()->getText(QString::fromLatin1(recordText(key, kKeySize)));
}

uint32_t languageType() {
  switch (SystemProfile::getInstance()->getLanguageId()) {
    case 2052: return 2;
    case 1033: return 1;
    default: return 0;
  }
}

// A main window that the hide helper minimised comes back to its normal state.
void showMainWindow(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
}

// The code is a secret: its characters are overwritten before the text goes.
void wipeText(QString& secret) {
  secret.fill(QChar(u'\0'));
  secret.clear();
}

// Whether a text's UTF-8 form fits `limit` bytes; the form may be a password's, so it is wiped.
bool fitsBytes(const QString& value, size_t limit) {
  QByteArray utf8 = value.toUtf8();
  const bool fits = static_cast<size_t>(utf8.size()) <= limit;
  Util_SecureWipe(utf8);
  return fits;
}

}  // namespace

void LoginKeyUI::reShow(bool startModeZeroOnly) {
  if (startModeZeroOnly && UIContext::getInstance()->getStartMode() != 0) return;
  QWidget* main = parentWidget();
  const bool mainHidden = main == nullptr || Util_IsMainWindowHidden(main);
  if (!mainHidden || !isHidden()) return;
  showMainWindow(main);
  show();
}

void LoginKeyUI::showBoth() {
  showMainWindow(parentWidget());
  show();
}

bool LoginKeyUI::loginInputRefused() {
  const auto refuseWith = [](const char* key) {
    Util_ErrorBox(loginKeyText(key), kTag, kTipFailure);
    return true;
  };
  // A text too long for its request field would go out empty: it is refused here instead.
  const char* passwordTooLong = "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR";
  const char* certificateTooLong = "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USER_CERT_ERROR";
  const auto certificateFits = [this](const QComboBox* list) {
    const int index = list->currentIndex();
    return index < 0 || index >= d->certificateNames.size() || fitsBytes(d->certificateNames[index], kCertificateBytes);
  };
  switch (ui->stackedWidget->currentIndex()) {
    case 0:
      if (ui->le_username->text().trimmed().isEmpty() || ui->le_password->text().trimmed().isEmpty()) {
        return refuseWith("/UI_LOGINKEY/UI_LOGINKEY_USERPWD_EMPTY");
      }
      if (d->passwordEdited && !fitsBytes(ui->le_password->text().trimmed(), kPasswordBytes)) {
        return refuseWith(passwordTooLong);
      }
      return false;
    case 1:
      if (ui->le_cerPassword->text().trimmed().isEmpty() || ui->USBKeyList->currentText().trimmed().isEmpty()) {
        return refuseWith("/UI_LOGINKEY/UI_LOGINKEY_PWD_CERT_EMPTY");
      }
      if (!fitsBytes(ui->le_cerPassword->text().trimmed(), kPasswordBytes)) return refuseWith(passwordTooLong);
      if (!certificateFits(ui->USBKeyList)) return refuseWith(certificateTooLong);
      return false;
    case 2:
      if (ui->cb_CertificateList_2->currentText().trimmed().isEmpty()) {
        return refuseWith("/UI_LOGINKEY/UI_LOGINKEY_CERT_EMPTY");
      }
      if (!certificateFits(ui->cb_CertificateList_2)) return refuseWith(certificateTooLong);
      return false;
    default:
      return false;
  }
}

void LoginKeyUI::LoginKeyUI_Login_click() {
  if (loginInputRefused()) {
    reShow(true);
    return;
  }
  Util_HideMainWindow(parentWidget());
  hide();
  LoginKeyUI_SSL_Login();
}

void LoginKeyUI::LoginKeyUI_SSL_Login() {
  emit signal_setAutoFlag(ui->cb_autoLogin->isChecked());

  const QString fileName = loginKeyFileName();
  const QByteArray fileNameUtf8 = fileName.toUtf8();
  SecretRecord<UISESSION_S> session;
  session->ConnectionType = static_cast<uint32_t>(UIContext::getInstance()->getLinkType());
  recordSetText(session->ProfileName, sizeof session->ProfileName, kSessionNameBytes, fileNameUtf8);
  log(kDebug, QStringLiteral("[LoginKey ui current connect name is ") + fileName + QLatin1Char(']'));

  SecretRecord<UISSL_LOGIN_INFO_S> login;
  const int page = ui->stackedWidget->currentIndex();
  if (page == 0) {
    const QByteArray user = ui->le_username->text().trimmed().toUtf8();
    QString password = ui->le_password->text().trimmed();
    recordSetText(login->szGatewayAddr, sizeof login->szGatewayAddr, kGatewayBytes,
                  ui->cb_ipAddress->currentText().trimmed().toUtf8());
    recordSetText(login->szUserName, sizeof login->szUserName, kUserBytes, user);
    loginKeySetSecret(login->szPassword, sizeof login->szPassword, kPasswordBytes, password);
    recordSetText(session->UserName, sizeof session->UserName, kSessionUserBytes, user);
    loginKeySetSecret(session->Password, sizeof session->Password, kPasswordBytes, password);
    wipeText(password);
    login->uiLoginKind = 0;
  } else if (page == 1 || page == 2) {
    const QComboBox* list = page == 1 ? ui->USBKeyList : ui->cb_CertificateList_2;
    const int index = list->currentIndex();
    if (index >= 0 && index < d->certificateNames.size()) {
      recordSetText(login->szGatewayAddr, sizeof login->szGatewayAddr, kGatewayBytes, d->currentGateway.toUtf8());
      if (page == 1) {
        loginKeySetSecret(login->szPassword, sizeof login->szPassword, kPasswordBytes,
                          ui->le_cerPassword->text().trimmed());
      }
      recordSetText(login->szCertName, sizeof login->szCertName, kCertificateBytes,
                    d->certificateNames[index].toUtf8());
      login->uiLoginKind = page == 1 ? 2 : 1;
    }
  }
  log(kDebug, QStringLiteral("[LoginKey ui current index is ") + QString::number(page) + QLatin1Char(']'));

  SystemProfile* system = SystemProfile::getInstance();
  system->setLastAccessSession(fileName);
  log(kDebug, QStringLiteral("[Loginkey ui send the last connect name is ") + system->getLastAccessSession() +
                  QLatin1Char(']'));
  uint32_t caCheck = 0;
  if (d->certificateAccepted) {
    d->certificateAccepted = false;
  } else {
    caCheck = static_cast<uint32_t>(system->getServerCheck());
  }
  login->uiCaCheck = caCheck;
  log(kDebug, QStringLiteral("[Loginkey ui send the  device CA check is ") + QString::number(caCheck) + QLatin1Char(']'));
  login->uiSavePassword = ui->cb_savePass->isChecked() ? 1 : 0;
  recordSetText(login->szConnName, sizeof login->szConnName, kConnectionBytes, fileNameUtf8);

  if (page == 0) {
    // A password not typed in this dialog goes out empty: the service uses the one it keeps.
    if (!d->passwordEdited) {
      Util_SecureWipe(login->szPassword, kPasswordBytes + 1);
      ui->le_password->clear();
    } else {
      loginKeySetSecret(login->szPassword, sizeof login->szPassword, kPasswordBytes, ui->le_password->text().trimmed());
    }
    LoginKeyUI_Remember_UserPwd(session.get());
    log(kInfo, QStringLiteral("[Finish loginKey ui userPwd remember]"));
  }

  // The link select: the service names the gateway to use.
  UILINK_SELECT_S request = {};
  UILINK_SELECT_S chosen = {};
  char key[kKeySize] = {};
  uint32_t result = 0;
  const int colon = d->currentGateway.lastIndexOf(QLatin1Char(':'));
  const QString address = colon < 0 ? d->currentGateway : d->currentGateway.left(colon);
  bool numeric = false;
  const uint32_t port = colon < 0 ? 0 : d->currentGateway.mid(colon + 1).toUInt(&numeric);
  const uint32_t best = ui->cb_Best->isChecked() ? 1 : 0;
  recordSetText(request.szGatewayAddr, sizeof request.szGatewayAddr, kLinkAddressBytes, address.toUtf8());
  request.uiPort = numeric ? port : 0;
  request.uiEnable = best;
  log(kDebug, QStringLiteral("[Link info print start===============================]"));
  log(kDebug, QStringLiteral("[Best enable is ") + QString::number(best) + QLatin1Char(']'));
  log(kDebug, QStringLiteral("[Curren ip is ") + address + QLatin1Char(']'));
  log(kDebug, QStringLiteral("[Port is ") + QString::number(request.uiPort) + QLatin1Char(']'));
  log(kDebug, QStringLiteral("[Link info print end===============================]"));
  const bool answered = Process_SslLinkSelect(&request, key, &result, &chosen) == 0;
  // A confirmation that names no gateway confirms nothing.
  const QByteArray chosenAddress = recordText(chosen.szGatewayAddr);
  if (!answered || result == 0 || chosenAddress.isEmpty()) {
    Util_WarningBox(loginKeyText("/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_FAIL"), QString(), kTipFailure);
    return;
  }
  const QString gateway = QString::fromUtf8(chosenAddress) + QLatin1Char(':') + QString::number(chosen.uiPort);
  recordSetText(login->szGatewayAddr, sizeof login->szGatewayAddr, kGatewayBytes, gateway.toUtf8());
  log(kInfo, QStringLiteral("[Link best reault][ipstr is ") + gateway + QLatin1Char(']'));

  login->uiLanguageType = languageType();
  login->uiLoginType = 1;
  log(kInfo, QStringLiteral("==========================="));
  log(kInfo, QStringLiteral("Login Type is ") + QString::number(login->uiLoginType));
  log(kInfo, QStringLiteral("Language Type is ") + QString::number(login->uiLanguageType));
  log(kInfo, QStringLiteral("==========================="));
  char loginKey[kKeySize] = {};
  uint32_t loginResult = 0;
  UISSL_LOGIN_RET_S answer = {};
  if (Process_SslLogin(&login.get(), loginKey, &loginResult, &answer) != 0) {
    Util_WarningBox(overtimeText(), QString(), kTipFailure);
    reShow(false);
    return;
  }
  log(kInfo, QStringLiteral("[Ssl login result is    ") + QString::number(loginResult) + QLatin1Char(']'));
  switch (loginResult) {
    case UISSL_LOGIN_SMS_CHECK_WARNING: askDynamicCode(login->uiLoginKind); break;
    case UISSL_LOGIN_DEVICE_CERT_ERROR: askUntrustedCertificate(); break;
    default: reactToLoginResult(loginResult, loginKey, answer); break;
  }
}

void LoginKeyUI::reactToLoginResult(uint32_t result, const char* key, const UISSL_LOGIN_RET_S& answer) {
  switch (result) {
    case UISSL_LOGIN_SUCCESS:
      ui->le_password->clear();
      if (LoginKeyUI_HostCheck_CacheClear(static_cast<int>(answer.uiHostCheck), static_cast<int>(answer.uiCacheClear))) {
        UIContext::getInstance()->setCacheClearFlag(static_cast<int>(answer.uiCacheClear));
        LoginKeyUI_Cnem_Start(answer);
      }
      return;
    case UISSL_LOGIN_FIRST_LOGIN: firstLogin(answer, keyText(key), true); return;
    case UISSL_LOGIN_EXPIRE_STRONG:
    case UISSL_LOGIN_EXPIRE_WEAK:
      Util_WarningBox(keyText(key), QString(), kTipFailure);
      LoginKeyUI_SSL_Logout();
      return;
    case UISSL_LOGIN_USER_CERT_ERROR:
    case UISSL_LOGIN_DEVICE_REJECT:
      Util_WarningBox(keyText(key), QString(), kTipFailure);
      reShow(false);
      return;
    default: refuse(key); return;
  }
}

// The answer to the dynamic code: there is no second code exchange and no certificate retry.
void LoginKeyUI::reactToCodeResult(uint32_t result, const char* key, const UISSL_LOGIN_RET_S& answer) {
  switch (result) {
    case UISSL_LOGIN_SUCCESS:
    case UISSL_LOGIN_EXPIRE_STRONG:
    case UISSL_LOGIN_EXPIRE_WEAK: reactToLoginResult(result, key, answer); return;
    case UISSL_LOGIN_FIRST_LOGIN: firstLogin(answer, keyText(key), false); return;
    default: refuse(key); return;
  }
}

void LoginKeyUI::refuse(const char* key) {
  emit signal_setLoginSuccess(false);
  ui->le_password->clear();
  Util_WarningBox(keyText(key), QString(), kTipFailure);
  showBoth();
}

void LoginKeyUI::firstLogin(const UISSL_LOGIN_RET_S& answer, const QString& tip, bool afterLogin) {
  UIContext::getInstance()->setModifyPwdEnable(true);
  log(kDebug, QStringLiteral("[Enable modify pwd is ") + QString::number(answer.uiPwdModify) + QLatin1Char(']'));
  if (answer.uiPwdModify == 0) {
    // The change is not offered: say why, and leave the user a way back instead of only the tray.
    Util_WarningBox(tip, QString(), kTipFailure);
    LoginKeyUI_SSL_Logout();
    reShow(true);
    return;
  }
  if (!LoginKeyUI_HostCheck_CacheClear(static_cast<int>(answer.uiHostCheck), static_cast<int>(answer.uiCacheClear))) {
    return;
  }
  if (afterLogin) log(kDebug, QStringLiteral("[Enable modify pwd tip is") + tip + QLatin1Char(']'));
  BubblingWidget::showTip(tip);
  {
    auto change = std::make_unique<ChangePwd>(this);
    change->initialize();
    change->exec();
  }
  showMainWindow(parentWidget());
  LoginKeyUI_SSL_Logout();
  clearPasswordBoxes();
  accept();
}

void LoginKeyUI::askDynamicCode(uint32_t loginKind) {
  int verdict = 0;
  {
    auto dialog = std::make_unique<DynamicTokenTodeDialog>(this);
    dialog->initialize();
    connect(dialog.get(), &DynamicTokenTodeDialog::signal_SendCodeStr, this, &LoginKeyUI::GetCodeStrSlot);
    verdict = dialog->exec();
  }
  if (verdict != 1) {
    emit signal_setLoginSuccess(false);
    ui->le_password->clear();
    Util_WarningBox(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_DYNAMIC_CODE_EMPTY"), QString(), kTipFailure);
    showBoth();
    return;
  }
  SecretRecord<UIDYNAMIC_CODE_S> code;
  std::memcpy(code->szCode, &loginKind, sizeof loginKind);
  loginKeySetSecret(code->szCode + kCodeOffset, sizeof code->szCode - kCodeOffset, kCodeBytes, d->dynamicCode);
  wipeText(d->dynamicCode);
  char key[kKeySize] = {};
  uint32_t result = 0;
  UISSL_LOGIN_RET_S answer = {};
  if (Process_SslSendDynamicCode(&code.get(), key, &result, &answer) != 0) {
    Util_WarningBox(overtimeText(), QString(), kTipFailure);
    reShow(false);
    return;
  }
  log(kInfo, QStringLiteral("[Ssl login result is ") + QString::number(result) + QLatin1Char(']'));
  reactToCodeResult(result, key, answer);
}

void LoginKeyUI::askUntrustedCertificate() {
  int verdict = 0;
  {
    auto dialog = std::make_unique<certificateDialog>(this);
    dialog->setLanguageText();
    dialog->SetContext(&d->currentGateway);
    connect(dialog.get(), &certificateDialog::signal_OpenHelp, this, &LoginKeyUI::LoginKeyUI_OpenHelp_slot);
    // A language chosen in the options dialog opened from there reaches this dialog and the
    // main window at once.
    connect(dialog.get(), &certificateDialog::signal_languageChange, this, &LoginKeyUI::setLanguageText);
    QObject* main = parent();
    if (main != nullptr && main->metaObject()->indexOfSlot("MainUI_Language_Changed()") >= 0) {
      connect(dialog.get(), SIGNAL(signal_languageChange()), main, SLOT(MainUI_Language_Changed()));
    }
    verdict = dialog->exec();
  }
  if (verdict == QDialog::Accepted) {
    d->certificateAccepted = true;
    LoginKeyUI_SSL_Login();
    return;
  }
  if (verdict == QDialog::Rejected) reShow(false);
}

bool LoginKeyUI::LoginKeyUI_HostCheck_CacheClear(int hostCheck, int cacheClear) {
  log(kInfo, QStringLiteral("[LoginKey ui to host check and cache clear]"));
  log(kDebug, QStringLiteral("[Host check is ") + QString::number(hostCheck) + QStringLiteral(",cache clear is ") +
                  QString::number(cacheClear) + QLatin1Char(']'));
  if (hostCheck == 0 || (hostCheck == 1 && LoginKeyUI_Host_Check() == 1)) {
    if (cacheClear != 0) {
      if (LoginKeyUI_Cache_Clear(1) == 0) {
        log(kWarn, QStringLiteral("[LoginKey ui cache clear failed!]"));
      } else {
        log(kInfo, QStringLiteral("[LoginKey ui cache clear succed!]"));
      }
    }
    return true;
  }
  log(kInfo, QStringLiteral("[LoginKey ui  host check failed!]"));
  LoginKeyUI_SSL_Logout();
  reShow(true);
  return false;
}

int LoginKeyUI::LoginKeyUI_Host_Check() {
  char key[kKeySize] = {};
  uint32_t done = 0;
  if (Process_SslHostCheck(key, &done) != 0) {
    Util_WarningBox(overtimeText(), QString(), kTipFailure);
    return 0;
  }
  if (done == 1) {
    log(kInfo, QStringLiteral("[host check succed]"));
    return 1;
  }
  Util_WarningBox(keyText(key), QString(), kTipFailure);
  return 0;
}

int LoginKeyUI::LoginKeyUI_Cache_Clear(int) {
  log(kInfo, QStringLiteral("into loginKeyUI cache clear"));
  char key[kKeySize] = {};
  uint32_t done = 0;
  if (Process_SslCacheClear(1, key, &done) == 0 && done == 1) {
    log(kInfo, QStringLiteral("[cache clear succed]"));
    return 1;
  }
  log(kInfo, QStringLiteral("[cache clear faild]"));
  return 0;
}

void LoginKeyUI::LoginKeyUI_Cnem_Start(const UISSL_LOGIN_RET_S& answer) {
  const uint32_t mode = profile->TunnelMode;
  log(kInfo, QStringLiteral("[To cnem][tunnel mode is ") + QString::number(mode) + QLatin1Char(']'));
  char key[kKeySize] = {};
  uint32_t done = 0;
  if (Process_SslCnemStart(mode, key, &done) != 0) {
    Util_ErrorBox(overtimeText(), kTag, kTipZero);
    return;
  }
  if (done != 1) {
    reShow(true);
    Util_WarningBox(keyText(key), kTag, kTipZero);
    LoginKeyUI_SSL_Logout();
    return;
  }
  emit signal_setLoginSuccess(true);
  log(kInfo, QStringLiteral("[Cnem succed!]"));
  const auto notice = static_cast<int16_t>(answer.usPwdExpireNotice);
  const auto days = static_cast<int16_t>(answer.usPwdExpireTime);
  log(kDebug, QStringLiteral("[Enable modify pwd is ") + QString::number(answer.uiPwdModify) + QLatin1Char(']'));
  log(kDebug, QStringLiteral("[Alarm notice is ") + QString::number(notice) + QLatin1Char(']'));
  if (answer.uiPwdModify != 0 && notice != 0) {
    log(kDebug, QStringLiteral("[Alarm time is ") + QString::number(days) + QLatin1Char(']'));
    if (days > 0) {
      QString tip = loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_MATURITY");
      tip.replace(QLatin1Char('0'), QString::number(days));
      BubblingWidget::showTip(tip);
    }
  }
  emit signal_LoginkeyUIDelete();
  clearPasswordBoxes();
  accept();
}

void LoginKeyUI::LoginKeyUI_SSL_Logout() {
  char key[kKeySize] = {};
  uint32_t done = 0;
  if (Process_SslLogout(key, &done) != 0) {
    Util_WarningBox(overtimeText(), kTag, kTipFailure);
    return;
  }
  if (done != 1) Util_WarningBox(keyText(key), kTag, kTipFailure);
}

void LoginKeyUI::GetCodeStrSlot(QString codestr) {
  d->dynamicCode = codestr;
  log(kDebug, QStringLiteral("[LoginKey ui received the dynamic code]"));
}
