#include "plugin_thread.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_plugin.h"
#include "util_log.h"

PluginThread::PluginThread(QObject* parent) : EventThread("PLUF", parent) {}

void PluginThread::run() {
  while (!stopRequested()) {
    uint32_t type = 0;
    UIPLUGIN_LOGIN_S login;
    std::memset(&login, 0, sizeof login);
    const uint32_t failed = Process_PluginEventProcess(&type, &login);
    if (stopRequested()) {
      std::memset(&login, 0, sizeof login);
      break;
    }
    if (failed != 0) {
      pauseOneSecond();
      continue;
    }
    // What each request type does is not built yet; it is logged.
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                  QStringLiteral("[Plugin thread][request type ") + QString::number(type) + QStringLiteral("]"));
    std::memset(&login, 0, sizeof login);
  }
}
