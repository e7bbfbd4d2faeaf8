#include "profileinfoui.h"

#include <QApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "input_validators.h"
#include "language_setting.h"
#include "text_helpers.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"

namespace {

constexpr int kIkeLifetimeMin = 60;
constexpr int kIpsecLifetimeMin = 30;
// What the reader puts into a secret field whose stored value is not shown.
const QString kStoredSecretPlaceholder = QStringLiteral("******");

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }

}  // namespace

ProfileInfoUI::ProfileInfoUI(QWidget* parent) : basewidget(parent), ui(new Ui_ProfileInfoUI), d(new ProfileInfoUIPrivate) {
  ui->setupUi(this);
  ui->l_routerDNS->hide();
  ui->le_routerDNS->hide();
  ui->w_RouteMode->hide();
  setRouteWidgetsEnabled(false);
  d->tunnelPasswordEdited = false;
  d->presharedKeyEdited = false;
  d->lastScrollValue = 0;
  d->profileFileName = Util_GetIniFileName(UIContext::getInstance()->getConnectName());
  d->iconSsl.load(QStringLiteral(":/Global/Resources/Icon/profile_ssl.png"));
  d->iconIpsec.load(QStringLiteral(":/Global/Resources/Icon/profile_ipsec.png"));
  d->iconImport.load(QStringLiteral(":/Global/Resources/Icon/profile_input.png"));
  d->iconExport.load(QStringLiteral(":/Global/Resources/Icon/profile_output.png"));
  d->iconRedDot.load(QStringLiteral(":/Global/Resources/Icon/profile_redDot.png"));
  d->iconGrayDot.load(QStringLiteral(":/Global/Resources/Icon/profile_grayDot.png"));
  // No default button: Return in a field must not run a menu button or skip the lifetime clamp.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}

ProfileInfoUI::~ProfileInfoUI() {
  delete ui;
  delete d;
}

void ProfileInfoUI::initUI() {
  basewidget::initUI();
  ui->l_statusConfirm->setText(text(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_STATUSCONFIRM")));
  setLinkNameState();
  ui->tw_serverAddress->setColumnWidth(0, 150);
  ui->tw_serverAddress->setColumnWidth(1, 130);
  ui->tw_serverAddress->setColumnWidth(2, 90);
  ui->tw_router->setColumnWidth(0, 165);
  ui->w_best->hide();
  ui->w_ipsec->hide();
  ui->w_ipsecEnable->setEnabled(false);
  ui->rb_encapTransferMode->setChecked(true);
  ui->cb_LNSServer->setChecked(true);
  ui->cb_ESPAuthAlgo->setCurrentIndex(2);
  ui->cb_ESPEncryAlgo->setCurrentIndex(4);
  ui->cb_DHGroup->setCurrentIndex(2);
  ui->cb_authAlgo->setCurrentIndex(2);
  ui->cb_encryAlgo->setCurrentIndex(4);
  ui->cb_tunnelMode->setCurrentIndex(2);

  d->styleMenuSelected = QStringLiteral(
      "QPushButton{padding-left:10px;text-align : left;font: 11pt;color:rgb(255, 255, 255);background-color:rgb(194, 34, 51)}"
      "QPushButton:hover{color:0px; background-color:rgb(211, 36, 57)}QPushButton:pressed{color:0px; background-color:rgb(211, 36, 57)}");
  d->styleMenuNormal = QStringLiteral(
      "QPushButton{padding-left:10px;text-align : left;font: 11pt;color:rgb(255, 255, 255);background-color:rgb(79, 78, 78)}"
      "QPushButton:hover{color:0px; background-color:rgb(211, 36, 57)}QPushButton:pressed{color:0px; background-color:rgb(211, 36, 57)}");
  d->styleSubMenuSelected = QStringLiteral("QPushButton{text-align : left; border:0px; font: 10pt; color: rgb(255, 255, 255); }");
  d->styleSubMenuNormal = QStringLiteral("QPushButton{text-align : left; border:0px; font: 10pt; color: rgb(79, 78, 78); }");
  d->styleSubMenuDisabled = QStringLiteral("QPushButton{text-align : left; border:0px; font: 10pt; color: rgb(132, 132, 132); }");
  for (QPushButton* button : {ui->pb_SSL, ui->pb_IPSec, ui->pb_input, ui->pb_output}) button->setStyleSheet(d->styleMenuNormal);

  connect(ui->pb_SSL, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_MenuSSL_Click);
  connect(ui->pb_IPSec, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_MenuIPSec_Click);
  connect(ui->pb_input, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_MenuInput_Click);
  connect(ui->pb_output, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_MenuOutput_Click);
  connect(ui->pb_ipsecL2TP, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSecL2TPSetting_Click);
  connect(ui->pb_ipsecIPSec, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSecIPSecSetting_Click);
  connect(ui->scrollArea_ipsec->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProfileInfoUI::ProfileInfoUI_ScrollIPSec_Changed);
  connect(ui->tb_add, &QToolButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_BestAdd_Click);
  connect(ui->tb_bestDel, &QToolButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_SSLConnect_DelServer);
  connect(ui->tb_routerAdd, &QToolButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_NewVPNNetwork_Show);
  connect(ui->tb_routerDel, &QToolButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSECConnect_DelIP);
  connect(ui->cb_useIPSEC, &QCheckBox::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSec_Use);
  connect(ui->rb_preShareKey, &QRadioButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_PreSharedKey_Use);
  connect(ui->cb_HandConfig, &QCheckBox::clicked, this, &ProfileInfoUI::ProfileInfoUI_Router_Use);
  connect(ui->rb_digitalSignature, &QRadioButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_USBKey_Use);
  connect(ui->cb_usePFS, &QCheckBox::clicked, this, &ProfileInfoUI::ProfileInfoUI_IKEPFS_Use);
  connect(ui->cb_useTunnel, &QCheckBox::clicked, this, &ProfileInfoUI::ProfileInfoUI_Tunnel_Use);
  connect(ui->le_connectNameSSL, &QLineEdit::textChanged, this, &ProfileInfoUI::ProfileInfoUI_SSLConnectName_Set);
  connect(ui->le_connectNameIPSEC, &QLineEdit::textChanged, this, &ProfileInfoUI::ProfileInfoUI_IpsecConnectName_Set);
  connect(ui->pb_cancel, &QPushButton::clicked, this, &QWidget::close);
  connect(ui->pb_ok, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_Connect_Create);
  connect(ui->pb_save, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_Connect_Save);
  connect(ui->rb_negoMainMode, &QRadioButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSec_MainMode_Choice);
  connect(ui->rb_negoBarMode, &QRadioButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_IPSec_AggressiveMode_Choice);
  connect(ui->cb_IDType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ProfileInfoUI::ProfileInfoUI_IPSec_ID_Choice);
  connect(ui->pb_inputProfile, &QPushButton::clicked, this, &ProfileInfoUI::ProfileInfoUI_Profile_Input);

  ui->stackedWidget->setCurrentIndex(0);
  ui->pb_SSL->setIcon(QIcon(d->iconSsl));
  ui->pb_IPSec->setIcon(QIcon(d->iconIpsec));
  ui->pb_input->setIcon(QIcon(d->iconImport));
  ui->pb_output->setIcon(QIcon(d->iconExport));
  ProfileInfoUI_MenuSSL_Click();
  ui->pb_ipsecL2TP->setStyleSheet(d->styleSubMenuSelected);
  ui->pb_ipsecIPSec->setStyleSheet(d->styleSubMenuDisabled);
  ui->tw_serverAddress->setSelectionMode(QAbstractItemView::ExtendedSelection);

  if (UIContext::getInstance()->getNewProfileFlag()) {
    ui->pb_ok->show();
    ui->pb_save->hide();
    ui->pb_output->hide();
    ui->w_menuIPSec->hide();
  } else {
    ProfileInfoUI_Connect_ReadInit(d->profileFileName);
    ui->pb_save->show();
    if (UIContext::getInstance()->getLoginState()) ui->pb_save->setEnabled(false);
    ui->pb_ok->hide();
  }

  for (QWidget* watched : std::initializer_list<QWidget*>{ui->pb_cancel, ui->pb_ok, ui->pb_save, ui->le_ipsecSADuration,
                                                          ui->le_ikeSADuration, ui->cb_authMode, ui->cb_ESPAuthAlgo,
                                                          ui->cb_ESPEncryAlgo, ui->cb_authAlgo, ui->cb_encryAlgo, ui->cb_DHGroup,
                                                          ui->cb_tunnelMode})
    watched->installEventFilter(this);
}

void ProfileInfoUI::initValidator() {
  for (QLineEdit* edit : {ui->le_connectNameSSL, ui->le_connectNameIPSEC}) {
    edit->setMaxLength(127);
    Util_SetConnectNameValidator(edit);
  }
  ui->le_descriptionMsgSSL->setMaxLength(255);
  ui->le_descriptionMsgIPSEC->setMaxLength(255);
  ui->le_gatewayAddress->setMaxLength(127);
  ui->le_port->setValidator(new QIntValidator(0, 65535, ui->le_port));
  ui->le_LNSServer->setMaxLength(127);
  ui->le_IPSECServer->setMaxLength(127);
  ui->le_tunnelName->setMaxLength(127);
  Util_SetNoChineseValidator(ui->le_tunnelName);
  ui->le_tunnelPassword->setMaxLength(127);
  ui->le_statusConfirm->setMaxLength(128);
  for (QLineEdit* secret : {ui->le_tunnelPassword, ui->le_statusConfirm}) {
    Util_SetNoChineseValidator(secret);
    secret->setContextMenuPolicy(Qt::NoContextMenu);
    secret->installEventFilter(this);
  }
  ui->le_routerDNS->setMaxLength(63);
  ui->le_localGatewayName->setMaxLength(512);
  ui->le_remoteGatewayName->setMaxLength(512);
  ui->le_ikeSADuration->setValidator(new QIntValidator(kIkeLifetimeMin, 604800, ui->le_ikeSADuration));
  ui->le_ipsecSADuration->setValidator(new QIntValidator(kIpsecLifetimeMin, 604800, ui->le_ipsecSADuration));
}

void ProfileInfoUI::done(int result) {
  // The secrets do not outlive the dialog's run, whatever its outcome.
  ui->le_tunnelPassword->clear();
  ui->le_statusConfirm->clear();
  basewidget::done(result);
}

bool ProfileInfoUI::eventFilter(QObject* watched, QEvent* event) {
  const bool isBottomButton = watched == ui->pb_cancel || watched == ui->pb_ok || watched == ui->pb_save;
  if (isBottomButton && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      if (key == Qt::Key_Left && (ui->pb_save->hasFocus() || ui->pb_ok->hasFocus())) {
        ui->pb_cancel->setFocus(Qt::OtherFocusReason);
      } else if (key == Qt::Key_Right && ui->pb_cancel->hasFocus()) {
        if (!ui->pb_save->isHidden()) ui->pb_save->setFocus(Qt::OtherFocusReason);
        if (!ui->pb_ok->isHidden()) ui->pb_ok->setFocus(Qt::OtherFocusReason);
      }
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut) {
    if (watched == ui->le_ikeSADuration && ui->le_ikeSADuration->text().toInt() < kIkeLifetimeMin)
      ui->le_ikeSADuration->setText(QString::number(kIkeLifetimeMin));
    if (watched == ui->le_ipsecSADuration && ui->le_ipsecSADuration->text().toInt() < kIpsecLifetimeMin)
      ui->le_ipsecSADuration->setText(QString::number(kIpsecLifetimeMin));
  }
  if (watched == ui->le_statusConfirm || watched == ui->le_tunnelPassword) {
    auto* secret = static_cast<QLineEdit*>(watched);
    const bool edited = watched == ui->le_statusConfirm ? d->presharedKeyEdited : d->tunnelPasswordEdited;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) return true;
    // The stored-secret placeholder is never a prefix of what the user types.
    if (event->type() == QEvent::FocusIn && !edited && secret->text() == kStoredSecretPlaceholder) {
      secret->setProperty("heldPlaceholder", true);
      secret->clear();
    }
    if (event->type() == QEvent::FocusOut && secret->property("heldPlaceholder").toBool()) {
      secret->setProperty("heldPlaceholder", false);
      if (!edited) secret->setText(kStoredSecretPlaceholder);
    }
  }
  if (event->type() == QEvent::Wheel) {
    for (const QObject* combo : {static_cast<QObject*>(ui->cb_authMode), static_cast<QObject*>(ui->cb_ESPAuthAlgo),
                                 static_cast<QObject*>(ui->cb_ESPEncryAlgo), static_cast<QObject*>(ui->cb_authAlgo),
                                 static_cast<QObject*>(ui->cb_encryAlgo), static_cast<QObject*>(ui->cb_DHGroup),
                                 static_cast<QObject*>(ui->cb_tunnelMode)})
      if (watched == combo) return true;
  }
  return basewidget::eventFilter(watched, event);
}
