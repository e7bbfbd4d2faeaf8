// The IPsec login launch until its dialog lands: it logs that it was reached.
#include "ddm_log.h"
#include "main_ui.h"
#include "util_log.h"

void MainUI::notBuiltYet(const char* slot) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                QStringLiteral("[") + QLatin1String(slot) + QStringLiteral("][not built yet]"));
}

void MainUI::launchIpsecLogin() { notBuiltYet("MainUI_LoginKey_Show"); }
