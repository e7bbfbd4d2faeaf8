#include "urgent_thread.h"

#include "ddm_log.h"
#include "ui_receive_task.h"
#include "util_log.h"

UrgentThread::UrgentThread(QObject* parent) : EventThread("FAST", parent) {}

void UrgentThread::run() {
  while (!stopRequested()) {
    uint32_t type = 0;
    uint32_t showType = 0;
    char text[256] = {0};
    const uint32_t failed = Process_UrgentEventProcess(&type, text, &showType);
    if (stopRequested()) break;
    if (failed != 0) {
      pauseOneSecond();
      continue;
    }
    // What each notification type does is not built yet; it is logged.
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                  QStringLiteral("[Urgent thread][notification type ") + QString::number(type) + QStringLiteral("]"));
  }
}
