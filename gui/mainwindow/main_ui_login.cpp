// The login launch from the connect button, the tray and the start-up, and what the main
// window does with the login dialogs' results.
#include <QAction>
#include <QPointer>

#include <cstring>

#include "ddm_log.h"
#include "host_system.h"
#include "language_setting.h"
#include "login_dialog_reaper.h"
#include "login_key_ui.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "record_text.h"
#include "site_pref_request.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "tray_message.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

void warn(const QString& text) { Util_WarningBox(text, QStringLiteral("MainUI"), 0xFFFFFFFFu); }

void debug(const QString& line) { Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, line); }

UISESSION_S* currentSession() {
  return SystemProfile::getInstance()->getSession(Util_GetIniFileName(UIContext::getInstance()->getConnectName()));
}

void logGatewayList(const UISSL_FIRST_CONN& request) {
  debug(QStringLiteral("[AUTO_BEST_NEED print==============================]"));
  debug(QStringLiteral("[AutoBest enable is  ") + QString::number(request.uiAutoBest));
  debug(QStringLiteral("[BestNum is  ") + QString::number(request.uiGatewayNum));
  for (uint32_t i = 0; i < request.uiGatewayNum && i < UIGATEWAY_ENTRY_COUNT; ++i) {
    const UIGATEWAY_ENTRY_S& entry = request.astGateways[i];
    debug(QStringLiteral("[Ip is  ") + QString::fromUtf8(recordText(entry.Address)) + QStringLiteral("]"));
    debug(QStringLiteral("[Port is  ") + QString::number(entry.Port) + QStringLiteral("]"));
  }
  debug(QStringLiteral("[AUTO_BEST_NEED print==============================]"));
}

}  // namespace

void MainUI::MainUI_LoginKey_Show() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[main ui ][into main ui loginkey show]"));
  const int linkType = UIContext::getInstance()->getLinkType();
  if (linkType == LINK_TYPE_SSL) {
    launchSslLogin();
  } else if (linkType == LINK_TYPE_IPSEC) {
    launchIpsecLogin();
  } else {
    warn(text("/UI_MAIN/UI_MAIN_NO_AVAILABLE_CONNECTION"));
    if (d != nullptr) showConnectSuccess();
  }
}

