// The editor's language texts and tool tips, looked up once when the hooks run: the dialog
// is built anew each time it opens.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>

#include "language_setting.h"
#include "profileinfoui.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"

namespace {

QString text(const char* item) {
  return LanguageSetting::getInstance()->getText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_") + QLatin1String(item));
}

// Sets the text of a label or button, or the title of a group box.
void setCaption(QWidget* widget, const char* item) {
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text(item));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text(item));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text(item));
  }
}

bool keepsNarrowWidth(int languageId) {
  return languageId == 1028 || languageId == 2052 || languageId == 1033 || languageId == 1041 || languageId == 1042;
}

}  // namespace

void ProfileInfoUI::setLanguageText() {
  resize(keepsNarrowWidth(LanguageSetting::getInstance()->getLanguageId()) ? 600 : 740, height());
  ui->l_Mac->setText(text("IPSECSADURATION_MAC"));
  ui->l_Mac->hide();

  const auto headers = [](QTreeWidget* tree, std::initializer_list<const char*> items) {
    QStringList labels;
    for (const char* item : items) labels << text(item);
    tree->setHeaderLabels(labels);
  };
  setCaption(ui->pb_ipsecL2TP, "PUSHBUTTON_IPSECL2TP");
  setCaption(ui->pb_ipsecIPSec, "PUSHBUTTON_IPSECIPSEC");
  setCaption(ui->pb_input, "PUSHBUTTON_INPUT");
  setCaption(ui->pb_output, "PUSHBUTTON_OUTPUT");
  setCaption(ui->l_connectNameSSL, "LABEL_CONNECTNAMESSL");
  setCaption(ui->l_descriptionMsgSSL, "LABEL_DESCRIPTIONMSGSSL");
  setCaption(ui->l_gatewayAddress, "LABEL_GATEWAYADDRESS");
  setCaption(ui->l_port, "LABEL_PORTSSL");
  setCaption(ui->l_tunnelMode, "LABEL_TUNNELMODE");
  // The read has already chosen the indexes: only the item texts change.
  ui->cb_tunnelMode->setItemText(0, text("COMBOBOX_DEPENDTUNNELMODE"));
  ui->cb_tunnelMode->setItemText(1, text("COMBOBOX_QUICKTUNNELMODE"));
  ui->cb_tunnelMode->setItemText(2, text("COMBOBOX_ADAPTIONTUNNELMODE"));
  setCaption(ui->cb_autoBest, "CHECKBOX_AUTOBEST");
  headers(ui->tw_serverAddress, {"TREEWIDGET_IP", "TREEWIDGET_PORT", "TREEWIDGET_DEFAULT"});
  setCaption(ui->gb_l2tpSetting, "LABEL_L2TPSETTING");
  setCaption(ui->l_connectNameIPSEC, "LABEL_CONNECTNAMEIPSEC");
  setCaption(ui->l_descriptionMsgIPSEC, "LABEL_DESCRIPTIONMSGIPSEC");
  setCaption(ui->l_LNSServer, "LABEL_LNSSERVERADDRESS");
  setCaption(ui->cb_useIPSEC, "CHECKBOX_USEIPSEC");
  setCaption(ui->rb_preShareKey, "RADIOBUTTON_PRESHAREDKEY");
  setCaption(ui->rb_digitalSignature, "RADIOBUTTON_DIGITALSIGNATURE");
  setCaption(ui->gb_tunnel, "GROUPBOX_TUNNELSETTING");
  setCaption(ui->l_tunnelName, "LABEL_TUNNELNAME");
  setCaption(ui->l_authMode, "LABEL_AUTHMODE");
  setCaption(ui->cb_useTunnel, "CHECKBOX_USETUNNEL");
  setCaption(ui->l_tunnelPassword, "LABEL_TUNNELPASSWORD");
  setCaption(ui->gb_router, "GROUPBOX_ROUTERSETTING");
  setCaption(ui->rb_ModeConfig, "RADIOBUTTON_MODE_CONFIG");
  setCaption(ui->rb_HandConfig, "RADIOBUTTON_HAND_CONFIG");
  setCaption(ui->cb_HandConfig, "RADIOBUTTON_HAND_CONFIG");
  setCaption(ui->l_routerDNS, "LABEL_ROUTERDNS");
  setCaption(ui->l_routerTip, "LABEL_ROUTERTIP");
  headers(ui->tw_router, {"TREEWIDGET_ROUTERIP", "TREEWIDGET_ROUTERMASK"});
  setCaption(ui->l_IPSECServer, "LABEL_IPSECADDRESS");
  setCaption(ui->cb_LNSServer, "CHECKBOX_LNSADDRESS");
  setCaption(ui->l_encapMode, "LABEL_ENCAPMODE");
  setCaption(ui->rb_encapTunnelMode, "RADIOBUTTON_TUNNELENCAPMODE");
  setCaption(ui->rb_encapTransferMode, "RADIOBUTTON_TRANSFERENCAPMODE");
  setCaption(ui->l_ESPAuthAlgo, "LABEL_ESAUTHALGO");
  setCaption(ui->l_ESPEncryAlgo, "LABEL_ESPENCRYALGO");
  setCaption(ui->gb_ipsecSetting, "LABEL_IPSECSETTING");
  setCaption(ui->gb_ikeSetting, "GROUPBOX_IKESETTING");
  setCaption(ui->l_localGatewayName, "LABEL_LOCALGATEWAYNAME");
  setCaption(ui->l_remoteGatewayName, "LABEL_ROMOTEGATEWAYNAME");
  setCaption(ui->l_negoMode, "LABEL_NEGOMODE");
  setCaption(ui->rb_negoMainMode, "RADIOBUTTON_MAINNEGOMODE");
  setCaption(ui->rb_negoBarMode, "RADIOBUTTON_BARNEGOMODE");
  setCaption(ui->l_authAlgo, "LABEL_AUTHALGO");
  setCaption(ui->l_encryAlgo, "LABEL_ENCRYALGO");
  setCaption(ui->l_IDType, "LABEL_IDTYPE");
  ui->cb_IDType->setItemText(0, text("COMBOBOX_IPIDTYPE"));
  ui->cb_IDType->setItemText(1, text("COMBOBOX_NAME"));
  setCaption(ui->l_DHGroup, "LABEL_DHGROUP");
  setCaption(ui->gb_ikeSettingAdvanced, "GROUPBOX_IKESETTINGADVANCED");
  setCaption(ui->label, "LABEL_RANGE");
  setCaption(ui->label_2, "LABEL_RANGE2");
  setCaption(ui->l_sec3, "LABEL_SEC");
  setCaption(ui->l_sec4, "LABEL_SEC");
  setCaption(ui->cb_usePFS, "CHECKBOX_USEPFS");
  setCaption(ui->l_parameter, "LABEL_PARAMETER");
  setCaption(ui->l_ikeSADuration, "LABEL_IKESADURATION");
  setCaption(ui->gb_ipsecSettingAdvanced, "GROUPBOX_IPSECSETTINGADVANCED");
  setCaption(ui->l_ipsecSADuration, "LABEL_IPSECSADURATION");
  setCaption(ui->pb_cancel, "PUSHBUTTON_CANCEL");
  setCaption(ui->pb_save, "PUSHBUTTON_SAVE");
  setCaption(ui->pb_ok, "PUSHBUTTON_OK");
  setCaption(ui->pb_SetPriorGateway, "SETDEFAULT_GATEWAY");
  ui->l_tunnelModeTip->setToolTip(text("TUNNELMODE_TIP"));
  ui->l_tunnelModeTip2->setToolTip(text("TUNNELMODE_TIP2"));
  setCaption(ui->l_inputProfile, "LABEL_PROFILEFILE");
  setCaption(ui->pb_inputProfile, "PUSHBUTTON_INPUTPROFILE");

  setWindowTitle(text(UIContext::getInstance()->getNewProfileFlag() ? "TITLE_CREATE" : "TITLE_NOCREATE"));
}

