#include "login_key_ui.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include <cstring>
#include <memory>

#include "certificate_names.h"
#include "combo_style.h"
#include "host_system.h"
#include "image_file.h"
#include "input_validators.h"
#include "language_setting.h"
#include "login_key_ui_private.h"
#include "message_box.h"
#include "record_text.h"
#include "secret_record.h"
#include "shared_constants.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_config_request.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "ui_loginkeyui.h"
#include "ui_ssl_auth.h"
#include "util_log.h"

namespace {

constexpr int kModule = 0;
constexpr int kDebug = 0;
constexpr int kInfo = 1;
constexpr quint32 kTipFailure = 0xFFFFFFFFu;
constexpr int kUserNameBytes = 255;
constexpr int kPasswordBytes = 127;
constexpr int kAddressBytes = 143;
constexpr uint32_t kSiteListAnswered = 0x10002;
const QString kPlaceholder = QStringLiteral("******");
const QString kTag = QStringLiteral("LoginKeyUI");

QString gatewayText(const QByteArray& address, uint32_t port) {
  return QString::fromUtf8(address) + QLatin1Char(':') + QString::number(port);
}

// The texts the service sends are read within their fields, terminated or not.
QString gatewayText(const UIGATEWAY_ENTRY_S& entry) { return gatewayText(recordText(entry.Address), entry.Port); }

// A selected gateway without an address is no gateway.
const UIGATEWAY_ENTRY_S* selectedGateway() {
  const UIGATEWAY_ENTRY_S* best = UIContext::getInstance()->getFirstConnectConf();
  return recordText(best->Address).isEmpty() ? nullptr : best;
}

struct WindowSize {
  int language;
  QSize window;
  QSize banner;  // empty: as the form sets it
};
const WindowSize kWindowSizes[] = {
    {1034, {480, 332}, {480, 108}}, {1049, {480, 332}, {480, 108}}, {1040, {410, 314}, {}},
    {1031, {430, 320}, {}},         {1036, {500, 336}, {500, 113}}, {2070, {550, 348}, {550, 125}},
};

}  // namespace

