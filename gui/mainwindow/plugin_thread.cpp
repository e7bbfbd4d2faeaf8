#include "plugin_thread.h"

#include <cstring>

#include "ddm_log.h"
#include "secret_record.h"
#include "ui_context.h"
#include "ui_plugin.h"
#include "util_log.h"

PluginThread::PluginThread(QObject* parent) : EventThread("PLUF", parent) {
  qRegisterMetaType<PluginLoginFields>("PluginLoginFields");
}

void PluginThread::run() {
  while (!stopRequested()) {
    uint32_t type = 0;
    UIPLUGIN_LOGIN_S login;
    std::memset(&login, 0, sizeof login);
    const uint32_t failed = Process_PluginEventProcess(&type, &login);
    if (stopRequested()) {
      Util_SecureWipe(&login, sizeof login);
      break;
    }
    if (failed == 0) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                    QStringLiteral("[Plugin thread run][message type is ") + QString::number(type) + QStringLiteral("]"));
      UIContext::getInstance()->setPluginState(static_cast<int>(type));
      switch (type) {
        case UIPLUGIN_EVENT_LOGIN: {
          const PluginLoginFields fields = PluginLoginFields::fromEvent(login);
          Util_SecureWipe(&login, sizeof login);
          const char* user = fields.get().UserName;
          Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                        QStringLiteral("[Plugin thread run][user name is ") + QString::fromLocal8Bit(user) +
                            QStringLiteral("]"));
          emit signal_Plugin_Login(fields);
          break;
        }
        case UIPLUGIN_EVENT_LOGOUT: emit signal_Plugin_Logout(); break;
        case UIPLUGIN_EVENT_TUNNEL_START: emit signal_StartCNEM(); break;
        case UIPLUGIN_EVENT_TUNNEL_STOP: emit signal_StopCNEM(); break;
        case UIPLUGIN_EVENT_HOST_CHECK: emit signal_Plugin_HostCheck(); break;
        case UIPLUGIN_EVENT_CACHE_CLEAR_ALL: emit signal_Plugin_CacheClear(1); break;
        case UIPLUGIN_EVENT_CACHE_CLEAR_OTHER: emit signal_Plugin_CacheClear(0); break;
        case UIPLUGIN_EVENT_URGENT_LOGOUT: emit signal_Plugin_Urgent_Logout(); break;
        case UIPLUGIN_EVENT_INFO: emit signal_Plugin_Get_Info(); break;
        default: break;
      }
    }
    Util_SecureWipe(&login, sizeof login);
    if (!pauseOneSecond()) break;
  }
}
