#include "update_entry.h"

#include <QApplication>

#include <cstring>
#include <memory>

#include "ddm_log.h"
#include "update_log.h"
#include "update_thread.h"
#include "update_window.h"
#include "vos_start.h"

namespace {

const char kTempMarker[] = "AppData/Local/Temp/";
const char kProcessName[] = "TrelvioUpdate";
constexpr int kArgumentMax = 260;

}  // namespace

int32_t Update_Init() {
  if (VOS_Start() != 0) {
    Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_ERROR, QStringLiteral("VOS start failed!"));
    return 1;
  }
  if (DDM_InitByName(kProcessName) != 0) {
    Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_ERROR, QStringLiteral("CSDK logfile name failed!"));
    return 1;
  }
  Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_INFO, QStringLiteral("[Update init ok]"));
  return 0;
}

QString Update_FlagOf(const QByteArray& argument) {
  const QString text = QString::fromUtf8(argument);
  return text.mid(text.lastIndexOf(QLatin1Char(';')) + 1);
}

QString Update_InstallerTextOf(const QByteArray& argument) {
  // The client writes the path in the local 8-bit encoding, so it is read back so.
  const int last = argument.lastIndexOf(';');
  return QString::fromLocal8Bit(last < 0 ? argument : argument.left(last));
}

QString Update_LogSafe(const QString& text) {
  QString safe;
  safe.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
      safe += QString::asprintf("\\x%02X", static_cast<unsigned>(c.unicode()));
    } else {
      safe += c;
    }
  }
  return safe;
}

int Update_Main(int argc, char** argv) {
  // Started by anything but the service with a downloaded installer: a silent end.
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || std::strstr(argv[0], kTempMarker) == nullptr) return 0;
  Update_Init();

  const QByteArray argument(argv[0]);
  QApplication application(argc, argv);
  // The window closes before the result box shows: the end comes after the box.
  QApplication::setQuitOnLastWindowClosed(false);
  int result = 0;
  std::unique_ptr<updateThread> pacing;
  {
    updateWindow window;
    const QString flag = Update_FlagOf(argument);
    window.setFlag(flag);
    Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_INFO,
                    QStringLiteral("[Update start][flagStr is ") + Update_LogSafe(flag) + QStringLiteral(" ]"));
    Update_WriteLog(DDM_MODULE_UPDATE, DDM_LEVEL_INFO,
                    QStringLiteral("[Update start][get buff is ") + Update_LogSafe(QString::fromUtf8(argument)) +
                        QStringLiteral(" ]"));
    if (argument.size() > kArgumentMax) return 0;
    window.setInstallerArgument(Update_InstallerTextOf(argument));
    window.show();
    result = QApplication::exec();
    pacing.reset(window.pacingThread());
  }
  // The pacing thread ends by itself after its stop; the process waits for it.
  if (pacing != nullptr) pacing->wait();
  return result;
}
