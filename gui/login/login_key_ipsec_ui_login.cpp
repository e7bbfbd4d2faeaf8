// The IPsec login: the input check, the session write, the request and the status messages
// the service sends while it builds the tunnel, until the tunnel is up or has failed.
#include <QComboBox>
#include <QLineEdit>
#include <QTextCodec>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>

#include "bubbling_widget.h"
#include "host_system.h"
#include "language_setting.h"
#include "login_key_ipsec_ui.h"
#include "login_key_ipsec_ui_private.h"
#include "login_key_ipsec_ui_testing.h"
#include "message_box.h"
#include "record_text.h"
#include "secret_record.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_ipsec.h"
#include "ui_loginkeyipsecui.h"
#include "util_log.h"

namespace {

constexpr int kModule = 0;
constexpr int kDebug = 0;
constexpr int kError = 3;
constexpr quint32 kTipFailure = 0xFFFFFFFFu;
constexpr size_t kGatewayBytes = 255;
constexpr size_t kUserBytes = 383;
constexpr size_t kPasswordBytes = 127;
constexpr size_t kCertificateBytes = 1023;
constexpr size_t kNameBytes = 132;
// The profile name's field runs into the padding: 133 bytes with room for its terminator.
constexpr size_t kNameField = kNameBytes + 1;
static_assert(offsetof(UIIPSEC_LOGIN_INFO_S, szConnName) + kNameField <= sizeof(UIIPSEC_LOGIN_INFO_S),
              "the profile name field lies within the request");

// A valid login passes eight statuses of at most 40 s each; a service that keeps sending
// progress must not hold the GUI thread for ever.
constexpr uint32_t kStatusDeadlineMs = 6 * 60 * 1000;
std::atomic<uint32_t> statusDeadlineMs{kStatusDeadlineMs};

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

// Puts a text's UTF-8 form into its field; the temporary is wiped at once.
void setSecretField(char* field, size_t fieldSize, size_t limit, const QString& value) {
  QByteArray utf8 = value.toUtf8();
  recordSetText(field, fieldSize, limit, utf8);
  Util_SecureWipe(utf8);
}

bool fitsUtf8(const QString& value, size_t limit) {
  QByteArray utf8 = value.toUtf8();
  const bool fits = static_cast<size_t>(utf8.size()) <= limit;
  Util_SecureWipe(utf8);
  return fits;
}

// Overwrites a text the caller alone holds before it goes.
void wipeText(QString& value) {
  value.fill(QChar(0));
  value.clear();
}

}  // namespace

void loginKeyIpsecTestingSetStatusDeadline(uint32_t milliseconds) {
  statusDeadlineMs = milliseconds != 0 ? milliseconds : kStatusDeadlineMs;
}