void MainUI::launchSslLogin() {
  UIContext* context = UIContext::getInstance();
  const bool pluginMode = context->getStartMode() == 1;
  UISSL_FIRST_CONN request;
  if (pluginMode) {
    SitePref_FillPlugin(&request, context->getPluginInfo());
  } else {
    if (!readCurrentProfile()) return;
    const UISESSION_S* session = currentSession();
    if (session == nullptr) {
      warn(text("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"));
      return;
    }
    const QString gateway = SitePref_GatewayText(*d->sslProfile, *session);
    debug(QStringLiteral("[Show main ui][ui read LastLoginAddr is ") + gateway + QStringLiteral("]"));
    SitePref_FillNormal(&request, *d->sslProfile, gateway);
  }
  request.uiLanguageType = SitePref_LanguageType(LanguageSetting::getInstance()->getLanguageId(),
                                                 SystemProfile::getInstance()->getLanguageId());
  debug(QStringLiteral("[Set the first ui languagetype is ][") + QString::number(request.uiLanguageType) +
        QStringLiteral("]"));
  logGatewayList(request);

  context->setAuthKind(0);
  UIFIRST_CONNECT_CONF_S answer;
  std::memset(&answer, 0, sizeof answer);
  char key[256] = {0};
  uint32_t result = 0;
  const uint32_t failed = Process_SitePref(&request, &answer, key, &result);
  // Stored whatever came back: after a failure this is a cleared gateway.
  context->setSitePrefReturn(answer.stBestGateway);
  if (failed != 0) {
    warn(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR);
    return;
  }
  if (result != UIFIRST_CONNECT_SUCCESS) {
    warn(LanguageSetting::getInstance()->getText(QString::fromUtf8(recordText(key, sizeof key))));
    return;
  }
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Show mainUI login key][UI Site Pref return OK]"));
  if (MainUI_UI_Update(&request, &answer) != 1) {
    if (d != nullptr) showConnectSuccess();
    return;
  }
  if (d == nullptr || d->loginDialogOpen) return;

  auto* dialog = new LoginKeyUI(this);
  d->loginDialogOpen = true;
  d->actConnect->setEnabled(false);
  dialog->initialize();
  connect(dialog, SIGNAL(signal_ShowMainui()), this, SLOT(show()));
  connect(dialog, SIGNAL(signal_setLoginSuccess(bool)), this, SLOT(MainUI_GlobalLogin_GetLoginReturn_Update(bool)));
  connect(dialog, SIGNAL(signal_SendFirstLoginChangePSWDObject()), this, SLOT(MainUI_FirstLogin_ModifyPSWD()));
  connect(dialog, SIGNAL(signal_setAutoFlag(bool)), this, SLOT(MainUI_SetAutoFlagSlot(bool)));
  connect(dialog, SIGNAL(signal_LoginkeyUIDelete()), this, SLOT(MainUI_Plugin_SetLoginkeyUIExist()));
  connect(dialog, SIGNAL(signal_MainUI_OpenHelp()), this, SLOT(MainUI_SysTrayIcon_Help()));

  if (pluginMode) {
    // The plugin's dialog lives, hidden, for the whole run: it carries out its logins.
    dialog->hide();
    MainUI_Plugin_ReadEventQueue();
    if (d != nullptr) showConnectSuccess();
    return;
  }

  const UISESSION_S* session = currentSession();
  if (session == nullptr) {
    // An unshown dialog would otherwise hold the flag and block every later login.
    d->loginDialogOpen = false;
    dialog->deleteLater();
    updateConnectState();
    return;
  }
  QPointer<LoginKeyUI> guard(dialog);
  if (session->RemPwd != 0 && session->AutoLogin != 0) {
    dialog->hide();
    bool deleteSignalled = false;
    const QMetaObject::Connection noted =
        connect(dialog, &LoginKeyUI::signal_LoginkeyUIDelete, this, [&deleteSignalled] { deleteSignalled = true; });
    dialog->LoginKeyUI_UserPwd_Init();
    dialog->LoginKeyUI_Login_click();
    disconnect(noted);
    if (d == nullptr) return;  // the login's event loops ran the orderly exit
    // Done with, whether or not it said so: a hidden dialog that never says so would hold
    // the flag for the whole run.
    if (guard != nullptr && guard->isHidden() && !deleteSignalled) d->loginDialogOpen = false;
    LoginDialogReaper::letGo(guard);
    showConnectSuccess();
    return;
  }
  dialog->exec();
  if (d == nullptr) return;
  d->loginDialogOpen = false;
  LoginDialogReaper::letGo(guard);
  showConnectSuccess();
}

void MainUI::showConnectSuccess() {
  UIContext* context = UIContext::getInstance();
  if (!context->getLoginState()) {
    ui->cb_linkname->hidePopup();
    ui->cb_linkname->setEnabled(true);
    ui->pb_connect->show();
    ui->pb_disConnect->hide();
    updateConnectState();
    return;
  }
  context->setConnectName(ui->cb_linkname->currentText());
  ui->cb_linkname->hidePopup();
  ui->cb_linkname->setEnabled(false);
  ui->pb_connect->hide();
  ui->pb_disConnect->show();
  updateConnectState();
  if (context->getLinkType() == LINK_TYPE_SSL) Util_ShowTrayMessage(d->trayIcon, text("/UI_MAIN/UI_MAIN_CONNECT_SUCCESS"));
  Util_HideMainWindow(this);
}

void MainUI::MainUI_GlobalLogin_GetLoginReturn_Update(bool success) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                QStringLiteral("[Main ui get login return][ret  is ") + QString::number(success ? 1 : 0) +
                    QStringLiteral("]"));
  UIContext* context = UIContext::getInstance();
  if (success) {
    context->setLoginState(true);
    context->setOffline(false);
    if (context->getLinkType() == LINK_TYPE_SSL) {
      d->actChangePwd->setEnabled(context->getAuthKind() != 1);
    } else if (context->getLinkType() == LINK_TYPE_IPSEC) {
      d->actChangePwd->setEnabled(false);
    }
  } else {
    context->setOffline(true);
    context->setLoginState(false);
    d->actChangePwd->setEnabled(false);
  }
  showConnectSuccess();
}

void MainUI::MainUI_FirstLogin_ModifyPSWD() { MainUI_Connection_Stop(); }

void MainUI::MainUI_ShowSlot(bool) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Main ui received the ipsec connect failed singal]"));
  MainUI_Connection_Stop();
}

void MainUI::MainUI_SetAutoFlagSlot(bool flag) { d->actCancelAutoLogin->setEnabled(flag); }
