// The client's start: the service client and its log, the application object, the
// language, the checks that may end the start, the main window, the event loop. Every early
// end returns 0 through one routine that leaves nothing running behind.
#include "client_start.h"

#include <QFont>
#include <QLocale>
#include <QRegExp>

#include <cstring>
#include <memory>

#include "ddm_log.h"
#include "host_system.h"
#include "language_setting.h"
#include "main_ui.h"
#include "message_box.h"
#include "pictures.h"
#include "service_start.h"
#include "single_application.h"
#include "start_arguments.h"
#include "system_profile.h"
#include "termination_signal.h"
#include "ui_context.h"
#include "ui_handshake.h"
#include "ui_instance_mutex.h"
#include "ui_local_services.h"
#include "ui_startup.h"
#include "util_log.h"

namespace {

constexpr quint32 kWarnTip = 0xFFFFFFFFu;

void warn(const char* key, const QString& tag) {
  Util_WarningBox(LanguageSetting::getInstance()->getText(QLatin1String(key)), tag, kWarnTip);
}

QString appFolder() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

int languageOfLocale(QLocale::Language language) {
  switch (language) {
    case QLocale::German: return 1031;
    case QLocale::Spanish: return 1034;
    case QLocale::French: return 1036;
    case QLocale::Italian: return 1040;
    case QLocale::Japanese: return 1041;
    case QLocale::Korean: return 1042;
    case QLocale::Russian: return 1049;
    case QLocale::Chinese: return 2052;
    case QLocale::Portuguese: return 2070;
    case QLocale::Arabic: return 14337;
    default: return 1033;
  }
}

// Ends the start early: the links to the service and the plugin closed, the event threads
// of a window already made stopped; exit code 0.
int endEarly(MainUI* window) {
  if (window != nullptr) window->stopEventThreads();
  Process_CloseAllSockets();
  Process_ClientReleaseMutex();
  return 0;
}

}  // namespace

void getSystemLanguage() {
  const int language =
      isWindowsHost() ? static_cast<int>(Process_GetUILanguageId()) : languageOfLocale(QLocale::system().language());
  LanguageSetting::getInstance()->init(language, appFolder());
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                QStringLiteral("[Get system language][language index is ") + QString::number(language) +
                    QStringLiteral("]"));
}

int ClientStart_Run(int argc, char* argv[], const ClientStartHooks& hooks) {
  Process_StartUp("TrelvioUI");
  SingleApplication app(argc, argv);
  if (hooks.applicationMade) hooks.applicationMade();
  // Taken from here on, a stop request waits for the event loop and the orderly exit.
  TerminationSignal termination;
  Pictures_Register();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  getSystemLanguage();

  // Kept as a QRegExp range: it holds only the ideographs, whatever the install path.
  const QString installPath = QString::fromUtf8(argv[0]);
  if (QRegExp(QStringLiteral("[\\x4e00-\\x9fa5]+"), Qt::CaseSensitive).indexIn(installPath) != -1) {
    warn("/UI_MAIN/UI_MAIN_CN_DIR", QString());
    return endEarly(nullptr);
  }
  if (app.isRunning()) {
    warn("/UI_MAIN/UI_MAIN_PROCESS_EXIST", QStringLiteral("main"));
    return endEarly(nullptr);
  }
  if (!Util_CheckPromoteService()) return endEarly(nullptr);

  UIContext* context = UIContext::getInstance();
  context->setStartMode(0);
  if (argc > 1 && std::strcmp(argv[1], "-p") == 0) {
    if (!Util_StartPluginThread()) {
      warn("UI_MAIN/UI_MAIN_CREATE_UI_SERVICE_FAILED", QStringLiteral("main"));
      return endEarly(nullptr);
    }
    context->setStartMode(1);
    auto info = std::make_unique<PluginInfo>();
    if (StartArguments_Parse(argc, argv, *info) == StartKind::BrowserPathTooLong) return endEarly(nullptr);
    context->setLoginArgs(*info);
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, StartArguments_LogLine(*info));
    std::memset(info.get(), 0, sizeof *info);
  }

  if (Process_ClientEnableMutex() != 0) {
    warn("UI_MAIN/UI_MAIN_OLD_CLIENT_OPEN", QStringLiteral("main"));
    return endEarly(nullptr);
  }
  if (!context->init()) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, QStringLiteral("[Trelvoi start failed][reason:UIContext Init faild]"));
    return endEarly(nullptr);
  }

  const bool windows = isWindowsHost();
  QApplication::setFont(windows ? QFont(QStringLiteral("Arial"), 10) : QFont(QStringLiteral("TakaoPGothic"), 12));
  context->setSystemType(windows ? 0 : 1);
  // The picture files lie beside the program, whatever the working folder.
  context->setImagePath(appFolder());
  context->setAppPath(appFolder());
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                windows ? QStringLiteral("[System Type][windows]") : QStringLiteral("[System Type][linux]"));

  SystemProfile* profile = SystemProfile::getInstance();
  LanguageSetting* language = LanguageSetting::getInstance();
  if (context->getStartMode() == 1) {
    const int browserLanguage = context->getPluginInfo()->BrowserLanguage;
    if (browserLanguage == 1 || browserLanguage == 2) {
      const int id = browserLanguage == 1 ? 1033 : 2052;
      language->init(id, context->getAppPath());
      profile->setLanguageId(id);
    }
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                  QStringLiteral("[plugin][init language is ") + QString::number(browserLanguage) + QStringLiteral("]"));
  } else {
    const int configured = profile->getLanguageId();
    if (configured != 0 && Util_GetLanguageList(configured)) {
      language->init(configured, context->getAppPath());
    } else {
      profile->setLanguageId(language->getLanguageId());
      if (!profile->save()) return endEarly(nullptr);
    }
  }

  auto window = std::make_unique<MainUI>();
  window->initialize();

  if (context->getStartMode() == 1) {
    Util_HideMainWindow(window.get());
    window->pluginInit();
    context->setLinkType(LINK_TYPE_SSL);
    window->MainUI_LoginKey_Show();
  } else {
    const QString lastAccess = profile->getLastAccessSession();
    if (lastAccess.isEmpty()) {
      app.setMainWindow(window.get());
      window->show();
    } else {
      const UISESSION_S* session = profile->getSession(lastAccess);
      if (session == nullptr) {
        warn("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL", QStringLiteral("main"));
        const int code = endEarly(window.get());
        window.reset();
        return code;
      }
      if (session->RemPwd != 0 && session->AutoLogin != 0) {
        Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[MainUI start][MainUI hide]"));
        if (context->getSystemType() == 0) window->show();
        Util_HideMainWindow(window.get());
        window->MainUI_LoginKey_Show();
      } else {
        Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[MainUI start][MainUI show]"));
        app.setMainWindow(window.get());
        window->show();
      }
    }
  }

  QObject::connect(&termination, &TerminationSignal::requested, window.get(), &MainUI::MainUI_SysTrayIcon_ExitMain_Pre);
  if (hooks.windowMade) hooks.windowMade(*window);
  const int result = QApplication::exec();
  window->stopEventThreads();
  window.reset();
  Process_CloseAllSockets();
  return result;
}
