// The connection profile editor: creates, imports, shows, changes and exports one SSL VPN or
// L2TP/IPsec profile. The owner sets the UI state's new-profile flag first, then constructs,
// calls initialize() and exec(); results come back only through the two signals.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

#include "basewidget.h"
#include "mcombobox_item.h"
#include "ui_config_records.h"

class QLineEdit;
class Ui_ProfileInfoUI;

struct ProfileInfoUIPrivate {
  int lastScrollValue = 0;
  QString profileFileName;
  QString styleMenuSelected;
  QString styleMenuNormal;
  QString styleSubMenuSelected;
  QString styleSubMenuNormal;
  QString styleSubMenuDisabled;
  QPixmap iconSsl, iconIpsec, iconImport, iconExport, iconRedDot, iconGrayDot;
  bool tunnelPasswordEdited = false;
  bool presharedKeyEdited = false;
  int defaultGatewayIndex = -1;
};

class ProfileInfoUI : public basewidget {
  Q_OBJECT

 public:
  explicit ProfileInfoUI(QWidget* parent = nullptr);
  ~ProfileInfoUI() override;

  void initUI() override;
  void initValidator() override;
  void setLanguageText() override;
  void setToolTips() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Both secret fields are emptied before exec() returns.
  void done(int result) override;

  void showSSLPageOnly();
  void showIPSecPageOnly();
  void setRouteWidgetsEnabled(bool on);

  // The page checks create (false) and save (true) run before anything is written.
  bool checkSSLPage(bool skipNameCheck);
  bool checkIPSecPage(bool skipNameCheck);

  // The address rules of the gateway, LNS and IPsec server fields and of the route list.
  static bool isIPv4Address(const QString& text);
  static bool isHostName(const QString& text);
  // Empty, "00" and "000" dotted parts become "0".
  static void normalizeAddress(QString& text);

  Ui_ProfileInfoUI* form() const { return ui; }
  const ProfileInfoUIPrivate& state() const { return *d; }

 signals:
  void signal_newconnect(QString name, LINK_TYPE type);
  void signal_sendNewConnect(QString newName, QString oldName, LINK_TYPE type);

 private slots:
  void ProfileInfoUI_MenuSSL_Click();
  void ProfileInfoUI_MenuIPSec_Click();
  void ProfileInfoUI_MenuInput_Click();
  void ProfileInfoUI_MenuOutput_Click();
  void ProfileInfoUI_IPSecL2TPSetting_Click();
  void ProfileInfoUI_IPSecIPSecSetting_Click();
  void ProfileInfoUI_ScrollIPSec_Changed(int value);
  void ProfileInfoUI_BestAdd_Click();
  void ProfileInfoUI_SSLConnect_DelServer();
  void ProfileInfoUI_SSLConnect_AddServer(QString address, QString port);
  void ProfileInfoUI_NewVPNNetwork_Show();
  void ProfileInfoUI_IPSECConnect_DelIP();
  void ProfileInfoUI_IPSECConnect_AddIP(QString address, QString mask);
  void ProfileInfoUI_IPSec_Use();
  void ProfileInfoUI_Tunnel_Use();
  void ProfileInfoUI_Router_Use();
  void on_rb_ModeConfig_clicked();
  void on_rb_HandConfig_clicked();
  void ProfileInfoUI_PreSharedKey_Use();
  void ProfileInfoUI_USBKey_Use();
  void ProfileInfoUI_IKEPFS_Use();
  void ProfileInfoUI_SSLConnectName_Set(QString text);
  void ProfileInfoUI_IpsecConnectName_Set(QString text);
  bool ProfileInfoUI_SSLConnect_WriteInit(QString fileName);
  bool ProfileInfoUI_IPSECConnect_WriteInit(QString fileName);
  void ProfileInfoUI_Connect_ReadInit(QString fileName);
  void ProfileInfoUI_Connect_Create();
  void ProfileInfoUI_Connect_Save();
  void ProfileInfoUI_IPSec_MainMode_Choice();
  void ProfileInfoUI_IPSec_AggressiveMode_Choice();
  void ProfileInfoUI_IPSec_ID_Choice(int index);
  void ProfileInfoUI_Profile_Input();
  void on_le_tunnelPassword_textEdited(QString text);
  void on_le_statusConfirm_textEdited(QString text);
  void on_pb_SetPriorGateway_clicked();
  void on_cb_LNSServer_stateChanged(int state);
  void on_le_connectNameSSL_textChanged(QString text);
  void on_le_connectNameIPSEC_textChanged(QString text);
  void on_le_descriptionMsgSSL_textChanged(QString text);
  void on_le_descriptionMsgIPSEC_textChanged(QString text);
  void on_le_localGatewayName_textChanged(QString text);
  void on_le_remoteGatewayName_textChanged(QString text);

 private:
  void setLinkNameState();
  int ipsecBoundary() const;
  void markSubMenuL2tp();
  void markSubMenuIpsec();

  bool checkSSLGatewayNotEmpty();
  bool checkPortNotEmpty();
  bool checkLNSNotEmpty();
  bool checkIPSecFieldsNotEmpty(const QString& tunnelName);
  bool checkConnectName(const QString& name);
  bool isProfileNameFree(const QString& name);
  bool checkFieldBytes(QLineEdit* field, int limit);
  void resetSSLBorders();
  void resetIPSecBorders();
  bool checkGatewayInput(const QString& address, const QString& port);
  bool checkGatewayExists(const QString& address);
  bool checkRouteExists(const QString& address, const QString& mask);
  QLineEdit* currentNameField() const;
  void showEditorBox(QMessageBox::Icon icon, const QString& title, const QString& text);

  bool writeProfile(const QByteArray& name, LINK_TYPE type, const void* record);
  bool readProfile(const QByteArray& name, LINK_TYPE type);
  bool checkSSLRecord(const UISSL_PROFILE_S* record);
  bool checkIPSecRecord(const UIIPSEC_PROFILE_S* record);
  void fillSSLPage(const UISSL_PROFILE_S* record);
  void fillIPSecPage(const UIIPSEC_PROFILE_S* record);
  // After a write: the configuration with the service's new session, or the time-out box.
  bool rereadSystemProfile();

  Ui_ProfileInfoUI* ui;
  ProfileInfoUIPrivate* d;
  // Off once the stored profile could not be read whole: a default page never overwrites it.
  bool storedProfileRead = true;
  // The texts each mirrored or byte-limited field held before its last change.
  QString acceptedName, acceptedDescription, acceptedLocalName, acceptedRemoteName;
};