void ProfileInfoUI::setToolTips() {
  const std::pair<QWidget*, const char*> tips[] = {
      {ui->le_connectNameSSL, "SSLNAME_TOOLTIP"},
      {ui->le_descriptionMsgSSL, "SSLDESTRIPTION_TOOLTIP"},
      {ui->le_gatewayAddress, "SSLGATEWAY_TOOLTIP"},
      {ui->le_port, "SSLPORT_TOOLTIP"},
      {ui->le_connectNameIPSEC, "IPSECNAME_TOOLTIP"},
      {ui->le_descriptionMsgIPSEC, "IPSECDESTRIPTION_TOOLTIP"},
      {ui->le_LNSServer, "IPSECLNSADDRESS_TOOLTIP"},
      {ui->le_tunnelName, "IPSECTUNNELNAME_TOOLTIP"},
      {ui->le_tunnelPassword, "IPSECTUNNELPSWD_TOOLTIP"},
      {ui->le_routerDNS, "ROUTERDNS_TOOLTIP"},
      {ui->le_statusConfirm, "STATUSCONFIRM_TOOLTIP"},
      {ui->le_IPSECServer, "IPSECSERVER_TOOLTIP"},
      {ui->le_localGatewayName, "LOCALGATEWAYNAME_TOOLTIP"},
      {ui->le_remoteGatewayName, "REMOTEGATEWAYNAME_TOOLTIP"},
      {ui->le_ikeSADuration, "IKESADURATION_TOOLTIP"},
      {ui->le_ipsecSADuration, "IPSECSADURATION_TOOLTIP"},
  };
  for (const auto& tip : tips) tip.first->setToolTip(text(tip.second));
}
