#include "login_key_ipsec_ui.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstring>
#include <memory>

#include "certificate_names.h"
#include "image_file.h"
#include "input_validators.h"
#include "language_setting.h"
#include "login_key_ipsec_ui_private.h"
#include "message_box.h"
#include "record_text.h"
#include "secret_record.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_config_request.h"
#include "ui_context.h"
#include "ui_loginkeyipsecui.h"
#include "ui_ssl_auth.h"
#include "util_log.h"

namespace {

constexpr int kModule = 0;
constexpr int kDebug = 0;
constexpr int kInfo = 1;
constexpr int kError = 3;
constexpr quint32 kTipFailure = 0xFFFFFFFFu;
constexpr int kAddressChars = 127;
constexpr int kUserNameBytes = 255;
constexpr int kPasswordBytes = 127;
constexpr size_t kLastAddressBytes = 143;
constexpr uint32_t kIpsecOn = 1;
constexpr uint32_t kCertificateMethod = 3;
const QString kPlaceholder = QStringLiteral("******");

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

// Puts a secret's UTF-8 form into its field; the temporary is wiped at once.
void setSecretField(char* field, size_t fieldSize, const QString& value) {
  QByteArray utf8 = value.toUtf8();
  recordSetText(field, fieldSize, fieldSize - 1, utf8);
  Util_SecureWipe(utf8);
}

}  // namespace

namespace login_key_ipsec {

QString currentFileName() { return Util_GetIniFileName(UIContext::getInstance()->getConnectName()); }

QString gatewayAddress(const UIIPSEC_PROFILE_S& profile) {
  const QByteArray lns = recordText(profile.LnsServer);
  if (profile.IpsecEnable == 0 || profile.UseLnsAddress == 1) return QString::fromUtf8(lns);
  return QString::fromUtf8(recordText(profile.IpsecServer));
}

}  // namespace login_key_ipsec

using login_key_ipsec::currentFileName;
using login_key_ipsec::gatewayAddress;

LoginKeyIPSECUI::LoginKeyIPSECUI(QWidget* parent)
    : basewidget(parent), ui(new Ui::LoginKeyIPSECUI), d(new LoginKeyIPSECUIPrivate), profile(new UIIPSEC_PROFILE_S{}) {
  ui->setupUi(this);
  setWindowModality(Qt::WindowModal);
  // A password may not grow past what its request field takes, however it was typed.
  connect(ui->le_password, &QLineEdit::textEdited, this, [this] { Util_KeepUtf8Length(ui->le_password, kPasswordBytes); });
}

LoginKeyIPSECUI::~LoginKeyIPSECUI() {
  // The dialog is finished for good: no typed password outlives it.
  ui->le_password->clear();
  // The profile carries the pre-shared key and the tunnel password.
  Util_SecureWipe(profile, sizeof *profile);
  delete profile;
  delete ui;
  delete d;
}

void LoginKeyIPSECUI::initUI() {
  basewidget::initUI();
  setFixedSize(width(), height());
  ui->l_certificate->hide();
  ui->cb_CertList->hide();
  ui->tb_refreshCertificate->hide();
  if (!LoginKeyIPSECUI_Buffer_Init()) {
    Util_WriteLog(kModule, kError, QStringLiteral("[Init IPSEC buf faild!]"));
    return;
  }
  if (profile->IkeAuthMethod == kCertificateMethod && profile->IpsecEnable == kIpsecOn) {
    ui->l_certificate->show();
    ui->cb_CertList->show();
    ui->tb_refreshCertificate->show();
    d->certificateMode = true;
    LoginKeyIPSECUI_Certificate_Init(ui->cb_CertList);
  }
  LoginKeyIPSECUI_UserPwd_Init();
  Util_WriteLog(kModule, kDebug,
                QStringLiteral("[Init IPSEC of ui serverAddress][serverAddress is ") +
                    QString::fromUtf8(recordText(profile->LnsServer)) + QLatin1Char(']'));
  ui->le_serverAddress->setText(gatewayAddress(*profile));
  connect(ui->pb_login, SIGNAL(clicked()), this, SLOT(LoginKeyIPSECUI_Login()));
  if (parent() != nullptr) {
    connect(parent(), SIGNAL(signal_Main_DisAutoLogin(bool)), this, SLOT(LoginKeyIPSECUI_Change_AutoLogin_slot(bool)));
  }
}

void LoginKeyIPSECUI::initValidator() {
  ui->le_password->setEchoMode(QLineEdit::Password);
  ui->le_serverAddress->setMaxLength(kAddressChars);
  ui->le_username->setMaxLength(kUserNameBytes);
  ui->le_password->setMaxLength(kPasswordBytes);
  Util_SetNoChineseValidator(ui->le_password);
  ui->le_password->setContextMenuPolicy(Qt::NoContextMenu);
  ui->le_password->installEventFilter(this);
}

