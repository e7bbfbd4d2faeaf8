// Disconnecting and the orderly exit, the client's only normal end.
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QStandardItemModel>

#include <cstdlib>
#include <cstring>

#include "ddm_log.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "main_ui_testing.h"
#include "mcombobox_item.h"
#include "message_box.h"
#include "plugin_thread.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "ui_handshake.h"
#include "ui_instance_mutex.h"
#include "ui_ipsec.h"
#include "ui_plugin.h"
#include "ui_ssl_auth.h"
#include "urgent_thread.h"
#include "util_log.h"

namespace {

std::function<void(int)>& endProcessHook() {
  static std::function<void(int)> hook;
  return hook;
}

}  // namespace

void mainUiTestingSetExit(std::function<void(int)> endProcess) { endProcessHook() = std::move(endProcess); }

void MainUI::sslCacheClear() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Into ssl cache clear]"));
  UIContext* context = UIContext::getInstance();
  if (context->getCacheClearFlag() != 0 && context->getLinkType() == LINK_TYPE_SSL) {
    char key[256] = {0};
    uint32_t done = 0;
    Process_SslCacheClear(0, key, &done);
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                  done == 1 ? QStringLiteral("[Ssl cache clear succed!]") : QStringLiteral("[Ssl cache clear failed!]"));
  }
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Out ssl cache clear]"));
}

void MainUI::sendLogout(bool withUserLogoutFlag) {
  UIContext* context = UIContext::getInstance();
  char key[256] = {0};
  uint32_t done = 0;
  if (context->getLinkType() == LINK_TYPE_SSL) {
    if (withUserLogoutFlag) context->setUserLogoutFlag(true);
    Process_SslLogout(key, &done);
    if (withUserLogoutFlag) context->setUserLogoutFlag(false);
  } else if (context->getLinkType() == LINK_TYPE_IPSEC) {
    Process_IpsecLogout(key, &done);
  }
}

void MainUI::MainUI_Connection_Stop() {
  sslCacheClear();
  sendLogout(true);
  showLoggedOut();
}

void MainUI::showLoggedOut() {
  UIContext* context = UIContext::getInstance();
  context->setLoginState(false);
  context->setOffline(true);
  d->actChangePwd->setEnabled(false);
  ui->cb_linkname->setEnabled(true);
  ui->pb_connect->show();
  ui->pb_disConnect->hide();
  updateConnectState();
  show();
}

void MainUI::MainUI_SysTrayIcon_ExitMain_Pre() {
  if (UIContext::getInstance()->getStartMode() != 1) {
    MainUI_SysTrayIcon_ExitMain();
    return;
  }
  if (Process_BrowserEnableMutex() == 0) {
    Process_BrowserReleaseMutex();
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Plugin exit main][create mutex ok]"));
    MainUI_SysTrayIcon_ExitMain();
    return;
  }
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Plugin exit main][mutex existed]"));
  Process_SendLoginoutToPlugin();
}

void MainUI::MainUI_SysTrayIcon_ExitMain() {
  if (UIContext::getInstance()->getLoginState()) {
    sslCacheClear();
    sendLogout(false);
  }
  Process_ClientReleaseMutex();
  if (UIContext::getInstance()->getStartMode() == 1) Process_BrowserReleaseMutex();
  destructor();
}

void MainUI::stopEventThreads() {
  if (d->urgentThread != nullptr) {
    d->urgentThread->stop();
    delete d->urgentThread;
    d->urgentThread = nullptr;
  }
  if (d->pluginThread != nullptr) {
    d->pluginThread->stop();
    delete d->pluginThread;
    d->pluginThread = nullptr;
  }
}

void MainUI::releaseMembers() {
  if (d == nullptr) return;
  stopEventThreads();
  for (QAction* action : {d->actShowMain, d->actConnect, d->actDisconnect, d->actChangePwd, d->actOption, d->actAbout,
                          d->actExit, d->actCancelAutoLogin, d->actFaultReport, d->actHelp}) {
    delete action;
  }
  delete d->trayMenu;
  delete d->helpMenu;
  delete d->trayIcon;
  // The combobox shows the list: it lets go of it before the list goes.
  ui->cb_linkname->setModel(new QStandardItemModel(ui->cb_linkname));
  if (d->connectList != nullptr) {
    d->connectList->clear();  // the row widgets go with their rows
    delete d->connectList;
  }
  delete d->sslProfile;
  delete ui;
  delete d;
  ui = nullptr;
  d = nullptr;
}

void MainUI::destructor() {
  if (d == nullptr) return;  // the exit ran already
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Start main ui destructor]"));
  if (d->trayIcon != nullptr) d->trayIcon->hide();
  if (d->helpProcess != nullptr) {
    d->helpProcess->close();
    delete d->helpProcess;
    d->helpProcess = nullptr;
  }
  stopEventThreads();
  releaseMembers();
  Process_CloseAllSockets();
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[#################UI exit!#################]"));
  if (endProcessHook()) {
    endProcessHook()(0);
    return;
  }
  std::exit(0);
}

void MainUI::MainUI_Logout() {
  char key[256] = {0};
  uint32_t done = 0;
  if (Process_SslLogout(key, &done) != 0) {
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QStringLiteral("LoginKeyUI"),
                    0xFFFFFFFFu);
    return;
  }
  if (done == 1) return;
  Util_WarningBox(LanguageSetting::getInstance()->getText(QString::fromUtf8(key, static_cast<int>(strnlen(key, sizeof key)))),
                  QStringLiteral("LoginKeyUI"), 0xFFFFFFFFu);
}
