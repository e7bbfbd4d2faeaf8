#include "proxysetting.h"

#include <QIntValidator>

#include <cstring>

#include "input_validators.h"
#include "language_setting.h"
#include "message_box.h"
#include "proxy_record.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_context.h"
#include "ui_local_services.h"
#include "ui_proxysetting.h"
#include "util_log.h"

namespace {

constexpr char PASSWORD_MASK[] = "******";
constexpr int FIELD_LIMIT = 127;     // address and password: char[128] less the terminator
constexpr int ACCOUNT_LIMIT = 255;  // char[256]

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

void mark(QWidget* widget, const char* key) { Util_SetErrorBorderStyle(widget, text(key)); }

}  // namespace

struct ProxySetting::ProxySettingPrivate {
  int systemProxyKind = -1;
  bool passwordEdited = false;
  QString lastAccount;
  bool maskShown = false;  // the edit holds the mask the program put there
};

ProxySetting::ProxySetting(QWidget* parent) : basewidget(parent), ui(new Ui::ProxySetting), d(new ProxySettingPrivate) {
  ui->setupUi(this);
  // While a connection is up the setting cannot be saved.
  ui->pb_Commit->setEnabled(UIContext::getInstance()->getOffline());
}

ProxySetting::~ProxySetting() {
  delete ui;
  delete d;
}

void ProxySetting::initUI() {
  basewidget::initUI();
  setFixedSize(size());
  ui->pb_Commit->setDefault(true);
  initProxyTypeList();
  d->passwordEdited = false;
  SystemProfile* profile = SystemProfile::getInstance();
  profile->init();
  ui->le_proxyAddress->clear();
  ui->le_proxyPort->clear();
  ui->le_proxyAccount->clear();
  ui->le_proxyPassword->clear();
  d->maskShown = false;
  const int stored = profile->getProxyType();
  if (stored < 0) return;
  ProfileInfoUI_ProxySetting_Changed(proxyTypePosition(UIContext::getInstance()->getLinkType(), stored));
  loadProxySetting();
  // Only now: selecting the stored item while loading must trigger nothing.
  connect(ui->cb_proxyType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &ProxySetting::ProfileInfoUI_ProxySetting_Changed);
}

void ProxySetting::initProxyTypeList() {
  ui->cb_proxyType->clear();
  static const char* const placeholders[] = {"no proxy", "system proxy", "https proxy", "socket5 proxy"};
  for (const ProxyTypeItem& item : proxyTypeItems(UIContext::getInstance()->getLinkType())) {
    const char* placeholder = placeholders[item.data == 0 ? 0 : item.data == 1 ? 1 : item.data == 3 ? 2 : 3];
    ui->cb_proxyType->addItem(QIcon(), QLatin1String(placeholder), item.data);
  }
  if (ui->cb_proxyType->count() > 0) ui->cb_proxyType->setCurrentIndex(0);
}

void ProxySetting::ProfileInfoUI_ProxySetting_Changed(int position) {
  resetBorders();
  ui->le_proxyAddress->clear();
  ui->le_proxyPort->clear();
  ui->le_proxyAccount->clear();
  ui->le_proxyPassword->clear();
  d->maskShown = false;
  const int linkType = UIContext::getInstance()->getLinkType();
  const int stored = SystemProfile::getInstance()->getProxyType();
  auto enableAddressAndPort = [this](bool enabled) {
    ui->l_proxyAddress->setEnabled(enabled);
    ui->le_proxyAddress->setEnabled(enabled);
    ui->l_proxyPort->setEnabled(enabled);
    ui->le_proxyPort->setEnabled(enabled);
  };
  if (linkType < 2) {
    if (position == 0) {
      ui->groupBox_2->setEnabled(false);
      return;
    }
    if (position == 1) {
      getSystemProxy();
      ui->groupBox_2->setEnabled(true);
      enableAddressAndPort(false);
      return;
    }
    ui->groupBox_2->setEnabled(true);
    enableAddressAndPort(true);
    if ((position == 2 && stored == PROXY_HTTPS) || (position == 3 && stored == PROXY_SOCKS5)) loadProxySetting();
  } else if (linkType == 2) {
    if (position != 1) {
      ui->groupBox_2->setEnabled(false);
      return;
    }
    ui->groupBox_2->setEnabled(true);
    enableAddressAndPort(true);
    if (stored == PROXY_SOCKS5) loadProxySetting();
  }
}

