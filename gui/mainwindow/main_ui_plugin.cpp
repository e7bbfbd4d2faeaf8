// The browser plugin's requests in plugin start mode: its proxy taken at start, the login
// handed to the hidden SSL dialog (kept until the dialog exists), the tunnel, host-check and
// cache-clear requests answered with tips, the information record, logout, and the browser
// opened on the gateway's page.
#include <QAction>
#include <QProcess>

#include <cstring>

#include "ddm_log.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "record_text.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "tray_message.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "ui_instance_mutex.h"
#include "ui_plugin.h"
#include "util_log.h"

namespace {

constexpr quint32 kTipSuccess = 0;
constexpr quint32 kTipFailure = 1;
constexpr int kPendingLogin = 1;
constexpr int kTunnelModeForPlugin = 2;

void info(const QString& line) { Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, line); }

QString keyText(const char* key) {
  return LanguageSetting::getInstance()->getText(QString::fromUtf8(recordText(key, 256)));
}

QString overtime() { return LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR; }

const QString kTag = QStringLiteral("MainUI");

void tipSuccess(const QString& text) { Util_WarningBox(text, kTag, kTipSuccess); }
void tipFailure(const QString& text) { Util_ErrorBox(text, kTag, kTipFailure); }

}  // namespace

void MainUI::pluginInit() {
  info(QStringLiteral("[Main ui plugin init][into main ui plugin init]"));
  SystemProfile* profile = SystemProfile::getInstance();
  const PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
  const QString proxy = QString::fromUtf8(recordText(plugin->ProxyHost));
  if (proxy == QLatin1String("NoProxy")) {
    profile->setProxyType(0);
    profile->setProxyAddress(QString());
    profile->setProxyAccount(QString());
    profile->setProxyPassword(QString());
  } else {
    const int colon = proxy.indexOf(QLatin1Char(':'));
    const QString scheme = colon < 0 ? proxy : proxy.left(colon);
    const QString host = colon < 0 ? proxy : proxy.mid(colon + 1);
    if (scheme == QLatin1String("Https")) {
      profile->setProxyType(3);
    } else if (scheme == QLatin1String("Socks5")) {
      profile->setProxyType(2);
    }
    profile->setProxyAddress(host);
  }
  profile->setProxyPort(plugin->iProxyPort);
  profile->save();
  info(QStringLiteral("[Main ui plugin init][finish main ui plugin init]"));
}

void MainUI::MainUI_Plugin_Login(PluginLoginFields fields) {
  PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
  const PluginLoginText& text = fields.get();
  std::memcpy(plugin->UserName, text.UserName, sizeof plugin->UserName);
  std::memcpy(plugin->Password, text.Password, sizeof plugin->Password);
  std::memcpy(plugin->VerifyCode, text.VerifyCode, sizeof plugin->VerifyCode);
  if (d->loginDialogOpen) {
    info(QStringLiteral("[Main ui plugin login][emit login signal to loginkey ui]"));
    emit signal_DoLogin();
    return;
  }
  info(QStringLiteral("[Main ui plugin login][push login signal to queue]"));
  d->pendingPluginLogins.append(kPendingLogin);
}

void MainUI::MainUI_Plugin_ReadEventQueue() {
  while (!d->pendingPluginLogins.isEmpty()) {
    if (d->pendingPluginLogins.takeFirst() == kPendingLogin) emit signal_DoLogin();
    if (d == nullptr) return;  // a login's event loop ran the orderly exit
  }
}

void MainUI::MainUI_Plugin_SetLoginkeyUIExist() {
  info(QStringLiteral("[Main ui plugin set login key ui][login key ui closed]"));
  d->loginDialogOpen = false;
}

void MainUI::MainUI_Plugin_Start_CNEM() {
  info(QStringLiteral("[Main ui plugin start cnem][into main ui plugin start cnem]"));
  info(QStringLiteral("[Main ui plugin start cnem][tunnel mode is ") + QString::number(kTunnelModeForPlugin) +
       QStringLiteral("]"));
  char key[256] = {0};
  uint32_t done = 0;
  if (Process_SslCnemStart(kTunnelModeForPlugin, key, &done) != 0) {
    info(QStringLiteral("[Main ui plugin start cnem][cnem faild to send tip to plugin]"));
    tipFailure(overtime());
    return;
  }
  if (done == 1) {
    info(QStringLiteral("[Main ui plugin start cnem][cenm succed!]"));
    MainUI_GlobalLogin_GetLoginReturn_Update(true);
    info(QStringLiteral("[Main ui plugin start cnem][cnem success to send tip to plugin"));
    tipSuccess(QStringLiteral("Cenm succed"));
    UIContext::getInstance()->setCnemStarted(true);
    return;
  }
  info(QStringLiteral("[Main ui plugin start cnem][cnem faild to send tip to plugin]"));
  tipFailure(keyText(key));
  MainUI_Logout();
}