QString loginKeyText(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

QString loginKeyFileName() { return Util_GetIniFileName(UIContext::getInstance()->getConnectName()); }

uint32_t loginKeySetSecret(char* field, size_t fieldSize, size_t limit, const QString& value) {
  QByteArray utf8 = value.toUtf8();
  const uint32_t result = recordSetText(field, fieldSize, limit, utf8);
  Util_SecureWipe(utf8);
  return result;
}

LoginKeyUI::LoginKeyUI(QWidget* parent)
    : basewidget(parent), ui(new Ui::LoginKeyUI), d(new LoginKeyUIPrivate), profile(new UISSL_PROFILE_S{}) {
  ui->setupUi(this);
  setWindowModality(Qt::WindowModal);
  // A password may not grow past what its request field takes, however it was typed.
  for (QLineEdit* edit : {ui->le_password, ui->le_cerPassword}) {
    connect(edit, &QLineEdit::textEdited, this, [edit] { Util_KeepUtf8Length(edit, kPasswordBytes); });
  }
}

LoginKeyUI::~LoginKeyUI() {
  clearPasswordBoxes();
  // The combo box does not own its view in every start mode: take it back first.
  delete d->gatewayList;
  Util_SecureWipe(profile, sizeof *profile);
  delete profile;
  delete ui;
  delete d;
}

void LoginKeyUI::initUI() {
  basewidget::initUI();
  if (UIContext::getInstance()->getStartMode() == 1) {
    if (parent() != nullptr) connect(parent(), SIGNAL(signal_DoLogin()), this, SLOT(LoginKeyUI_Plugin_Login()));
    return;
  }
  if (parent() != nullptr) {
    connect(parent(), SIGNAL(signal_Main_DisAutoLogin(bool)), this, SLOT(LoginKeyUI_Change_AutoLogin_slot(bool)));
  }
  // The model before the view: the view then shows the list's own model.
  ui->cb_ipAddress->setModel(d->gatewayList->model());
  ui->cb_ipAddress->setView(d->gatewayList);
  ui->cb_ipAddress->installEventFilter(this);
  ui->cb_ipAddress->setStyleSheet(Util_ComboStyleSheet("rgb(232, 94, 53)"));

  if (!LoginKeyUI_Buffer_Init()) return;
  LoginKeyUI_IPList_Init();
  LoginKeyUI_UserPwd_Init();
  LoginKeyUI_LoginPage_Init(UIContext::getInstance()->getAuthKind());
  connect(ui->pb_login_SSL, &QPushButton::clicked, this, &LoginKeyUI::LoginKeyUI_Login_click);
  connect(ui->tb_refreshCertificate, &QToolButton::clicked, this, &LoginKeyUI::LoginKeyUI_Certificate_Refresh);
}

void LoginKeyUI::initValidator() {
  ui->le_password->setEchoMode(QLineEdit::Password);
  if (UIContext::getInstance()->getStartMode() == 0) ui->le_username->setMaxLength(kUserNameBytes);
  for (QLineEdit* edit : {ui->le_password, ui->le_cerPassword}) {
    edit->setMaxLength(kPasswordBytes);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    Util_SetNoChineseValidator(edit);
    edit->installEventFilter(this);
  }
}

void LoginKeyUI::setLanguageText() {
  const int language = LanguageSetting::getInstance()->getLanguageId();
  QSize window(400, 314);
  QSize banner;
  for (const WindowSize& entry : kWindowSizes) {
    if (entry.language != language) continue;
    window = entry.window;
    banner = entry.banner;
  }
  setMinimumSize(window);
  setMaximumSize(window);
  resize(window);
  if (banner.isValid()) ui->sw_label->resize(banner);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  ui->groupBox->setTitle(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_GROUPBOX_LOGIN"));
  ui->l_serverAddress->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_SERVERADDRESS"));
  ui->cb_Best->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_CHECKBOX_BEST"));
  ui->l_username->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_USERNAME"));
  ui->l_password->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_PASSWORD"));
  ui->cb_savePass->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_CHECKBOX_SAVEPASS"));
  ui->cb_autoLogin->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_CHECKBOX_AUTOLOGIN"));
  ui->l_certificate->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_CERTIFICATE"));
  ui->l_cerPassword->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_CERPASSWORD"));
  ui->l_certificateAnony->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_LABEL_CERTIFICATEANONY"));
  ui->pb_login_SSL->setText(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_PUSHBUTTON_LOGIN"));
  setWindowTitle(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_TITLE"));
}

void LoginKeyUI::setToolTips() {
  ui->le_username->setToolTip(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_USERNAME_TOOLTIP"));
  ui->le_password->setToolTip(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_PASSWORD_TOOLTIP"));
  ui->le_cerPassword->setToolTip(loginKeyText("/UI_LOGINKEY/UI_LOGINKEY_CERTPASSWORDTOOLTIP"));
}

void LoginKeyUI::setUIStyle() { Util_SetCustomBackground(ui->sw_label); }

bool LoginKeyUI::LoginKeyUI_Buffer_Init() {
  const QByteArray fileName = loginKeyFileName().toUtf8();
  char key[256] = {};
  uint32_t done = 0;
  if (Cfm_ProfileRead(fileName.constData(), LINK_TYPE_SSL, profile, key, &done) != 0) {
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, kTag, kTipFailure);
    return false;
  }
  if (done != 1) {
    Util_WarningBox(LanguageSetting::getInstance()->getText(QString::fromLatin1(recordText(key))), kTag, kTipFailure);
    return false;
  }
  return true;
}

void LoginKeyUI::LoginKeyUI_UserPwd_Init() {
  const UISESSION_S* session = SystemProfile::getInstance()->getSession(loginKeyFileName());
  if (session == nullptr) {
    Util_WarningBox(loginKeyText("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"), kTag, kTipFailure);
    return;
  }
  if (session->RemPwd == 1) {
    Util_WriteLog(kModule, kInfo, QStringLiteral("[Loginkey ui init user and pwd]"));
    ui->cb_savePass->setChecked(true);
    // The stored password never reaches the dialog: its placeholder stands in for it.
    ui->le_password->setText(recordText(session->Password).isEmpty() ? QString() : kPlaceholder);
    ui->le_username->setText(QString::fromUtf8(recordText(session->UserName)));
  }
  if (session->AutoLogin == 1) ui->cb_autoLogin->setChecked(true);
  if (profile->AutoBest == 0 && profile->DefaultIndex >= 0 &&
      profile->DefaultIndex < static_cast<int32_t>(UIGATEWAY_ENTRY_COUNT)) {
    ui->cb_ipAddress->setItemText(0, gatewayText(profile->Gateways[profile->DefaultIndex]));
  }
}

void LoginKeyUI::on_cb_autoLogin_stateChanged(int state) {
  if (state == Qt::Checked) ui->cb_savePass->setChecked(true);
}

void LoginKeyUI::on_cb_savePass_stateChanged(int state) {
  if (state == Qt::Unchecked) ui->cb_autoLogin->setChecked(false);
}

void LoginKeyUI::LoginKeyUI_Change_AutoLogin_slot(bool flag) { ui->cb_autoLogin->setChecked(flag); }

void LoginKeyUI::on_le_username_textChanged(QString value) {
  if (UIContext::getInstance()->getStartMode() != 0) return;
  if (Util_CheckUtf8Length(value, kUserNameBytes)) {
    d->lastUserName = value;
  } else {
    ui->le_username->setText(d->lastUserName);
  }
}

void LoginKeyUI::on_le_password_textEdited(QString) { d->passwordEdited = true; }

bool LoginKeyUI::isPasswordBox(const QObject* object) const {
  return object == ui->le_password || object == ui->le_cerPassword;
}

bool LoginKeyUI::eventFilter(QObject* watched, QEvent* event) {
  if (isPasswordBox(watched)) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) return true;
      // However the focus came, the first edit of the untouched placeholder starts from an
      // empty box, so the placeholder never becomes part of a typed password.
      const bool edits = !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
      if (watched == ui->le_password && edits && !d->passwordEdited && !d->passwordTouched &&
          ui->le_password->text() == kPlaceholder) {
        ui->le_password->clear();
        d->passwordTouched = true;
      }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched == ui->le_password && !d->passwordTouched) {
      if (!ui->le_password->text().isEmpty()) ui->le_password->clear();
      d->passwordTouched = true;
    }
  } else if (watched == ui->cb_ipAddress && event->type() == QEvent::MouseButtonPress && !ui->cb_Best->isChecked()) {
    LoginKeyUI_Refresh_IPList();
  }
  return basewidget::eventFilter(watched, event);
}

void LoginKeyUI::LoginKeyUI_Remember_UserPwd(UISESSION_S& session) {
  if (ui->cb_savePass->isChecked() || ui->cb_autoLogin->isChecked()) {
    loginKeySetSecret(session.UserName, sizeof session.UserName, sizeof session.UserName - 1, ui->le_username->text());
    loginKeySetSecret(session.Password, sizeof session.Password, kPasswordBytes, ui->le_password->text());
  } else {
    std::memset(session.UserName, 0, sizeof session.UserName);
    Util_SecureWipe(session.Password, sizeof session.Password);
  }
  const QString address = ui->cb_ipAddress->currentText();
  recordSetText(session.LastLoginAddr, sizeof session.LastLoginAddr, kAddressBytes, address.toUtf8());
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Loginkey ui remmeber the ip is") + address + QLatin1Char(']'));
  session.RemPwd = ui->cb_savePass->isChecked() ? 1 : 0;
  session.AutoLogin = ui->cb_autoLogin->isChecked() ? 1 : 0;
  SystemProfile::getInstance()->setSession(session, loginKeyFileName());
  SystemProfile::writeSession(session, true);
  SystemProfile::getInstance()->init();
}

void LoginKeyUI::LoginKeyUI_OpenHelp_slot() { emit signal_MainUI_OpenHelp(); }

void LoginKeyUI::clearPasswordBoxes() {
  ui->le_password->clear();
  ui->le_cerPassword->clear();
}

void LoginKeyUI::closeEvent(QCloseEvent* closeCvent) {
  clearPasswordBoxes();
  emit signal_ShowMainui();
  emit signal_LoginkeyUIDelete();
  QWidget::closeEvent(closeCvent);
}

// ---- The gateway list ----

void LoginKeyUI::LoginKeyUI_Item_Add(QString rowText, int delay) {
  auto* row = new MComboboxItem(rowText, MComboboxItem::ROW_GATEWAY, delay);
  connect(row, SIGNAL(signal_showItem(QString, LINK_TYPE)), this, SLOT(LoginKeyUI_IPName_Show(QString, LINK_TYPE)));
  auto* item = new QListWidgetItem(d->gatewayList, 0);
  d->gatewayList->setItemWidget(item, row);
}

void LoginKeyUI::LoginKeyUI_IPName_Show(QString rowText, LINK_TYPE) {
  ui->cb_ipAddress->setItemText(0, rowText);
  ui->cb_ipAddress->hidePopup();
  d->currentGateway = rowText.section(QLatin1Char('\t'), 0, 0);
}

void LoginKeyUI::LoginKeyUI_IPList_Init() {
  Util_WriteLog(kModule, kInfo, QStringLiteral("[Into loginKey ui iP list init]"));
  if (profile->AutoBest == 1) ui->cb_Best->setChecked(true);
  QByteArray address;
  QString port;
  uint32_t delay = 70;
  if (profile->AutoBest == 0) {
    const int32_t index = profile->DefaultIndex;
    if (index >= 0 && index < static_cast<int32_t>(UIGATEWAY_ENTRY_COUNT)) {
      const UIGATEWAY_ENTRY_S& entry = profile->Gateways[index];
      address = recordText(entry.Address);
      port = QString::number(entry.Port);
      delay = entry.Delay;
    } else if (!recordText(profile->GatewayAddress).isEmpty()) {
      address = recordText(profile->GatewayAddress);
      port = QString::number(profile->Port);
      delay = profile->Delay;
    } else if (profile->BestNum >= 1) {
      address = recordText(profile->Gateways[0].Address);
      port = QString::number(profile->Gateways[0].Port);
      delay = profile->Gateways[0].Delay;
    }
    Util_WriteLog(kModule, kDebug,
                  QStringLiteral("[Default gateway index][index is ") + QString::number(index) + QLatin1Char(']'));
  } else {
    Util_WriteLog(kModule, kDebug, QStringLiteral("[Has no best gateway enable]"));
    if (const UIGATEWAY_ENTRY_S* best = selectedGateway()) {
      address = recordText(best->Address);
      port = QString::number(best->Port);
      delay = best->Delay;
    }
  }
  const QString rowText = QString::fromUtf8(address) + QLatin1Char(':') + port;
  LoginKeyUI_IPName_Show(rowText, LINK_TYPE_SSL);
  LoginKeyUI_Item_Add(rowText, static_cast<int>(delay));
  ui->cb_ipAddress->setItemText(0, rowText);
  ui->cb_ipAddress->setCurrentText(rowText);
  d->gatewayTexts << rowText;
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Ip is ") + QString::fromUtf8(address) + QLatin1Char(']'));
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Port is ") + port + QLatin1Char(']'));
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Delay is ") + QString::number(delay) + QLatin1Char(']'));
  Util_WriteLog(kModule, kInfo, QStringLiteral("[Out loginKey ui iP list init]"));
}

void LoginKeyUI::on_cb_Best_stateChanged(int state) {
  ui->cb_ipAddress->setEnabled(state == Qt::Unchecked);
  if (state == Qt::Unchecked) return;
  if (const UIGATEWAY_ENTRY_S* best = selectedGateway()) LoginKeyUI_IPName_Show(gatewayText(*best), LINK_TYPE_SSL);
}

void LoginKeyUI::LoginKeyUI_Refresh_IPList() {
  UIGATEWAY_ENTRY_S entries[UIGATEWAY_ENTRY_COUNT] = {};
  char key[256] = {};
  uint32_t code = 0;
  // The service client copies whatever body came back; only a success carries the list.
  if (Process_GetAllSiteInfo(key, &code, entries) != 0 || code != kSiteListAnswered) {
    std::memset(entries, 0, sizeof entries);
  }
  Util_WriteLog(kModule, kDebug,
                QStringLiteral("[LoginKeyUI refresh ip list result print start=========================]"));
  for (const UIGATEWAY_ENTRY_S& entry : entries) {
    if (recordText(entry.Address).isEmpty()) continue;
    const QString rowText = gatewayText(entry);
    const int delay = entry.Flag == 1 ? static_cast<int>(entry.Delay) : -1;
    const int index = LoginKeyUI_GetCurrentIpIndex(rowText);
    Util_WriteLog(kModule, kDebug, QStringLiteral("[Index is ") + QString::number(index) + QLatin1Char(']'));
    if (index == -1) {
      LoginKeyUI_Item_Add(rowText, delay);
      d->gatewayTexts << rowText;
      Util_WriteLog(kModule, kDebug, QStringLiteral("[New ip is ") + rowText + QLatin1Char(']'));
      Util_WriteLog(kModule, kDebug, QStringLiteral("[New delay is ") + QString::number(delay) + QLatin1Char(']'));
      continue;
    }
    auto* row = qobject_cast<MComboboxItem*>(d->gatewayList->itemWidget(d->gatewayList->item(index)));
    if (row == nullptr) continue;
    row->setDelay(delay);
    Util_WriteLog(kModule, kDebug, QStringLiteral("[Old ip is ") + row->text() + QLatin1Char(']'));
    Util_WriteLog(kModule, kDebug, QStringLiteral("[Set delay is ") + QString::number(delay) + QLatin1Char(']'));
  }
  Util_WriteLog(kModule, kDebug,
                QStringLiteral("[loginKey ui refresh ip list result print end=========================]"));
}

int LoginKeyUI::LoginKeyUI_GetCurrentIpIndex(QString ipStr) { return d->gatewayTexts.indexOf(ipStr); }

void LoginKeyUI::LoginKeyUI_AutoBest_IPList(QStringList strList) {
  for (const QString& entry : strList) {
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    LoginKeyUI_Item_Add(entry.left(colon), colon < 0 ? 0 : entry.mid(colon + 1).toInt());
  }
}

// ---- The login page and the certificate lists ----

void LoginKeyUI::LoginKeyUI_LoginPage_Init(int kind) {
  if (kind == 0) {
    ui->stackedWidget->setCurrentIndex(0);
  } else if (kind == 1) {
    ui->stackedWidget->setCurrentIndex(2);
    LoginKeyUI_Certificate_Init(ui->cb_CertificateList_2);
  } else if (kind == 2) {
    ui->stackedWidget->setCurrentIndex(1);
    LoginKeyUI_Certificate_Init(ui->USBKeyList);
  }
}

void LoginKeyUI::LoginKeyUI_Certificate_Init(QComboBox* list) {
  uint32_t announced = 0;
  const QVector<CertificateName> names = readCertificateNames(&announced);
  Util_WriteLog(kModule, kDebug,
                QStringLiteral("[LoginKey ui get cert info the cert num is ") + QString::number(announced) +
                    QLatin1Char(']'));
  for (const CertificateName& name : names) {
    d->certificateNames << name.fullName;
    list->addItem(name.shortName);
  }
}

void LoginKeyUI::refillCertificates(QComboBox* list) {
  list->clear();
  d->certificateNames.clear();
  LoginKeyUI_Certificate_Init(list);
  list->showPopup();
}

void LoginKeyUI::on_tb_refreshCertificate_clicked() {
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Into refresh certificate 2]"));
  refillCertificates(ui->USBKeyList);
}

void LoginKeyUI::on_tb_refreshCertificate_2_clicked() {
  Util_WriteLog(kModule, kDebug, QStringLiteral("[Into refresh certificate]"));
  refillCertificates(ui->cb_CertificateList_2);
}

void LoginKeyUI::LoginKeyUI_Certificate_Refresh() {}

int LoginKeyUI::LoginKeyUI_GetCertIndex(int kind) {
  if (kind == 1) return ui->cb_CertificateList_2->currentIndex();
  if (kind == 2) return ui->USBKeyList->currentIndex();
  return -1;
}
