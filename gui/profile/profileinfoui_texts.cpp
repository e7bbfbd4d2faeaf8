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

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

// Sets the text of a label or button, or the title of a group box.
void setCaption(QWidget* widget, const char* key) {
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text(key));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text(key));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text(key));
  }
}

bool keepsNarrowWidth(int languageId) {
  return languageId == 1028 || languageId == 2052 || languageId == 1033 || languageId == 1041 || languageId == 1042;
}

}  // namespace

void ProfileInfoUI::setLanguageText() {
  resize(keepsNarrowWidth(LanguageSetting::getInstance()->getLanguageId()) ? 600 : 740, height());
  ui->l_Mac->setText(text("/UI_PROFILEINFO/UI_PROFILEINFO_IPSECSADURATION_MAC"));
  ui->l_Mac->hide();

  const auto headers = [](QTreeWidget* tree, std::initializer_list<const char*> keys) {
    QStringList labels;
    for (const char* key : keys) labels << text(key);
    tree->setHeaderLabels(labels);
  };
  setCaption(ui->pb_ipsecL2TP, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_IPSECL2TP");
  setCaption(ui->pb_ipsecIPSec, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_IPSECIPSEC");
  setCaption(ui->pb_input, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_INPUT");
  setCaption(ui->pb_output, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_OUTPUT");
  setCaption(ui->l_connectNameSSL, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_CONNECTNAMESSL");
  setCaption(ui->l_descriptionMsgSSL, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_DESCRIPTIONMSGSSL");
  setCaption(ui->l_gatewayAddress, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_GATEWAYADDRESS");
  setCaption(ui->l_port, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PORTSSL");
  setCaption(ui->l_tunnelMode, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_TUNNELMODE");
  // The read has already chosen the indexes: only the item texts change.
  ui->cb_tunnelMode->setItemText(0, text("/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_DEPENDTUNNELMODE"));
  ui->cb_tunnelMode->setItemText(1, text("/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_QUICKTUNNELMODE"));
  ui->cb_tunnelMode->setItemText(2, text("/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_ADAPTIONTUNNELMODE"));
  setCaption(ui->cb_autoBest, "/UI_PROFILEINFO/UI_PROFILEINFO_CHECKBOX_AUTOBEST");
  headers(ui->tw_serverAddress, {"/UI_PROFILEINFO/UI_PROFILEINFO_TREEWIDGET_IP", "/UI_PROFILEINFO/UI_PROFILEINFO_TREEWIDGET_PORT", "/UI_PROFILEINFO/UI_PROFILEINFO_TREEWIDGET_DEFAULT"});
  setCaption(ui->gb_l2tpSetting, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_L2TPSETTING");
  setCaption(ui->l_connectNameIPSEC, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_CONNECTNAMEIPSEC");
  setCaption(ui->l_descriptionMsgIPSEC, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_DESCRIPTIONMSGIPSEC");
  setCaption(ui->l_LNSServer, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_LNSSERVERADDRESS");
  setCaption(ui->cb_useIPSEC, "/UI_PROFILEINFO/UI_PROFILEINFO_CHECKBOX_USEIPSEC");
  setCaption(ui->rb_preShareKey, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_PRESHAREDKEY");
  setCaption(ui->rb_digitalSignature, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_DIGITALSIGNATURE");
  setCaption(ui->gb_tunnel, "/UI_PROFILEINFO/UI_PROFILEINFO_GROUPBOX_TUNNELSETTING");
  setCaption(ui->l_tunnelName, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_TUNNELNAME");
  setCaption(ui->l_authMode, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_AUTHMODE");
  setCaption(ui->cb_useTunnel, "/UI_PROFILEINFO/UI_PROFILEINFO_CHECKBOX_USETUNNEL");
  setCaption(ui->l_tunnelPassword, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_TUNNELPASSWORD");
  setCaption(ui->gb_router, "/UI_PROFILEINFO/UI_PROFILEINFO_GROUPBOX_ROUTERSETTING");
  setCaption(ui->rb_ModeConfig, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_MODE_CONFIG");
  setCaption(ui->rb_HandConfig, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_HAND_CONFIG");
  setCaption(ui->cb_HandConfig, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_HAND_CONFIG");
  setCaption(ui->l_routerDNS, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ROUTERDNS");
  setCaption(ui->l_routerTip, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ROUTERTIP");
  headers(ui->tw_router, {"/UI_PROFILEINFO/UI_PROFILEINFO_TREEWIDGET_ROUTERIP", "/UI_PROFILEINFO/UI_PROFILEINFO_TREEWIDGET_ROUTERMASK"});
  setCaption(ui->l_IPSECServer, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_IPSECADDRESS");
  setCaption(ui->cb_LNSServer, "/UI_PROFILEINFO/UI_PROFILEINFO_CHECKBOX_LNSADDRESS");
  setCaption(ui->l_encapMode, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ENCAPMODE");
  setCaption(ui->rb_encapTunnelMode, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_TUNNELENCAPMODE");
  setCaption(ui->rb_encapTransferMode, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_TRANSFERENCAPMODE");
  setCaption(ui->l_ESPAuthAlgo, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ESAUTHALGO");
  setCaption(ui->l_ESPEncryAlgo, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ESPENCRYALGO");
  setCaption(ui->gb_ipsecSetting, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_IPSECSETTING");
  setCaption(ui->gb_ikeSetting, "/UI_PROFILEINFO/UI_PROFILEINFO_GROUPBOX_IKESETTING");
  setCaption(ui->l_localGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_LOCALGATEWAYNAME");
  setCaption(ui->l_remoteGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ROMOTEGATEWAYNAME");
  setCaption(ui->l_negoMode, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_NEGOMODE");
  setCaption(ui->rb_negoMainMode, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_MAINNEGOMODE");
  setCaption(ui->rb_negoBarMode, "/UI_PROFILEINFO/UI_PROFILEINFO_RADIOBUTTON_BARNEGOMODE");
  setCaption(ui->l_authAlgo, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_AUTHALGO");
  setCaption(ui->l_encryAlgo, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_ENCRYALGO");
  setCaption(ui->l_IDType, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_IDTYPE");
  ui->cb_IDType->setItemText(0, text("/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_IPIDTYPE"));
  ui->cb_IDType->setItemText(1, text("/UI_PROFILEINFO/UI_PROFILEINFO_COMBOBOX_NAME"));
  setCaption(ui->l_DHGroup, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_DHGROUP");
  setCaption(ui->gb_ikeSettingAdvanced, "/UI_PROFILEINFO/UI_PROFILEINFO_GROUPBOX_IKESETTINGADVANCED");
  setCaption(ui->label, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_RANGE");
  setCaption(ui->label_2, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_RANGE2");
  setCaption(ui->l_sec3, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_SEC");
  setCaption(ui->l_sec4, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_SEC");
  setCaption(ui->cb_usePFS, "/UI_PROFILEINFO/UI_PROFILEINFO_CHECKBOX_USEPFS");
  setCaption(ui->l_parameter, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PARAMETER");
  setCaption(ui->l_ikeSADuration, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_IKESADURATION");
  setCaption(ui->gb_ipsecSettingAdvanced, "/UI_PROFILEINFO/UI_PROFILEINFO_GROUPBOX_IPSECSETTINGADVANCED");
  setCaption(ui->l_ipsecSADuration, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_IPSECSADURATION");
  setCaption(ui->pb_cancel, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_CANCEL");
  setCaption(ui->pb_save, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_SAVE");
  setCaption(ui->pb_ok, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_OK");
  setCaption(ui->pb_SetPriorGateway, "/UI_PROFILEINFO/UI_PROFILEINFO_SETDEFAULT_GATEWAY");
  ui->l_tunnelModeTip->setToolTip(text("/UI_PROFILEINFO/UI_PROFILEINFO_TUNNELMODE_TIP"));
  ui->l_tunnelModeTip2->setToolTip(text("/UI_PROFILEINFO/UI_PROFILEINFO_TUNNELMODE_TIP2"));
  setCaption(ui->l_inputProfile, "/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_PROFILEFILE");
  setCaption(ui->pb_inputProfile, "/UI_PROFILEINFO/UI_PROFILEINFO_PUSHBUTTON_INPUTPROFILE");

  setWindowTitle(text(UIContext::getInstance()->getNewProfileFlag() ? "/UI_PROFILEINFO/UI_PROFILEINFO_TITLE_CREATE" : "/UI_PROFILEINFO/UI_PROFILEINFO_TITLE_NOCREATE"));
}

void ProfileInfoUI::setToolTips() {
  const std::pair<QWidget*, const char*> tips[] = {
      {ui->le_connectNameSSL, "/UI_PROFILEINFO/UI_PROFILEINFO_SSLNAME_TOOLTIP"},
      {ui->le_descriptionMsgSSL, "/UI_PROFILEINFO/UI_PROFILEINFO_SSLDESTRIPTION_TOOLTIP"},
      {ui->le_gatewayAddress, "/UI_PROFILEINFO/UI_PROFILEINFO_SSLGATEWAY_TOOLTIP"},
      {ui->le_port, "/UI_PROFILEINFO/UI_PROFILEINFO_SSLPORT_TOOLTIP"},
      {ui->le_connectNameIPSEC, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECNAME_TOOLTIP"},
      {ui->le_descriptionMsgIPSEC, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECDESTRIPTION_TOOLTIP"},
      {ui->le_LNSServer, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECLNSADDRESS_TOOLTIP"},
      {ui->le_tunnelName, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECTUNNELNAME_TOOLTIP"},
      {ui->le_tunnelPassword, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECTUNNELPSWD_TOOLTIP"},
      {ui->le_routerDNS, "/UI_PROFILEINFO/UI_PROFILEINFO_ROUTERDNS_TOOLTIP"},
      {ui->le_statusConfirm, "/UI_PROFILEINFO/UI_PROFILEINFO_STATUSCONFIRM_TOOLTIP"},
      {ui->le_IPSECServer, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECSERVER_TOOLTIP"},
      {ui->le_localGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_LOCALGATEWAYNAME_TOOLTIP"},
      {ui->le_remoteGatewayName, "/UI_PROFILEINFO/UI_PROFILEINFO_REMOTEGATEWAYNAME_TOOLTIP"},
      {ui->le_ikeSADuration, "/UI_PROFILEINFO/UI_PROFILEINFO_IKESADURATION_TOOLTIP"},
      {ui->le_ipsecSADuration, "/UI_PROFILEINFO/UI_PROFILEINFO_IPSECSADURATION_TOOLTIP"},
  };
  for (const auto& tip : tips) tip.first->setToolTip(text(tip.second));
}