void LoginKeyIPSECUI::setLanguageText() {
  ui->l_certificate->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_LABEL_CERTIFICATE"));
  ui->l_serverAddress->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_LABEL_SERVERADDRESS"));
  ui->gb_login->setTitle(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_GROUPBOX_LOGIN"));
  ui->l_username->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_LABEL_USERNAME"));
  ui->l_password->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_LABEL_PASSWORD"));
  ui->cb_autoLogin->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_LABEL_AUTOLOGIN"));
  ui->cb_savePass->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CHECKBOX_SAVEPASS"));
  ui->pb_login->setText(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_PUSHBUTTON_LOGIN"));
  setWindowTitle(text("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_TITLE"));
}

void LoginKeyIPSECUI::setToolTips() {
  const QString tip = text("/UI_LOGINKEYIPSEC/UI_LOGINKEY_USERNAME_TOOLTIP");
  ui->le_username->setToolTip(tip);
  ui->le_password->setToolTip(tip);
}

void LoginKeyIPSECUI::setUIStyle() { Util_SetCustomBackground(ui->sw_label); }

bool LoginKeyIPSECUI::LoginKeyIPSECUI_Buffer_Init() {
  const QString fileName = currentFileName();
  Util_WriteLog(kModule, kInfo, QStringLiteral("[IPSEC init buffer ][link name is ") + fileName + QLatin1Char(']'));
  const QByteArray utf8Name = fileName.toUtf8();
  char key[256] = {};
  uint32_t done = 0;
  if (Cfm_ProfileRead(utf8Name.constData(), LINK_TYPE_IPSEC, profile, key, &done) != 0) {
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QString(), kTipFailure);
    return false;
  }
  if (done != 1) {
    Util_WarningBox(LanguageSetting::getInstance()->getText(QString::fromLatin1(recordText(key))), QString(),
                    kTipFailure);
    return false;
  }
  return true;
}

void LoginKeyIPSECUI::LoginKeyIPSECUI_UserPwd_Init() {
  const UISESSION_S* session = SystemProfile::getInstance()->getSession(currentFileName());
  if (session == nullptr) {
    Util_WarningBox(text("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"), QString(), kTipFailure);
    return;
  }
  if (session->RemPwd == 1) {
    ui->cb_savePass->setChecked(true);
    // The stored password never reaches the dialog: its placeholder stands in for it.
    ui->le_password->setText(recordText(session->Password).isEmpty() ? QString() : kPlaceholder);
    ui->le_username->setText(QString::fromUtf8(recordText(session->UserName)));
  }
  if (session->AutoLogin == 1) ui->cb_autoLogin->setChecked(true);
  ui->le_serverAddress->setText(gatewayAddress(*profile));
}

void LoginKeyIPSECUI::LoginKeyIPSECUI_Certificate_Init(QComboBox* list) {
  for (const CertificateName& name : readCertificateNames()) {
    d->certificateNames << name.fullName;
    list->addItem(name.shortName);
  }
}

void LoginKeyIPSECUI::on_tb_refreshCertificate_clicked() {
  ui->cb_CertList->clear();
  d->certificateNames.clear();
  LoginKeyIPSECUI_Certificate_Init(ui->cb_CertList);
  ui->cb_CertList->showPopup();
}

void LoginKeyIPSECUI::LoginKeyIPSECUI_Remember_UserPwd(UISESSION_S& session) {
  if (ui->cb_savePass->isChecked() || ui->cb_autoLogin->isChecked()) {
    Util_WriteLog(kModule, kInfo, QStringLiteral("[IPSEC to remember user and pswd]"));
    setSecretField(session.UserName, sizeof session.UserName, ui->le_username->text());
    setSecretField(session.Password, sizeof session.Password, ui->le_password->text());
  } else {
    Util_WriteLog(kModule, kInfo, QStringLiteral("[IPSEC to clear user and pswd]"));
    std::memset(session.UserName, 0, sizeof session.UserName);
    Util_SecureWipe(session.Password, sizeof session.Password);
  }
  ui->le_serverAddress->setText(gatewayAddress(*profile));
  recordSetText(session.LastLoginAddr, sizeof session.LastLoginAddr, kLastAddressBytes,
                ui->le_serverAddress->text().toUtf8());
  Util_WriteLog(kModule, kInfo,
                QStringLiteral("[IPSEC to remember server address][") +
                    QString::fromUtf8(recordText(session.LastLoginAddr)) + QLatin1Char(']'));
  session.AutoLogin = ui->cb_autoLogin->isChecked() ? 1 : 0;
  session.RemPwd = ui->cb_savePass->isChecked() ? 1 : 0;
  SystemProfile::getInstance()->setSession(session, currentFileName());
  SystemProfile::writeSession(session, true);
  SystemProfile::getInstance()->init();
}

void LoginKeyIPSECUI::on_cb_autoLogin_stateChanged(int state) {
  if (state == Qt::Checked) ui->cb_savePass->setChecked(true);
}

void LoginKeyIPSECUI::on_cb_savePass_stateChanged(int state) {
  if (state == Qt::Unchecked) ui->cb_autoLogin->setChecked(false);
}

void LoginKeyIPSECUI::on_le_password_textEdited(QString) { d->passwordEdited = true; }

void LoginKeyIPSECUI::on_le_username_textChanged(QString value) {
  if (Util_CheckUtf8Length(value, kUserNameBytes)) {
    d->lastUserName = value;
  } else {
    ui->le_username->setText(d->lastUserName);
  }
}

void LoginKeyIPSECUI::LoginKeyIPSECUI_Change_AutoLogin_slot(bool flag) { ui->cb_autoLogin->setChecked(flag); }

bool LoginKeyIPSECUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->le_password) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) return true;
      // However the focus came, the first edit of the untouched placeholder starts from an
      // empty box, so the placeholder never becomes part of a typed password.
      const bool edits = !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
      if (edits && !d->passwordEdited && !d->passwordTouched && ui->le_password->text() == kPlaceholder) {
        ui->le_password->clear();
        d->passwordTouched = true;
      }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress && !d->passwordTouched) {
      if (!ui->le_password->text().isEmpty()) ui->le_password->clear();
      d->passwordTouched = true;
    }
  }
  return basewidget::eventFilter(watched, event);
}
