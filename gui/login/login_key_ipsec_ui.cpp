// Stands in for the IPsec login dialog until its form and its login are built: the dialog
// shows nothing of its own and its login writes one line and sends nothing.
#include "login_key_ipsec_ui.h"

#include "util_log.h"

LoginKeyIPSECUI::LoginKeyIPSECUI(QWidget* parent)
    : basewidget(parent), ui(nullptr), d(nullptr), profile(new UIIPSEC_PROFILE_S{}) {
  setWindowModality(Qt::WindowModal);
}

LoginKeyIPSECUI::~LoginKeyIPSECUI() { delete profile; }

void LoginKeyIPSECUI::initUI() { basewidget::initUI(); }
void LoginKeyIPSECUI::initValidator() {}
void LoginKeyIPSECUI::setLanguageText() {}
void LoginKeyIPSECUI::setUIStyle() {}
void LoginKeyIPSECUI::setToolTips() {}

bool LoginKeyIPSECUI::eventFilter(QObject* watched, QEvent* event) { return basewidget::eventFilter(watched, event); }

bool LoginKeyIPSECUI::LoginKeyIPSECUI_Buffer_Init() { return false; }
void LoginKeyIPSECUI::LoginKeyIPSECUI_UserPwd_Init() {}
void LoginKeyIPSECUI::LoginKeyIPSECUI_Certificate_Init(QComboBox*) {}
void LoginKeyIPSECUI::LoginKeyIPSECUI_Remember_UserPwd(UISESSION_S&) {}

void LoginKeyIPSECUI::on_tb_refreshCertificate_clicked() {}
void LoginKeyIPSECUI::on_cb_autoLogin_stateChanged(int) {}
void LoginKeyIPSECUI::on_cb_savePass_stateChanged(int) {}
void LoginKeyIPSECUI::on_le_password_textEdited(QString) {}
void LoginKeyIPSECUI::on_le_username_textChanged(QString) {}
void LoginKeyIPSECUI::LoginKeyIPSECUI_Change_AutoLogin_slot(bool) {}

void LoginKeyIPSECUI::LoginKeyIPSECUI_Login() {
  Util_WriteLog(0, 0, QStringLiteral("[IPSEC login clicked][login sequence not built]"));
}
