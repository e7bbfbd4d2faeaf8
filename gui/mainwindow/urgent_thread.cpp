#include "urgent_thread.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_context.h"
#include "ui_receive_task.h"
#include "util_log.h"

UrgentThread::UrgentThread(QObject* parent) : EventThread("FAST", parent) {}

void UrgentThread::run() {
  while (!stopRequested()) {
    uint32_t type = 0;
    uint32_t showType = 0;
    char key[256] = {0};
    const uint32_t failed = Process_UrgentEventProcess(&type, key, &showType);
    if (stopRequested()) break;
    if (failed == 0) {
      Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO,
                    QStringLiteral("[Urgent thread run][message type is ") + QString::number(type) + QStringLiteral("]"));
      // A notice of the tunnel or the adapter that comes while the user logs out is what
      // that logout causes: only the gateway's own logout still counts.
      const bool userLoggingOut = UIContext::getInstance()->getUserLogoutFlag();
      switch (type) {
        case UIURGENT_TYPE_LOGOUT:
          emit signal_UrgentLogout();
          break;
        case UIURGENT_TYPE_TUNNEL_LOST:
          if (!userLoggingOut) emit signal_CnemRconn_Fail();
          break;
        case UIURGENT_TYPE_VNIC_ERROR:
          if (!userLoggingOut) emit signal_VnicError();
          break;
        case UIURGENT_TYPE_DHCP_ERROR:
          if (!userLoggingOut) emit signal_DhcpError();
          break;
        case UIURGENT_TYPE_IPSEC_STATUS: {
          const QString text = QString::fromLocal8Bit(key, static_cast<int>(strnlen(key, sizeof key)));
          Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                        QStringLiteral("[Urgent thread run][show type is ") + QString::number(showType) +
                            QStringLiteral("]"));
          Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                        QStringLiteral("[Urgent thread run][message code is ") + text + QStringLiteral("]"));
          emit signal_UI_Show_Style(static_cast<int>(showType), text);
          break;
        }
        case UIURGENT_TYPE_EXIT:
          emit signal_Exit();
          break;
        default:
          break;
      }
    }
    if (!pauseOneSecond()) break;
  }
}
