// The tray icon and its menu, the dialog launchers, cancel auto-login and the help viewer.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>

#include <cstring>
#include <memory>

#include "aboutui.h"
#include "break_down_submit.h"
#include "change_pwd.h"
#include "ddm_log.h"
#include "host_system.h"
#include "image_file.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "message_box.h"
#include "optionsetui.h"
#include "proxysetting.h"
#include "shared_constants.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_context.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

constexpr int kMaxHelpPathBytes = 260;

// Runs one dialog at a time: the busy flag keeps a second copy from starting.
template <typename Dialog>
void runOnce(bool& busy, QWidget* parent) {
  if (busy) return;
  busy = true;
  auto dialog = std::make_unique<Dialog>(parent);
  dialog->initialize();
  dialog->exec();
  dialog.reset();
  busy = false;
}

}  // namespace

void MainUI::initSysTrayIcon() {
  d->actShowMain = new QAction(this);
  d->actConnect = new QAction(this);
  d->actDisconnect = new QAction(this);
  d->actChangePwd = new QAction(this);
  d->actOption = new QAction(this);
  d->actAbout = new QAction(this);
  d->actExit = new QAction(this);
  d->actCancelAutoLogin = new QAction(this);
  d->actFaultReport = new QAction(this);
  d->actHelp = new QAction(this);

  const QString iconFile = Util_ImageFilePath(IMAGE_APP_ICON);
  const QIcon icon(QFile::exists(iconFile) ? iconFile : QString::fromLatin1(ICON_APP));
  d->trayIcon = new QSystemTrayIcon(this);
  d->trayIcon->setIcon(icon);
  d->trayIcon->setToolTip(SystemProfile::getInstance()->getClientName());

  d->actShowMain->setText(text("/UI_MAIN/UI_MAIN_SHOW_MAINUI"));
  d->actConnect->setText(connectEntryText());
  d->actDisconnect->setText(text("/UI_MAIN/UI_MAIN_DISCONNECT"));
  d->actChangePwd->setText(text("/UI_MAIN/UI_MAIN_PWD_CHANGE"));
  d->actOption->setText(text("/UI_MAIN/UI_MAIN_OPTION"));
  d->actAbout->setText(text("/UI_MAIN/UI_MAIN_ABOUT"));
  d->actExit->setText(text("/UI_MAIN/UI_MAIN_EXIT"));
  d->actCancelAutoLogin->setText(text("/UI_MAIN/UI_MAIN_CANCELAUTOLOG"));
  d->actFaultReport->setText(text("/UI_MAIN/UI_MAIN_FAULTREPORT"));
  d->actHelp->setText(text("/UI_MAIN/UI_MAIN_HELP"));

  d->trayMenu = new QMenu(this);
  d->trayMenu->addAction(d->actShowMain);
  d->trayMenu->addSeparator();
  d->trayMenu->addAction(d->actConnect);
  d->trayMenu->addAction(d->actDisconnect);
  d->trayMenu->addSeparator();
  d->trayMenu->addAction(d->actChangePwd);
  d->trayMenu->addAction(d->actFaultReport);
  d->trayMenu->addAction(d->actCancelAutoLogin);
  d->trayMenu->addSeparator();
  d->trayMenu->addAction(d->actOption);
  d->helpMenu = new QMenu(this);
  if (isWindowsHost()) {
    d->helpMenu->setTitle(text("/UI_MAIN/UI_MAIN_HELP"));
    d->helpMenu->addAction(d->actAbout);
    d->helpMenu->addAction(d->actHelp);
    d->trayMenu->addMenu(d->helpMenu);
  } else {
    d->trayMenu->addAction(d->actAbout);
    d->trayMenu->addAction(d->actHelp);
  }
  d->trayMenu->addAction(d->actExit);

  connect(d->trayIcon, &QSystemTrayIcon::activated, this, &MainUI::MainUI_SysTrayIcon_Active);
  connect(d->actShowMain, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_ShowMain);
  connect(d->actConnect, &QAction::triggered, this, &MainUI::MainUI_LoginKey_Show);
  connect(d->actDisconnect, &QAction::triggered, this, &MainUI::MainUI_Connection_Stop);
  connect(d->actChangePwd, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_ShowChangePwd);
  connect(d->actOption, &QAction::triggered, this, &MainUI::MainUI_Option_Show);
  connect(d->actAbout, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_ShowAbout);
  connect(d->actExit, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_ExitMain_Pre);
  connect(d->actHelp, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_Help);
  connect(d->actFaultReport, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_ErrorReport);
  connect(d->actCancelAutoLogin, &QAction::triggered, this, &MainUI::MainUI_SysTrayIcon_DisAutoLogin);

  d->actChangePwd->setEnabled(false);
  d->actCancelAutoLogin->setEnabled(false);
  d->trayIcon->setContextMenu(d->trayMenu);

  if (UIContext::getInstance()->getStartMode() == 1) {
    d->actDisconnect->setVisible(false);
    d->actConnect->setVisible(false);
    d->actChangePwd->setVisible(false);
    d->actCancelAutoLogin->setVisible(false);
    d->actOption->setVisible(false);
  }
  updateConnectState();
}

void MainUI::MainUI_SysTrayIcon_Changed(QString state) {
  if (state == QLatin1String("10")) {
    d->actConnect->setText(connectEntryText());
    d->actConnect->setEnabled(true);
    d->actDisconnect->setText(text("/UI_MAIN/UI_MAIN_DISCONNECT"));
    d->actDisconnect->setEnabled(false);
  } else if (state == QLatin1String("01") || state == QLatin1String("00")) {
    d->actConnect->setText(text("/UI_MAIN/UI_MAIN_CONNECT"));
    d->actConnect->setEnabled(false);
    d->actDisconnect->setText(text("/UI_MAIN/UI_MAIN_DISCONNECT"));
    d->actDisconnect->setEnabled(state == QLatin1String("01"));
  }
}

