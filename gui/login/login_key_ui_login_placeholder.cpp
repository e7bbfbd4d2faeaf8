// Stands in for the SSL login sequence until it is built: each entry writes one line and
// sends nothing.
#include "login_key_ui.h"
#include "login_key_ui_private.h"
#include "util_log.h"

void LoginKeyUI::LoginKeyUI_Login_click() {
  Util_WriteLog(0, 0, QStringLiteral("[Loginkey ui login clicked][login sequence not built]"));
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