void ProxySetting::loadProxySetting() {
  const ProxyRecord record = ProxyRecord::fromProfile();
  const int linkType = UIContext::getInstance()->getLinkType();
  if (linkType < 2) {
    switch (record.type) {
      case PROXY_SYSTEM_HTTPS:
      case PROXY_SYSTEM_SOCKS5:
        ui->cb_proxyType->setCurrentIndex(1);
        d->systemProxyKind = record.type;
        break;
      case PROXY_HTTPS:
        ui->cb_proxyType->setCurrentIndex(2);
        break;
      case PROXY_SOCKS5:
        ui->cb_proxyType->setCurrentIndex(3);
        break;
      case PROXY_NONE:
        ui->cb_proxyType->setCurrentIndex(0);
        break;
      default:
        break;
    }
  } else if (linkType == 2) {
    if (record.type == PROXY_SOCKS5) {
      ui->cb_proxyType->setCurrentIndex(1);
      ui->groupBox_2->setEnabled(true);
      ui->l_proxyAddress->setEnabled(true);
      ui->le_proxyAddress->setEnabled(true);
      ui->l_proxyPort->setEnabled(true);
      ui->le_proxyPort->setEnabled(true);
    } else {
      if (record.type == PROXY_NONE) ui->cb_proxyType->setCurrentIndex(0);
      return;
    }
  } else {
    return;
  }
  ui->le_proxyAddress->setText(proxyAddressShown(record.address));
  ui->le_proxyPort->setText(record.port == 0 ? QString() : QString::number(record.port));
  ui->le_proxyAccount->setText(record.account);
  showPasswordMask(!record.password.isEmpty());
}

// Filling by program is no edit of the password.
void ProxySetting::showPasswordMask(bool stored) {
  ui->le_proxyPassword->setText(stored ? QLatin1String(PASSWORD_MASK) : QString());
  d->maskShown = stored;
}

void ProxySetting::getSystemProxy() {
  const ProxyRecord record = ProxyRecord::fromProfile();
  if (record.type == PROXY_SYSTEM_HTTPS || record.type == PROXY_SYSTEM_SOCKS5) {
    ui->le_proxyAccount->setText(record.account);
    showPasswordMask(!record.password.isEmpty());
  }
  char answer[256];
  char second[256];
  std::memset(answer, 0, sizeof answer);
  std::memset(second, 0, sizeof second);
  uint16_t port = 443;
  uint32_t found = 0;
  if (Process_GetProxyServerInfo(answer, sizeof answer, &port, second, &found) != 0 || found != 1) {
    // Shown in plugin start mode too: the caller tag is empty.
    Util_WarningBox(text("UI_PROXYSETTING/UI_PROXYSETTING_GETPROXT_FAIL"), QString(), static_cast<quint32>(-1));
    return;
  }
  const QString whole = QString::fromLocal8Bit(answer);
  const SystemProxyAnswer parsed = parseSystemProxyAnswer(whole);
  if (parsed.kind >= 0) d->systemProxyKind = parsed.kind;
  ui->le_proxyAddress->setText(parsed.host);
  ui->le_proxyPort->setText(QString::number(port));
  Util_WriteLog(0, 0, QStringLiteral("[Get system proxy succed][address is    ") + whole + QStringLiteral(", port is ") +
                          QString::number(port) + QStringLiteral("]"));
}

void ProxySetting::initValidator() {
  ui->le_proxyAccount->setMaxLength(ACCOUNT_LIMIT);
  ui->le_proxyPassword->setMaxLength(FIELD_LIMIT);
  ui->le_proxyAddress->setMaxLength(FIELD_LIMIT);
  ui->le_proxyPort->setMaxLength(FIELD_LIMIT);
  ui->le_proxyPort->setValidator(new QIntValidator(0, 65535, this));
  Util_SetNoChineseValidator(ui->le_proxyPassword);
}

