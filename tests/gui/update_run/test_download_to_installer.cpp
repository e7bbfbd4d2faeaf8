// ctest-labels: realtime
// The update's whole run on the installed layout: the main window's check downloads the
// stand-in installer over https into the private folder and hands the record to the stand-in
// service, which starts the updater's test variant from "update/" beside this program; the
// updater runs the downloaded installer with "/S" and shows the outcome.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system_testing.h"
#include "http_test_server.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_testing.h"
#include "modal_driver.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "ui_context.h"
#include "update_plan.h"
#include "win32_disk_testing.h"

using namespace trelvio::guitest;

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class DownloadToInstallerTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;

 private slots:
  void theDownloadedInstallerIsRunByTheUpdater() {
    QTemporaryDir records;
    const QString boxes = records.path() + QStringLiteral("/boxes");
    const QString argv = records.path() + QStringLiteral("/argv");
    // What the updater and the installer it starts inherit through the service.
    qputenv("TRELVIO_TEST_RECORD", QFile::encodeName(boxes));
    qputenv("TRELVIO_STUB_INSTALLER_ARGV_FILE", QFile::encodeName(argv));
    qputenv("TRELVIO_STUB_INSTALLER_EXIT", "4");
    const QString updaterLog = QCoreApplication::applicationDirPath() + QStringLiteral("/log");
    QDir(updaterLog).removeRecursively();

    trustTestAuthority();
    HttpTestServer server(HttpTestServer::Tls::TestAuthority);
    server.body = contents(QStringLiteral(TRELVIO_STUB_INSTALLER));
    QVERIFY(!server.body.isEmpty());

    hostSystemTestingSetWindows(false);
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), captionsFile(1033));
    LanguageSetting::getInstance()->init(1033, app);
    trelvio::peers::StoredConfig config;
    config.clientName = "Trelvio";
    config.clientVersion = "1.0.0.1";
    config.languageId = 1033;
    QVERIFY(peer.service.seedConfig(config));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(SystemProfile::getInstance()->init());
    SystemProfile::getInstance()->setVersionCheck(1);
    UIContext* context = UIContext::getInstance();
    context->setSystemType(0);
    context->setStartMode(0);
    context->setAppPath(app);
    context->setImagePath(app);
    mainUiTestingSetExit([](int) {});
    auto w = std::make_unique<MainUI>();
    w->initialize();
    captureClientLog();

    UISSL_FIRST_CONN request{};
    UIFIRST_CONNECT_CONF_S answer{};
    std::snprintf(request.szGatewayAddr, sizeof request.szGatewayAddr, "127.0.0.1:%u", unsigned{server.serverPort()});
    answer.uiAuthType = 2;
    answer.uiVersionMajor = 0xFFFFFFFFu;
    win32DiskTestingSetFreeBytes(qint64(1) << 30);
    ModalDriver yes("Dialog", QStringLiteral("Dialog"), [](QWidget* prompt) {
      prompt->findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    });
    BoxRecorder clientBoxes;
    QCOMPARE(w->MainUI_UI_Update(&request, &answer), 0);
    win32DiskTestingReset();
    QVERIFY(clientBoxes.boxes.isEmpty());

    const QString installer = updateTempFolder() + QStringLiteral("/TrelvioInstaller/trelvio-win-32.exe");
    // The updater waits a second after showing its window, then runs the installer.
    QVERIFY2(QTest::qWaitFor([&] { return contents(boxes).contains('\n'); }, 20000), contents(argv).constData());
    QCOMPARE(contents(argv), installer.toLocal8Bit() + "\n/S\n");
    QVERIFY(contents(boxes).contains("\"icon\":1"));
    QVERIFY(QTest::qWaitFor([&] { return contents(updaterLog + QStringLiteral("/Trelvio_TrelvioUpdate_0.log")).contains("[update seccess]"); }, 5000));
    const QByteArray log = contents(updaterLog + QStringLiteral("/Trelvio_TrelvioUpdate_0.log"));
    QVERIFY2(log.contains("[Update start][get buff is " + installer.toLocal8Bit() + ";https://127.0.0.1:" +
                          QByteArray::number(server.serverPort()) + "/app/trelvio-win-32.exe;"),
             log.constData());
    QVERIFY(log.contains("[Update start][flagStr is  ]"));
    QVERIFY(log.contains("[update][trelvio-win-XX.exe is exists]"));
    QDir(updaterLog).removeRecursively();
    QFile::remove(installer);
  }
};

TRELVIO_GUI_TEST_MAIN(DownloadToInstallerTest)
#include "test_download_to_installer.moc"