void LoginKeyIPSECUI::LoginKeyIPSECUI_Login() {
  emit signal_AutoFlag(ui->cb_autoLogin->isChecked());
  QWidget* mainWindow = parentWidget();
  const auto bothHidden = [this, mainWindow] {
    return mainWindow != nullptr && Util_IsMainWindowHidden(mainWindow) && isHidden();
  };
  const auto showBoth = [this, mainWindow] {
    mainWindow->show();
    show();
  };
  if (mainWindow != nullptr && !Util_IsMainWindowHidden(mainWindow) && !isHidden()) {
    Util_HideMainWindow(mainWindow);
    hide();
  }

  QString user = ui->le_username->text().trimmed();
  QString password = ui->le_password->text().trimmed();
  const QString certificate = ui->cb_CertList->currentText().trimmed();
  const char* emptyKey = nullptr;
  if (d->certificateMode) {
    if (user.isEmpty() || password.isEmpty() || certificate.isEmpty()) {
      emptyKey = "/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CERT_PWD_EMPTY";
    }
  } else if (user.isEmpty() || password.isEmpty()) {
    emptyKey = "/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_USERPWD_EMPTY";
  }
  // A field over its bound would go out empty: such a login is refused, not sent.
  const int certIndex = ui->cb_CertList->currentIndex();
  const bool certificateTooLong = certIndex >= 0 && certIndex < d->certificateNames.size() &&
                                  !fitsUtf8(d->certificateNames.at(certIndex), kCertificateBytes);
  const char* tooLongKey = nullptr;
  if (emptyKey == nullptr && d->passwordEdited && !fitsUtf8(password, kPasswordBytes)) {
    tooLongKey = "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR";
  } else if (emptyKey == nullptr && certificateTooLong) {
    tooLongKey = "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USER_CERT_ERROR";
  }
  if (emptyKey != nullptr || tooLongKey != nullptr) {
    wipeText(password);
    Util_ErrorBox(text(emptyKey != nullptr ? emptyKey : tooLongKey), QString(), kTipFailure);
    if (bothHidden()) showBoth();
    return;
  }

  const QString fileName = login_key_ipsec::currentFileName();
  SystemProfile::getInstance()->setLastAccessSession(fileName);
  Util_WriteLog(kModule, kDebug,
                QStringLiteral("[IPSEC to remeber last connect name][connect name is ") + fileName + QLatin1Char(']'));
  const QString gateway = ui->le_serverAddress->text().trimmed();
  const QByteArray utf8Name = fileName.toUtf8();

  SecretRecord<UISESSION_S> session;
  session->ConnectionType = static_cast<uint32_t>(UIContext::getInstance()->getLinkType());
  recordSetText(session->ProfileName, sizeof session->ProfileName, kNameBytes, utf8Name);

  auto request = std::make_unique<SecretRecord<UIIPSEC_LOGIN_INFO_S>>();
  UIIPSEC_LOGIN_INFO_S& info = request->get();
  recordSetText(info.szServerAddr, sizeof info.szServerAddr, kGatewayBytes, gateway.toUtf8());
  setSecretField(info.szUserName, sizeof info.szUserName, kUserBytes, user);
  setSecretField(info.szPassword, sizeof info.szPassword, kPasswordBytes, password);
  info.uiSavePassword = ui->cb_savePass->isChecked() ? 1 : 0;
  recordSetText(reinterpret_cast<char*>(&info) + offsetof(UIIPSEC_LOGIN_INFO_S, szConnName), kNameField, kNameBytes,
                utf8Name);

  for (int i = 0; i < d->certificateNames.size(); ++i) {
    if (i != certIndex) continue;
    const QString& name = d->certificateNames.at(i);
    recordSetText(info.szCertName, sizeof info.szCertName, kCertificateBytes, name.toUtf8());
    Util_WriteLog(kModule, kDebug, QStringLiteral("[IPSEC send the login cert name][cert name is ") + name +
                                       QLatin1Char(']'));
    break;
  }

  if (!d->passwordEdited) {
    Util_WriteLog(kModule, kDebug, QStringLiteral("[IPSEC pswd is not changed]"));
    Util_SecureWipe(info.szPassword, sizeof info.szPassword);
    ui->le_password->clear();
  } else {
    setSecretField(info.szPassword, sizeof info.szPassword, kPasswordBytes, password);
  }
  wipeText(password);
  wipeText(user);

  LoginKeyIPSECUI_Remember_UserPwd(session.get());

  const auto sentAt = std::chrono::steady_clock::now();
  const uint32_t sent = Process_IpsecLogin(&info);
  request.reset();
  if (sent != 0) {
    Util_WriteLog(kModule, kError, QStringLiteral("[IPSEC get login ret is failed!]"));
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QString(), kTipFailure);
    if (bothHidden()) {
      mainWindow->show();
      ui->le_password->clear();
      show();
    }
    return;
  }
  emit signal_setLoginSuccessIPSEC(true);

  // One deadline for the whole loop; each status waits no longer than the service client's
  // own time-out or what is left of it.
  const auto deadline = sentAt + std::chrono::milliseconds(statusDeadlineMs.load());
  uint32_t done = 0;
  for (;;) {
    uint32_t state = 0;
    char key[256] = {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool timeLeft = left.count() > 0;
    const uint32_t wait = timeLeft ? std::min<uint32_t>(Process_IpsecStatusWaitMs(), static_cast<uint32_t>(left.count()))
                                   : 0;
    if (!timeLeft || Process_IpsecLoginReceive(key, &state, &done, wait) != 0) {
      // The key as it is written, without its leading "/": the same entry.
      Util_WarningBox(text("UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CONNECT_TIMEOUT"), QString(), kTipFailure);
      emit signal_setMainShow(true);
      ui->le_password->clear();
      show();
      return;
    }
    const QString status = QString::fromLocal8Bit(recordText(key));
    Util_WriteLog(kModule, kDebug,
                  QStringLiteral("[IPSEC LogInRecv receive the MsgCode][MsgCode is ") + status + QLatin1Char(']'));
    if (state != 1) {
      Util_WarningBox(LanguageSetting::getInstance()->getText(status), QString(), kTipFailure);
      emit signal_setMainShow(true);
      ui->le_password->clear();
      show();
      return;
    }
    if (done == 1) {
      BubblingWidget::showTip(LanguageSetting::getInstance()->getText(status));
      return;
    }
  }
}