void ProxySetting::setLanguageText() {
  setWindowTitle(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PROXYSETTING"));
  const QVector<ProxyTypeItem> items = proxyTypeItems(UIContext::getInstance()->getLinkType());
  for (int i = 0; i < items.size() && i < ui->cb_proxyType->count(); ++i) {
    ui->cb_proxyType->setItemText(i, text(items[i].textKey));
  }
  ui->l_proxyAddress->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ADDRESS"));
  ui->l_proxyPort->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PORT"));
  ui->l_proxyAccount->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ACCOUNT"));
  ui->l_proxyPassword->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PASSWORD"));
  ui->l_proxyType->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PROXYTYPE"));
  ui->pb_Cancle->setText(text("/UI_PROXYSETTING/UI_PROXYSETTING_CANCLE"));
  ui->pb_Commit->setText(text("/UI_PROXYSETTING/UI_PROXYSETTING_OK"));
}

void ProxySetting::setToolTips() {
  ui->le_proxyAddress->setToolTip(text("/UI_PROXYSETTING/UI_PROXYSETTING_ADDRESS_TOOLTIP"));
  ui->le_proxyPort->setToolTip(text("/UI_PROXYSETTING/UI_PROXYSETTING_PORT_TOOLTIP"));
  ui->le_proxyAccount->setToolTip(text("/UI_PROXYSETTING/UI_PROXYSETTING_ACCOUNT_TOOLTIP"));
  ui->le_proxyPassword->setToolTip(text("/UI_PROXYSETTING/UI_PROXYSETTING_PASSWORD_TOOLTIP"));
}

void ProxySetting::resetBorders() {
  Util_SetNormalBorderStyle(ui->le_proxyAddress);
  Util_SetNormalBorderStyle(ui->le_proxyPort);
  Util_SetNormalBorderStyle(ui->le_proxyAccount);
  Util_SetNormalBorderStyle(ui->le_proxyPassword);
  Util_SetNormalBorderStyle(ui->cb_proxyType);
}

bool ProxySetting::isHostName(const QString& text) { return proxyIsHostName(text); }

bool ProxySetting::isIPv4Address(const QString& text) { return proxyIsIPv4Address(text); }

bool ProxySetting::checkInput() {
  resetBorders();
  bool ok = true;
  const QString address = ui->le_proxyAddress->text();
  if (address.isEmpty()) {
    mark(ui->le_proxyAddress, "/UI_PROXYSETTING/UI_PROXYSETTING_ADDRESS_EMPTY");
    ok = false;
  } else if (!isIPv4Address(address) && !isHostName(address)) {
    ui->le_proxyAddress->clear();
    mark(ui->le_proxyAddress, "/UI_PROXYSETTING/UI_PROXYSETTING_GATEWAYIP_FAIL");
    ok = false;
  } else if (!Util_CheckUtf8Length(address, FIELD_LIMIT)) {
    // Too long for its field: it would be stored empty.
    mark(ui->le_proxyAddress, "/UI_PROXYSETTING/UI_PROXYSETTING_GATEWAYIP_FAIL");
    ok = false;
  }
  if (ui->le_proxyPort->text().isEmpty()) {
    mark(ui->le_proxyPort, "/UI_PROXYSETTING/UI_PROXYSETTING_PORT_EMPTY");
    ok = false;
  } else if (!ui->le_proxyPort->hasAcceptableInput()) {
    // 70000 stays in the edit as intermediate input; stored, it would be cut to 16 bits.
    mark(ui->le_proxyPort, "/UI_PROXYSETTING/UI_PROXYSETTING_PORT_EMPTY");
    ok = false;
  }
  const bool hasAccount = !ui->le_proxyAccount->text().isEmpty();
  const bool hasPassword = !ui->le_proxyPassword->text().isEmpty();
  if (hasAccount && !hasPassword) {
    mark(ui->le_proxyPassword, "/UI_PROXYSETTING/UI_PROXYSETTING_USER_PWD_EMPTY");
    ok = false;
  }
  if (hasPassword && !hasAccount) {
    mark(ui->le_proxyAccount, "/UI_PROXYSETTING/UI_PROXYSETTING_USER_PWD_EMPTY");
    ok = false;
  }
  if (hasPassword && d->passwordEdited && !Util_CheckUtf8Length(ui->le_proxyPassword->text(), FIELD_LIMIT)) {
    mark(ui->le_proxyPassword, "/UI_PROXYSETTING/UI_PROXYSETTING_USER_PWD_EMPTY");
    ok = false;
  }
  // The system item without a found kind would store a type of -1.
  if (ui->cb_proxyType->currentData().toInt() == PROXY_SYSTEM_HTTPS && d->systemProxyKind < 0) {
    mark(ui->cb_proxyType, "UI_PROXYSETTING/UI_PROXYSETTING_GETPROXT_FAIL");
    ok = false;
  }
  return ok;
}

void ProxySetting::on_pb_Commit_clicked() {
  if (ui->cb_proxyType->currentIndex() > 0 && !checkInput()) return;
  SystemProfile* profile = SystemProfile::getInstance();
  const ProxyRecord before = ProxyRecord::fromProfile();
  ProxyRecord record;
  record.address = ui->le_proxyAddress->text();
  record.account = ui->le_proxyAccount->text();
  record.password = ui->le_proxyPassword->text();
  record.port = ui->le_proxyPort->text().toInt(nullptr, 10);
  record.type = before.type;
  switch (ui->cb_proxyType->currentData().toInt()) {
    case PROXY_NONE:
      record.type = PROXY_NONE;
      break;
    case PROXY_SYSTEM_HTTPS:
    case PROXY_SYSTEM_SOCKS5:
      record.type = d->systemProxyKind;
      break;
    case PROXY_HTTPS:
      record.type = PROXY_HTTPS;
      break;
    case PROXY_SOCKS5:
      record.type = PROXY_SOCKS5;
      break;
    default:
      break;
  }
  // An untouched password goes out empty: the service keeps the one it has.
  if (!d->passwordEdited) {
    Util_WriteLog(0, 0, QStringLiteral("[Proxy pswd is not changed]"));
    record.password.clear();
    ui->le_proxyPassword->clear();
    d->maskShown = false;
  }
  record.storeInProfile();
  if (!profile->save()) {
    // Memory keeps what was saved last, so nothing later sends the refused values.
    before.storeInProfile();
    if (!d->passwordEdited) showPasswordMask(!before.password.isEmpty());
    return;
  }
  Util_WriteLog(0, 0, QStringLiteral("[Save proxySetting succed]"));
  // Memory then holds the password the service kept rather than the empty field.
  if (!d->passwordEdited) profile->init();
  accept();
}

void ProxySetting::on_pb_Cancle_clicked() { reject(); }

void ProxySetting::on_le_proxyPassword_textEdited(QString text) {
  if (d->maskShown && !d->passwordEdited) {
    // Typing into the mask starts a new password: what is left of the mask on either side
    // of the typed text goes.
    const QString mask = QLatin1String(PASSWORD_MASK);
    int head = 0;
    while (head < text.size() && head < mask.size() && text.at(head) == QLatin1Char('*')) ++head;
    int tail = 0;
    while (tail < text.size() - head && head + tail < mask.size() && text.at(text.size() - 1 - tail) == QLatin1Char('*')) ++tail;
    d->maskShown = false;
    ui->le_proxyPassword->setText(text.mid(head, text.size() - head - tail));
  }
  d->passwordEdited = true;
}

void ProxySetting::on_le_proxyAccount_textChanged(QString text) {
  if (!Util_CheckUtf8Length(text, ACCOUNT_LIMIT)) {
    ui->le_proxyAccount->setText(d->lastAccount);
    return;
  }
  d->lastAccount = text;
}

// No typed password lives on in the hidden dialog.
void ProxySetting::done(int result) {
  ui->le_proxyPassword->clear();
  d->maskShown = false;
  basewidget::done(result);
}
