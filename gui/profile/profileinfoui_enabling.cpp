// Keeps the L2TP/IPsec page consistent while the user changes it: the blocks shown, the
// fields enabled, the label and IKE list that follow the authentication, the route mode,
// the edited flags of the secrets, and the byte limits of the mirrored texts.
#include <QApplication>

#include "input_validators.h"
#include "language_setting.h"
#include "profileinfoui.h"
#include "text_helpers.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"

namespace {

constexpr int kNameBytes = 127;
constexpr int kDescriptionBytes = 255;
constexpr int kIdentityBytes = 511;
const QString kPresharedKeyLabel = QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_STATUSCONFIRM");
const QString kUsbPinLabel = QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_USBPIN");
const QString kSha2 = QStringLiteral("SHA2-256");

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }
void letPendingEventsRun() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Accepts `field`'s new text when it fits `limit` UTF-8 bytes, copying it into `mirror`;
// otherwise puts the last accepted text back into both.
void acceptWithinBytes(QLineEdit* field, QLineEdit* mirror, QString& accepted, int limit) {
  const QString value = Util_CheckUtf8Length(field->text(), limit) ? field->text() : accepted;
  accepted = value;
  if (field->text() != value) field->setText(value);
  if (mirror && mirror->text() != value) mirror->setText(value);
}

}  // namespace

void ProfileInfoUI::setRouteWidgetsEnabled(bool on) {
  ui->l_routerTip->setEnabled(on);
  ui->tw_router->setEnabled(on);
  ui->tb_routerAdd->setEnabled(on);
  ui->tb_routerDel->setEnabled(on);
}

void ProfileInfoUI::ProfileInfoUI_IPSec_Use() {
  if (!ui->cb_useIPSEC->isChecked()) {
    Util_SetNormalBorderStyle(ui->le_statusConfirm);
    ui->w_ipsec->hide();
    for (QWidget* widget : {static_cast<QWidget*>(ui->w_ipsecEnable), static_cast<QWidget*>(ui->gb_ipsecSetting),
                            static_cast<QWidget*>(ui->gb_ikeSetting), static_cast<QWidget*>(ui->gb_ipsecSettingAdvanced),
                            static_cast<QWidget*>(ui->gb_ikeSettingAdvanced), static_cast<QWidget*>(ui->pb_ipsecIPSec)})
      widget->setEnabled(false);
    ui->pb_ipsecIPSec->setStyleSheet(d->styleSubMenuDisabled);
    ui->pb_ipsecIPSec->setIcon(QIcon(d->iconGrayDot));
    ui->w_RouteMode->hide();
    ui->cb_HandConfig->show();
    if (ui->cb_HandConfig->isChecked() != ui->rb_HandConfig->isChecked()) ui->cb_HandConfig->click();
  } else {
    ui->w_ipsec->show();
    for (QWidget* widget : {static_cast<QWidget*>(ui->w_ipsecEnable), static_cast<QWidget*>(ui->gb_ipsecSetting),
                            static_cast<QWidget*>(ui->gb_ikeSetting), static_cast<QWidget*>(ui->gb_ipsecSettingAdvanced),
                            static_cast<QWidget*>(ui->gb_ikeSettingAdvanced), static_cast<QWidget*>(ui->pb_ipsecIPSec)})
      widget->setEnabled(true);
    ui->pb_ipsecIPSec->setStyleSheet(d->styleSubMenuNormal);
    ui->w_RouteMode->show();
    ui->rb_ModeConfig->click();
    ui->cb_HandConfig->hide();
  }
  letPendingEventsRun();
}

void ProfileInfoUI::ProfileInfoUI_Tunnel_Use() {
  const bool on = ui->cb_useTunnel->isChecked();
  if (!on) Util_SetNormalBorderStyle(ui->le_tunnelPassword);
  ui->l_tunnelPassword->setEnabled(on);
  ui->le_tunnelPassword->setEnabled(on);
  ui->label_13->setEnabled(on);
  letPendingEventsRun();
}

void ProfileInfoUI::ProfileInfoUI_Router_Use() {
  if (ui->cb_HandConfig->isChecked()) {
    setRouteWidgetsEnabled(true);
    return;
  }
  setRouteWidgetsEnabled(false);
  ui->tw_router->clearSelection();
}

void ProfileInfoUI::on_rb_ModeConfig_clicked() {
  if (!ui->rb_ModeConfig->isChecked()) return;
  setRouteWidgetsEnabled(false);
  ui->tw_router->clearSelection();
}

void ProfileInfoUI::on_rb_HandConfig_clicked() {
  if (ui->rb_HandConfig->isChecked()) setRouteWidgetsEnabled(true);
}

void ProfileInfoUI::ProfileInfoUI_PreSharedKey_Use() {
  if (ui->rb_preShareKey->isChecked()) {
    ui->l_statusConfirm->setText(text(kPresharedKeyLabel));
    ui->l_statusConfirm->setEnabled(true);
    ui->le_statusConfirm->setEnabled(true);
    if (ui->cb_authAlgo->count() == 2) {
      ui->cb_authAlgo->addItem(kSha2);
      ui->cb_authAlgo->setCurrentIndex(2);
    }
  } else if (ui->rb_digitalSignature->isChecked()) {
    ui->l_statusConfirm->setText(text(kUsbPinLabel));
    ui->l_statusConfirm->setEnabled(false);
    ui->le_statusConfirm->setEnabled(false);
  }
}

