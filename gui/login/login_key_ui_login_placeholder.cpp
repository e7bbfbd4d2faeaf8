// Stands in for the SSL login sequence and the plugin's login until they are built: each
// entry writes one line and sends nothing.
#include "login_key_ui.h"
#include "login_key_ui_private.h"
#include "util_log.h"

void LoginKeyUI::LoginKeyUI_Login_click() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui login clicked][login sequence not built]"));
}

void LoginKeyUI::LoginKeyUI_Plugin_Login() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui plugin login][not built]"));
}

void LoginKeyUI::LoginKeyUI_Plugin_SSLLogin() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui plugin ssl login][not built]"));
}

// Failure (1) until the host check and cache clear are built, never a pretended success.
int LoginKeyUI::LoginKeyUI_Host_Check() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui host check][not built]"));
  return 1;
}

int LoginKeyUI::LoginKeyUI_Cache_Clear(int) {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui cache clear][not built]"));
  return 1;
}

void LoginKeyUI::GetCodeStrSlot(QString codestr) { d->dynamicCode = codestr; }
