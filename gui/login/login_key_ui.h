// The SSL VPN login dialog: the gateway list with its measured delays and the best-gateway
// option, one of three credential pages chosen by the gateway's authentication kind, the
// remembered session's fields, and the small reactions of its boxes. It reports to the
// main window by signals only; the main window creates it, connects it and keeps it.
#pragma once

#include <QString>
#include <QStringList>

#include "basewidget.h"
#include "mcombobox_item.h"
#include "ui_config_records.h"

class QCloseEvent;
class QComboBox;
class QListWidget;
struct UISSL_LOGIN_INFO_S;
struct UISSL_LOGIN_RET_S;

namespace Ui {
class LoginKeyUI;
}

struct LoginKeyUIPrivate;

class LoginKeyUI : public basewidget {
  Q_OBJECT

 public:
  explicit LoginKeyUI(QWidget* parent = nullptr);
  ~LoginKeyUI() override;

  void initUI() override;
  void initValidator() override;
  void setLanguageText() override;
  void setUIStyle() override;
  void setToolTips() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // User name, password placeholder, check boxes and gateway text from the stored session.
  void LoginKeyUI_UserPwd_Init();
  // Reads the current connection's profile; false (after its box) when that failed.
  bool LoginKeyUI_Buffer_Init();
  // The first gateway row: the profile's default gateway, or the best one with that option.
  void LoginKeyUI_IPList_Init();
  void LoginKeyUI_Item_Add(QString text, int delay);
  // Chooses the credential page by the authentication kind and fills its certificate list.
  void LoginKeyUI_LoginPage_Init(int kind);
  void LoginKeyUI_Certificate_Init(QComboBox* list);
  // The current certificate row of the page of `kind`; -1 for a kind without certificates.
  int LoginKeyUI_GetCertIndex(int kind);
  // Writes the dialog's fields into `session` and stores it with the service.
  void LoginKeyUI_Remember_UserPwd(UISESSION_S& session);

  // One login attempt: the record, the link select, the login and the reaction to its result.
  void LoginKeyUI_SSL_Login();
  // The host check and cache clear the gateway asked for; true when the login may go on.
  bool LoginKeyUI_HostCheck_CacheClear(int hostCheck, int cacheClear);
  // Starts the tunnel; a success ends the login and closes the dialog.
  void LoginKeyUI_Cnem_Start(const UISSL_LOGIN_RET_S& answer);
  void LoginKeyUI_SSL_Logout();

 signals:
  void signal_setLoginSuccess(bool success);
  void signal_SendFirstLoginChangePSWDObject();
  void signal_setAutoFlag(bool flag);
  void signal_ShowMainui();
  void signal_LoginkeyUIDelete();
  void signal_MainUI_OpenHelp();

 private slots:
  int LoginKeyUI_Host_Check();
  int LoginKeyUI_Cache_Clear(int kind);
  void LoginKeyUI_IPName_Show(QString text, LINK_TYPE kind);
  void LoginKeyUI_Certificate_Refresh();
  void on_tb_refreshCertificate_2_clicked();
  void on_tb_refreshCertificate_clicked();
  void on_cb_autoLogin_stateChanged(int state);
  void on_cb_savePass_stateChanged(int state);
  void on_le_password_textEdited(QString text);
  void GetCodeStrSlot(QString codestr);
  void on_cb_Best_stateChanged(int state);
  void closeEvent(QCloseEvent* closeCvent) override;
  void on_le_username_textChanged(QString text);
  void LoginKeyUI_Plugin_SSLLogin();
  void LoginKeyUI_OpenHelp_slot();
  void LoginKeyUI_Change_AutoLogin_slot(bool flag);

 public slots:
  void LoginKeyUI_Login_click();
  void LoginKeyUI_AutoBest_IPList(QStringList strList);
  void LoginKeyUI_Refresh_IPList();
  int LoginKeyUI_GetCurrentIpIndex(QString ipStr);
  void LoginKeyUI_Plugin_Login();

 private:
  friend struct LoginKeyUITestAccess;

  void refillCertificates(QComboBox* list);
  void clearPasswordBoxes();
  bool isPasswordBox(const QObject* object) const;

  // The login sequence's steps and window moves.
  bool loginInputRefused();
  void reactToLoginResult(uint32_t result, const char* key, const UISSL_LOGIN_RET_S& answer);
  void reactToCodeResult(uint32_t result, const char* key, const UISSL_LOGIN_RET_S& answer);
  void firstLogin(const UISSL_LOGIN_RET_S& answer, const QString& tip, bool afterLogin);
  void askDynamicCode(uint32_t loginKind);
  void askUntrustedCertificate();
  void refuse(const char* key);
  void reShow(bool startModeZeroOnly);
  void showBoth();

  Ui::LoginKeyUI* ui;
  LoginKeyUIPrivate* d;
  UISSL_PROFILE_S* profile;
};
