// The client's main window: banner, the connection combobox with its profile-editor
// button, connect and disconnect, the proxy link; it owns the tray icon and menu, the two
// event threads and the help viewer, and its orderly exit is the client's normal end.
#pragma once

#include <QString>
#include <QSystemTrayIcon>

#include "basewidget.h"
#include "plugin_login_fields.h"
#include "ui_config_records.h"
#include "ui_gateway.h"

class QCloseEvent;
class QEvent;
struct MainUIPrivate;
class Ui_MainUI;

class MainUI : public basewidget {
  Q_OBJECT

 public:
  explicit MainUI(QWidget* parent = nullptr);
  ~MainUI() override;

  void pluginInit();
  // Stops both event threads (wake and join); the early ends of the start-up call it.
  void stopEventThreads();

 signals:
  void signal_DoLogin();
  void signal_Main_DisAutoLogin(bool enabled);

 public slots:
  void MainUI_LoginKey_Show();
  void destructor();
  void MainUI_VnicError_Message();
  void MainUI_DhcpError_Message();
  void MainUI_Language_Changed();
  void on_cb_linkname_currentTextChanged(QString text);
  void MainUI_NewConnect_Show();
  void MainUI_ProfileDetail_Show();
  void MainUI_Option_Show();
  void MainUI_Connection_Create(QString name, LINK_TYPE type);
  void MainUI_Connection_Delete(QString name);
  void MainUI_Connection_ListItem_Delete(QString name);
  void MainUI_Connection_Stop();
  void MainUI_ConnectList_GetSaveReturn_Update(QString newName, QString oldName, LINK_TYPE type);
  void MainUI_ConnectList_Popup();
  void MainUI_ConnectName_Show(QString name, LINK_TYPE type);
  void MainUI_SysTrayIcon_ShowMain();
  void MainUI_SysTrayIcon_ShowAbout();
  void MainUI_SysTrayIcon_ShowChangePwd();
  void MainUI_SysTrayIcon_ExitMain_Pre();
  void MainUI_SysTrayIcon_ExitMain();
  void MainUI_SysTrayIcon_Changed(QString state);
  void MainUI_SysTrayIcon_Active(QSystemTrayIcon::ActivationReason reason);
  void MainUI_SysTrayIcon_ErrorReport();
  void MainUI_SysTrayIcon_Help();
  void MainUI_SysTrayIcon_DisAutoLogin();
  void MainUI_SysTrayIcon_CancelAutoLogin();
  void MainUI_GlobalLogin_GetLoginReturn_Update(bool success);
  void MainUI_UrgentLogout_Message();
  void MainUI_CnemReconn_Fail_Message();
  void MainUI_ShowSlot(bool NeedShow);
  void MainUI_SetAutoFlagSlot(bool flag);
  void MainUI_SetDisAutoStatus();
  void MainUI_UI_Show_Style(int showType, QString str);
  void MainUI_FirstLogin_ModifyPSWD();
  void on_pb_ProxySetting_clicked();
  void on_pb_Help_clicked();
  QString MainUI_UI_GetNewVersion(QString newClientPath);
  // 0: the installer is downloaded and the service asked to start the updater; 1: go on
  // with the login.
  int MainUI_UI_Update(UISSL_FIRST_CONN* sslFirstConn, UIFIRST_CONNECT_CONF_S* firstConnectReturn);
  // Writes the login event's fields into PluginInfo, then hands the login to the dialog.
  void MainUI_Plugin_Login(PluginLoginFields fields);
  void MainUI_Plugin_Stop_CNEM();
  void MainUI_Plugin_Start_CNEM();
  void MainUI_Plugin_ReadEventQueue();
  void MainUI_Plugin_SetLoginkeyUIExist();
  void MainUI_Plugin_HostCheck();
  void MainUI_Plugin_CacheClear(int flag);
  void MainUI_Plugin_GetInfo();
  void MainUI_Logout();
  void MainUI_Plugin_Logout();
  void MainUI_Plugin_Urgent_Logout();
  void MainUI_Plugin_Show_Main();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void initUI() override;
  void setLanguageText() override;
  void setUIStyle() override;
  // Escape closes through close(), so that closeEvent's rules hold for it too.
  void reject() override;

 private:
  friend class MainUITestAccess;

  void initConnectList();
  void insertConnectItem(const QString& name, int kind);
  // A profile row (kind SSL or IPsec) appended with its connections; its index.
  int appendProfileRow(const QString& name, int kind);
  void deleteProfile(const QString& name);
  bool readCurrentProfile();
  void updateConnectState();
  void initSysTrayIcon();
  void sslCacheClear();
  void showConnectSuccess();
  // The connect entry's text with the current connection's name, cut at 200 pixels.
  QString connectEntryText() const;
  void sendLogout(bool withUserLogoutFlag);
  // The window as after a disconnection: logged out, offline, the connect button and the
  // connection list back, shown.
  void showLoggedOut();
  // The manual-download box of a failed update check.
  void showUpdateFailed(const QString& url);
  // The two kinds of login launch.
  void launchSslLogin();
  void launchIpsecLogin();
  // What the four forced-logout notices share; `trayKey` may be null.
  void forcedLogout(const char* slotName, const char* infoLine, const char* trayKey, const char* boxKey);
  // Stops the threads and frees the tray, the list, the form record and the members.
  void releaseMembers();

  Ui_MainUI* ui;
  MainUIPrivate* d;
};