void MainUI::MainUI_Plugin_Stop_CNEM() {
  info(QStringLiteral("[Main ui plugin stop cnem][into main ui plugin stop cnem]"));
  char key[256] = {0};
  uint32_t done = 0;
  if (Process_SslStopCnem(key, &done) != 0) {
    info(QStringLiteral("[Main ui plugin stop cnem][stop cnem error]"));
    tipFailure(overtime());
    return;
  }
  if (done == 1) {
    info(QStringLiteral("[Main ui plugin stop cnem][stop cnem success]"));
    tipSuccess(QStringLiteral("stop cnem success"));
    UIContext::getInstance()->setCnemStarted(false);
    Util_ShowTrayMessage(d->trayIcon,
                         LanguageSetting::getInstance()->getText(QStringLiteral("/UI_MAIN/UI_MAIN_STOP_CNEM_SUCCESS")));
    return;
  }
  info(QStringLiteral("[Main ui plugin stop cnem][stop cnem faild]"));
  tipFailure(keyText(key));
}

void MainUI::MainUI_Plugin_HostCheck() {
  info(QStringLiteral("[Main ui plugin host check][into main ui host check]"));
  char key[256] = {0};
  uint32_t done = 0;
  if (Process_SslHostCheck(key, &done) != 0) {
    info(QStringLiteral("[Main ui plugin host check][host check failed to sent tip to plugin]"));
    tipFailure(overtime());
    return;
  }
  if (done == 1) {
    info(QStringLiteral("[Main ui plugin host check][host check succed to sent tip to plugin]"));
    tipSuccess(QStringLiteral("host check success"));
    return;
  }
  info(QStringLiteral("[Main ui plugin host check][host check error to sent tip to plugin]"));
  tipFailure(keyText(key));
}

void MainUI::MainUI_Plugin_CacheClear(int flag) {
  info(QStringLiteral("[Main ui plugin cache clear][into main ui plugin cache clear,flag is ") + QString::number(flag) +
       QStringLiteral("]"));
  char key[256] = {0};
  uint32_t done = 0;
  if (Process_SslCacheClear(static_cast<uint32_t>(flag), key, &done) != 0) {
    info(QStringLiteral("[Main ui plugin cache clear][cache clear faild to send tip to plugin]"));
    tipFailure(overtime());
    return;
  }
  if (done == 1) {
    tipSuccess(QStringLiteral("cache clear success"));
    return;
  }
  info(QStringLiteral("cache clear error to send tip to plugin"));
  tipFailure(keyText(key));
}

void MainUI::MainUI_Plugin_GetInfo() {
  info(QStringLiteral("[Main ui plugin get info][into main ui plugin get info]"));
  const PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
  if (plugin == nullptr) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, QStringLiteral("[Main ui plugin get info][plugin info is null]"));
    return;
  }
  UIPLUGIN_INFO_S record;
  std::memset(&record, 0, sizeof record);
  record.uiWord0 = plugin->LoginRetFirst;
  record.uiWord4 = plugin->LoginRetSecond;
  recordCopyText(record.szText, sizeof record.szText - 1, plugin->LoginRetText);
  recordCopyText(record.szUserName, sizeof record.szUserName - 1, plugin->UserName);
  recordCopyText(record.szLoginAddr, sizeof record.szLoginAddr - 1, plugin->LoginAddr);
  record.ucFlag = UIContext::getInstance()->getCnemStarted() ? 1 : 0;
  std::memcpy(record.aucBytes972, plugin->Reserved, sizeof record.aucBytes972);
  Process_SendInfoToPlugin(&record);
}

void MainUI::MainUI_Plugin_Logout() {
  info(QStringLiteral("[Main ui plugin log out][into main ui log out]"));
  MainUI_SysTrayIcon_ExitMain();
}

void MainUI::MainUI_Plugin_Urgent_Logout() {
  info(QStringLiteral("[Main ui plugin urgent log out][into main ui plugin urgent log out]"));
  MainUI_SysTrayIcon_ExitMain();
}

void MainUI::MainUI_Plugin_Show_Main() {
  info(QStringLiteral("[Main ui plugin show main][into main ui plugin show main]"));
  if (Process_BrowserEnableMutex() != 0) {
    info(QStringLiteral("[Main ui plugin show main][ui broswer enable mutex is error]"));
    // No caller tag: a box even in plugin start mode.
    Util_WarningBox(LanguageSetting::getInstance()->getText(QStringLiteral("UI_MAIN/UI_MAIN_BROWSER_EXIST")), QString(),
                    0xFFFFFFFFu);
    return;
  }
  Process_BrowserReleaseMutex();
  const PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
  const QString address = QStringLiteral("https://") + Util_GetAddrHost(QString::fromUtf8(recordText(plugin->LoginAddr))) +
                          QStringLiteral("/index.html");
  const QString browser = QString::fromUtf8(recordText(plugin->BrowserPath));
  // Detached, so the browser outlives the client (a child QProcess would be killed with it);
  // the address is its one argument and no command line is parsed.
  if (!QProcess::startDetached(browser, QStringList{address})) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                  QStringLiteral("[Main ui plugin show main][the browser did not start]"));
  }
  info(QStringLiteral("[Main ui plugin show main][plugin info browser dir is ") + browser + QStringLiteral("]"));
  info(QStringLiteral("[Main ui plugin show main][browser dir is ") + browser + QStringLiteral("]"));
  info(QStringLiteral("[Main ui plugin show main][gate dir is ") + address + QStringLiteral("]"));
}
