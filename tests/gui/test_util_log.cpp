// The GUI's log line (a text is data, from any thread) and the log folder in host form.
#include <QtTest>

#include <QDir>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client_log_reader.h"
#include "gui_test_main.h"
#include "util_log.h"

using namespace trelvio::guitest;

class UtilLogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { captureClientLog(); }

  void aTextIsWrittenAsItStands() {
    Util_WriteLog(0, 1, QString::fromUtf8("[ui][100% %s %d %n 网关]"));
    QVERIFY(clientLogHas("[ui][100% %s %d %n 网关]"));
  }

  void linesFromSeveralThreadsAllArrive() {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([t] {
        for (int i = 0; i < 50; ++i) Util_WriteLog(0, 1, QStringLiteral("[thread %1 line %2]").arg(t).arg(i));
      });
    }
    for (std::thread& writer : writers) writer.join();
    const std::string log = clientLogText();
    for (int t = 0; t < 4; ++t) {
      for (int i = 0; i < 50; ++i) {
        const std::string line = "[thread " + std::to_string(t) + " line " + std::to_string(i) + "]";
        QVERIFY2(log.find(line) != std::string::npos, line.c_str());
      }
    }
  }

  // The folder below the application data, as this host's file functions take it.
  void theLogFolderIsInHostForm() {
    const QString root = QString::fromLocal8Bit(std::getenv("TRELVIO_PROFILE_ROOT"));
    const QString folder = Util_GetLogDir();
    QCOMPARE(folder, root + QStringLiteral("/AppData/Roaming/Trelvio/log"));
    QVERIFY(clientLogHas("[Util get logDir][logDir is " + folder.toStdString() + "]"));
  }

  // No application-data folder (the profile root cannot hold one): an empty folder, logged.
  void noApplicationDataGivesAnEmptyFolder() {
    const QByteArray saved = qgetenv("TRELVIO_PROFILE_ROOT");
    qputenv("TRELVIO_PROFILE_ROOT", QByteArray("/dev/null/profile"));
    const QString folder = Util_GetLogDir();
    qputenv("TRELVIO_PROFILE_ROOT", saved);
    QVERIFY(folder.isEmpty());
    QVERIFY(clientLogHas("[Util get logDir][logDir is ]"));
  }
};

TRELVIO_GUI_TEST_MAIN(UtilLogTest)
#include "test_util_log.moc"
