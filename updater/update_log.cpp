#include "update_log.h"

#include <QByteArray>

#include "ui_support_wrappers.h"

int32_t Update_WriteLog(uint32_t module, uint32_t level, const QString& text) {
  const QByteArray line = text.toUtf8();
  Process_WriteLog(module, level, line.constData());
  return 0;
}
