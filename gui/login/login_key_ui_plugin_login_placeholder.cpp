// Stands in for the browser plugin's logins until they are built: each entry writes one
// line and sends nothing.
#include "login_key_ui.h"
#include "util_log.h"

void LoginKeyUI::LoginKeyUI_Plugin_Login() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui plugin login][not built]"));
}

void LoginKeyUI::LoginKeyUI_Plugin_SSLLogin() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui plugin ssl login][not built]"));
}
