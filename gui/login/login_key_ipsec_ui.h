// The L2TP/IPsec login dialog: the profile's gateway address, user name and password, the
// certificate list when the profile authenticates IPsec by certificate, the remembered
// session's fields and the small reactions of its boxes. Its login sends the request to the
// service and follows the service's status messages to the end. It reports to the main
// window by signals only; the main window creates it, connects it and keeps it.
#pragma once

#include "basewidget.h"
#include "ui_config_records.h"

class QComboBox;
class QEvent;
class QObject;

namespace Ui {
class LoginKeyIPSECUI;
}

struct LoginKeyIPSECUIPrivate;

class LoginKeyIPSECUI : public basewidget {
  Q_OBJECT

 public:
  explicit LoginKeyIPSECUI(QWidget* parent = nullptr);
  ~LoginKeyIPSECUI() override;

  void initUI() override;
  void initValidator() override;
  void setLanguageText() override;
  void setUIStyle() override;
  void setToolTips() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Reads the current connection's profile; false (after its box) when that failed.
  bool LoginKeyIPSECUI_Buffer_Init();
  // Check boxes, password placeholder, user name and gateway address from the stored session.
  void LoginKeyIPSECUI_UserPwd_Init();
  // Appends the service's certificates to `list` and to the full names kept beside it.
  void LoginKeyIPSECUI_Certificate_Init(QComboBox* list);
  // Writes the dialog's fields into `session` and stores it with the service.
  void LoginKeyIPSECUI_Remember_UserPwd(UISESSION_S& session);

 signals:
  void signal_setMainShow(bool show);
  void signal_setLoginSuccessIPSEC(bool success);
  void signal_AutoFlag(bool flag);

 private slots:
  void on_tb_refreshCertificate_clicked();
  void on_cb_autoLogin_stateChanged(int state);
  void on_cb_savePass_stateChanged(int state);
  void on_le_password_textEdited(QString text);
  void on_le_username_textChanged(QString text);
  void LoginKeyIPSECUI_Change_AutoLogin_slot(bool flag);

 public slots:
  void LoginKeyIPSECUI_Login();

 private:
  friend struct LoginKeyIPSECUITestAccess;

  Ui::LoginKeyIPSECUI* ui;
  LoginKeyIPSECUIPrivate* d;
  UIIPSEC_PROFILE_S* profile;
};
