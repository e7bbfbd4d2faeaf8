#include "util_log.h"

#include <QByteArray>

#include <string>

#include "ui_log_folder.h"
#include "ui_support_wrappers.h"
#include "vos_host_path.h"

#ifdef _WIN32
#include <QTextCodec>
#endif

void Util_WriteLog(int module, int level, const QString& text) {
  const QByteArray line = text.toUtf8();
  Process_WriteLog(static_cast<uint32_t>(module), static_cast<uint32_t>(level), line.constData());
}

QString Util_GetLogDir() {
  char buffer[260] = {0};
  Process_GetLogDir(buffer, sizeof buffer);
  QString folder;
  if (buffer[0] != '\0') {
    const std::string host = vosHostPath(buffer);
#ifdef _WIN32
    // The service client forms the path in the system's code page.
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    folder = codec != nullptr ? codec->toUnicode(host.c_str()) : QString::fromLocal8Bit(host.c_str());
#else
    folder = QString::fromLocal8Bit(host.c_str());
#endif
  }
  Util_WriteLog(0, 1, QStringLiteral("[Util get logDir][logDir is ") + folder + QStringLiteral("]"));
  return folder;
}
