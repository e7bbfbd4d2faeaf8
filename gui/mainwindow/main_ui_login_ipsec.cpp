// The L2TP/IPsec login launch: no request first; the dialog is run, or logs in at once,
// hidden, when the session remembers the password and logs in automatically.
#include <QPointer>

#include "ddm_log.h"
#include "language_setting.h"
#include "login_dialog_reaper.h"
#include "login_key_ipsec_ui.h"
#include "main_ui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_context.h"

void MainUI::launchIpsecLogin() {
  if (d->loginDialogOpen) return;
  d->loginDialogOpen = true;
  MainUI_SysTrayIcon_Changed(QStringLiteral("00"));
  // The session is looked up before the dialog is made: the dialog's set-up would show the
  // same warning a second time, and an unshown dialog would only hold the flag.
  UIContext* context = UIContext::getInstance();
  const UISESSION_S* session =
      SystemProfile::getInstance()->getSession(Util_GetIniFileName(context->getConnectName()));
  if (session == nullptr) {
    Util_WarningBox(LanguageSetting::getInstance()->getText(
                        QStringLiteral("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL")),
                    QStringLiteral("MainUI"), 0xFFFFFFFFu);
    if (d == nullptr) return;
    d->loginDialogOpen = false;
    updateConnectState();
    return;
  }
  // The dialog's set-up may read the sessions anew: keep the two flags, not the record.
  const bool rememberPassword = session->RemPwd != 0;
  const bool autoLogin = session->AutoLogin != 0;
  auto* dialog = new LoginKeyIPSECUI(this);
  dialog->initialize();
  connect(dialog, SIGNAL(signal_setMainShow(bool)), this, SLOT(MainUI_ShowSlot(bool)));
  connect(dialog, SIGNAL(signal_setLoginSuccessIPSEC(bool)), this, SLOT(MainUI_GlobalLogin_GetLoginReturn_Update(bool)));
  connect(dialog, SIGNAL(signal_AutoFlag(bool)), this, SLOT(MainUI_SetAutoFlagSlot(bool)));

  context->setIpsecAutoLoginFlag(autoLogin);
  QPointer<LoginKeyIPSECUI> guard(dialog);
  if (rememberPassword && autoLogin) {
    dialog->hide();
    dialog->LoginKeyIPSECUI_UserPwd_Init();
    dialog->LoginKeyIPSECUI_Login();
  } else {
    dialog->exec();
  }
  if (d == nullptr) return;  // the login's event loops ran the orderly exit
  d->loginDialogOpen = false;
  LoginDialogReaper::letGo(guard);
  showConnectSuccess();
}