void ProfileInfoUI::ProfileInfoUI_USBKey_Use() {
  if (ui->rb_digitalSignature->isChecked()) {
    Util_SetNormalBorderStyle(ui->le_statusConfirm);
    ui->l_statusConfirm->setText(text(kUsbPinLabel));
    ui->l_statusConfirm->setEnabled(false);
    ui->le_statusConfirm->setEnabled(false);
    if (ui->cb_authAlgo->count() == 3) {
      ui->cb_authAlgo->removeItem(2);
      ui->cb_authAlgo->setCurrentIndex(0);
    }
  } else if (ui->rb_preShareKey->isChecked()) {
    ui->l_statusConfirm->setText(text(kPresharedKeyLabel));
    ui->l_statusConfirm->setEnabled(true);
    ui->le_statusConfirm->setEnabled(true);
  }
}

void ProfileInfoUI::ProfileInfoUI_IKEPFS_Use() {
  const bool on = ui->cb_usePFS->isChecked();
  ui->l_parameter->setEnabled(on);
  ui->cb_parameter->setEnabled(on);
}

void ProfileInfoUI::ProfileInfoUI_SSLConnectName_Set(QString) {
  if (UIContext::getInstance()->getNewProfileFlag()) d->profileFileName = Util_GetIniFileName(ui->le_connectNameSSL->text());
}

void ProfileInfoUI::ProfileInfoUI_IpsecConnectName_Set(QString) {
  if (UIContext::getInstance()->getNewProfileFlag()) d->profileFileName = Util_GetIniFileName(ui->le_connectNameIPSEC->text());
}

void ProfileInfoUI::ProfileInfoUI_IPSec_MainMode_Choice() {
  Util_SetNormalBorderStyle(ui->le_localGatewayName);
  Util_SetNormalBorderStyle(ui->le_remoteGatewayName);
  ui->cb_IDType->setCurrentIndex(0);
  ui->cb_IDType->setEnabled(false);
  for (QLineEdit* name : {ui->le_localGatewayName, ui->le_remoteGatewayName}) {
    name->clear();
    name->setEnabled(false);
  }
}

void ProfileInfoUI::ProfileInfoUI_IPSec_AggressiveMode_Choice() {
  ui->cb_IDType->setEnabled(true);
  const bool byName = ui->cb_IDType->currentIndex() != 0;
  for (QLineEdit* name : {ui->le_localGatewayName, ui->le_remoteGatewayName}) {
    if (!byName) name->clear();
    name->setEnabled(byName);
  }
}

void ProfileInfoUI::ProfileInfoUI_IPSec_ID_Choice(int index) {
  if (!ui->rb_negoBarMode->isChecked()) return;
  for (QLineEdit* name : {ui->le_localGatewayName, ui->le_remoteGatewayName}) {
    if (index == 1) {
      name->setEnabled(true);
      continue;
    }
    Util_SetNormalBorderStyle(name);
    name->clear();
    name->setEnabled(false);
  }
}

void ProfileInfoUI::on_le_tunnelPassword_textEdited(QString) { d->tunnelPasswordEdited = true; }

void ProfileInfoUI::on_le_statusConfirm_textEdited(QString) { d->presharedKeyEdited = true; }

void ProfileInfoUI::on_cb_LNSServer_stateChanged(int) {
  if (!ui->cb_LNSServer->isChecked()) {
    ui->l_IPSECServer->setEnabled(true);
    ui->le_IPSECServer->setEnabled(true);
  } else {
    Util_SetNormalBorderStyle(ui->le_IPSECServer);
    ui->l_IPSECServer->setEnabled(false);
    ui->le_IPSECServer->setEnabled(false);
    ui->le_IPSECServer->clear();
  }
  letPendingEventsRun();
}

void ProfileInfoUI::on_le_connectNameSSL_textChanged(QString) {
  if (ui->stackedWidget->currentIndex() == 0) acceptWithinBytes(ui->le_connectNameSSL, ui->le_connectNameIPSEC, acceptedName, kNameBytes);
}

void ProfileInfoUI::on_le_connectNameIPSEC_textChanged(QString) {
  if (ui->stackedWidget->currentIndex() == 1) acceptWithinBytes(ui->le_connectNameIPSEC, ui->le_connectNameSSL, acceptedName, kNameBytes);
}

void ProfileInfoUI::on_le_descriptionMsgSSL_textChanged(QString) {
  if (ui->stackedWidget->currentIndex() == 0)
    acceptWithinBytes(ui->le_descriptionMsgSSL, ui->le_descriptionMsgIPSEC, acceptedDescription, kDescriptionBytes);
}

void ProfileInfoUI::on_le_descriptionMsgIPSEC_textChanged(QString) {
  if (ui->stackedWidget->currentIndex() == 1)
    acceptWithinBytes(ui->le_descriptionMsgIPSEC, ui->le_descriptionMsgSSL, acceptedDescription, kDescriptionBytes);
}

void ProfileInfoUI::on_le_localGatewayName_textChanged(QString) {
  acceptWithinBytes(ui->le_localGatewayName, nullptr, acceptedLocalName, kIdentityBytes);
}

void ProfileInfoUI::on_le_remoteGatewayName_textChanged(QString) {
  acceptWithinBytes(ui->le_remoteGatewayName, nullptr, acceptedRemoteName, kIdentityBytes);
}