void MainUI::MainUI_SysTrayIcon_Active(QSystemTrayIcon::ActivationReason reason) {
  if (UIContext::getInstance()->getStartMode() != 0 || reason != QSystemTrayIcon::DoubleClick) return;
  activateWindow();
  showNormal();
}

void MainUI::MainUI_SysTrayIcon_ShowMain() {
  const int mode = UIContext::getInstance()->getStartMode();
  if (mode == 0) {
    activateWindow();
    showNormal();
  } else if (mode == 1) {
    MainUI_Plugin_Show_Main();
  }
}

void MainUI::MainUI_SysTrayIcon_ShowChangePwd() { runOnce<ChangePwd>(d->changePwdOpen, this); }
void MainUI::MainUI_SysTrayIcon_ErrorReport() { runOnce<BreakDownSubmit>(d->faultReportOpen, this); }
void MainUI::MainUI_SysTrayIcon_ShowAbout() { runOnce<AboutUI>(d->aboutOpen, this); }

void MainUI::MainUI_Option_Show() {
  if (d->optionOpen) return;
  d->optionOpen = true;
  auto dialog = std::make_unique<OptionSetUI>(this);
  dialog->initialize();
  connect(dialog.get(), &OptionSetUI::signal_languageChange, this, &MainUI::MainUI_Language_Changed);
  dialog->exec();
  dialog.reset();
  d->optionOpen = false;
}

void MainUI::on_pb_ProxySetting_clicked() {
  // Deleted after use: each click makes a new one.
  auto dialog = std::make_unique<ProxySetting>(this);
  dialog->initialize();
  if (UIContext::getInstance()->getStartMode() == 1) {
    dialog->hide();
    return;
  }
  dialog->exec();
}

void MainUI::MainUI_SysTrayIcon_DisAutoLogin() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Start cancle auto login]"));
  SystemProfile* profile = SystemProfile::getInstance();
  const QString fileName = Util_GetIniFileName(UIContext::getInstance()->getConnectName());
  UISESSION_S* entry = profile->getSession(fileName);
  if (entry == nullptr) {
    Util_WarningBox(text("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"), QStringLiteral("MainUI"),
                    0xFFFFFFFFu);
    return;
  }
  char kept[sizeof entry->Password];
  std::memcpy(kept, entry->Password, sizeof kept);
  entry->AutoLogin = 0;
  std::memset(entry->Password, 0, sizeof entry->Password);

  UISESSION_S record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.ProfileName, entry->ProfileName, strnlen(entry->ProfileName, sizeof record.ProfileName - 1));
  std::memcpy(record.LastLoginAddr, entry->LastLoginAddr,
              strnlen(entry->LastLoginAddr, sizeof record.LastLoginAddr - 1));
  std::memcpy(record.UserName, entry->UserName, strnlen(entry->UserName, sizeof record.UserName - 1));
  record.ConnectionType = entry->ConnectionType;
  record.RemPwd = entry->RemPwd;
  record.AutoLogin = entry->AutoLogin;
  d->actCancelAutoLogin->setEnabled(false);
  profile->setSession(record, fileName);
  SystemProfile::writeSession(record, false);

  // Memory keeps the password for the next login of this run; the service has none.
  std::memcpy(record.Password, kept, strnlen(kept, sizeof record.Password - 1));
  profile->setSession(record, fileName);
  std::memset(kept, 0, sizeof kept);
  std::memset(&record, 0, sizeof record);
  emit signal_Main_DisAutoLogin(false);
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Finish cancle auto login]"));
}

void MainUI::MainUI_SetDisAutoStatus() { d->actCancelAutoLogin->setEnabled(false); }

void MainUI::MainUI_SysTrayIcon_CancelAutoLogin() {}

void MainUI::MainUI_SysTrayIcon_Help() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Into sysTrayIcon help]"));
  const bool chinese = LanguageSetting::getInstance()->getLanguageId() == 2052;
  const QString appPath = UIContext::getInstance()->getAppPath();
  if (isWindowsHost()) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Into sysTrayIcon help][current system is windows]"));
    const QString document = appPath + (chinese ? QStringLiteral("help/trelvio_zh.chm") : QStringLiteral("help/trelvio_en.chm"));
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG, QStringLiteral("[Into sysTrayIcon help][ document is") + document + QStringLiteral("]"));
    d->helpProcess->start(QStringLiteral("hh.exe"), QStringList{document}, QIODevice::ReadWrite);
  } else {
    const QString document = appPath + (chinese ? QStringLiteral("help/trelvio_zh.pdf") : QStringLiteral("help/trelvio_en.pdf"));
    if (document.toLocal8Bit().size() > kMaxHelpPathBytes) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN, QStringLiteral("[Into sysTrayIcon help][get valid file path error]"));
      return;
    }
    const QString viewer = QStringLiteral("evince");
    if (!QProcess::startDetached(viewer, QStringList{document})) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_WARN, QStringLiteral("[Into sysTrayIcon help][viewer did not start]"));
    }
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                  QStringLiteral("[Into sysTrayIcon help][ tmp is") + viewer + QLatin1Char(' ') + document + QStringLiteral("]"));
  }
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Out sysTrayIcon help]"));
}

void MainUI::on_pb_Help_clicked() {
  // The form has no help button: the by-name connection finds nothing and Qt warns once.
  MainUI_SysTrayIcon_Help();
}
