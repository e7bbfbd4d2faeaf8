// The service's notifications as the main window meets them: the forced logouts, the
// IPsec status texts; the loss of the service ends the client through the orderly exit.
#include <QAction>

#include "ddm_log.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "show_style.h"
#include "tray_message.h"
#include "ui_context.h"
#include "ui_instance_mutex.h"
#include "ui_plugin.h"
#include "ui_ssl_auth.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

void info(const QString& line) { Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, line); }

}  // namespace

void MainUI::forcedLogout(const char* slotName, const char* infoLine, const char* trayKey, const char* boxKey) {
  UIContext* context = UIContext::getInstance();
  if (context->getStartMode() == 1) {
    // The browser plugin's process holds its mutex while it runs: it is told and decides;
    // without it nobody drives this client any more.
    if (Process_BrowserEnableMutex() != 0) {
      info(QStringLiteral("++==++into ") + QLatin1String(slotName) + QStringLiteral("()"));
      Process_SendLoginoutToPlugin();
      return;
    }
    info(QStringLiteral("++==++into ") + QLatin1String(slotName) + QStringLiteral("()1"));
    MainUI_SysTrayIcon_ExitMain();
    return;
  }
  info(QLatin1String(infoLine));
  sslCacheClear();
  if (trayKey != nullptr) Util_ShowTrayMessage(d->trayIcon, text(trayKey));
  // The gateway's session is gone whatever the link type; the answer changes nothing here.
  char key[256] = {0};
  uint32_t done = 0;
  Process_SslLogout(key, &done);
  Util_WarningBox(text(boxKey), QStringLiteral("MainUI"), 0xFFFFFFFFu);
  if (d == nullptr) return;  // the box's event loop ran the orderly exit
  showLoggedOut();
}

void MainUI::MainUI_UrgentLogout_Message() {
  forcedLogout("MainUI_UrgentLogout_Message", "[Main ui received urgent logout message]",
               "/UI_MAIN/UI_MAIN_OFFLINE_FORCED", "/UI_MAIN/UI_MAIN_OFFLINE_FORCED");
}

void MainUI::MainUI_VnicError_Message() {
  forcedLogout("MainUI_VnicError_Message", "[Main ui received vnicError message]", nullptr,
               "/UI_MAIN/UI_MAIN_CNEM_VNIC_ERROR");
}

void MainUI::MainUI_DhcpError_Message() {
  forcedLogout("MainUI_DhcpError_Message", "[Main ui received dhcpError message]", nullptr,
               "/UI_MAIN/UI_MAIN_CNEM_DHCP_ERROR");
}

void MainUI::MainUI_CnemReconn_Fail_Message() {
  forcedLogout("MainUI_CnemReconn_Fail_Message", "[Main ui received ccnemReconn fail message]",
               "/UI_MAIN/UI_MAIN_CNEM_RECONNENT_FAIL", "/UI_MAIN/UI_MAIN_CNEM_RECONNENT_FAIL_LOGIN_AGAIN");
}

void MainUI::MainUI_UI_Show_Style(int showType, QString str) {
  info(QStringLiteral("[Main ui received the show style singal][show type is ") + QString::number(showType) +
       QStringLiteral(",str is ") + str + QStringLiteral("]"));
  Util_ShowStyle(showType, str);
  if (d == nullptr) return;  // the box's event loop ran the orderly exit
  if (showType == SHOW_STYLE_ERROR_BOX) MainUI_Connection_Stop();
}
