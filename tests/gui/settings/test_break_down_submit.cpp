// The submit dialog: opening stores the log folder and has the system information written;
// the form; the description file byte for byte; a whole report from the submit dialog to an
// archive both readers accept; the path limit; a description file that cannot be opened;
// Cancel; the file list on the link; and no secret of the client in the archive.
#include <QtTest>

#include <QPushButton>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstring>

#include "box_recorder.h"
#include "break_down_submit.h"
#include "client_log_reader.h"
#include "error_detail_file.h"
#include "error_report.h"
#include "fault_report_fixture.h"
#include "gui_test_main.h"
#include "modal_driver.h"
#include "save_erroe_report_widget.h"
#include "service_helpers.h"
#include "service_start.h"
#include "sys_info_files.h"
#include "system_profile.h"
#include "ui_config_request.h"
#include "ui_context.h"

using namespace faultreport;
using namespace trelvio::guitest;

namespace {

const QStringList kInfoFiles{"route_info.txt", "netcard_info.txt", "proxy_info.txt", "operate_system_info.txt"};

// The folder the log module writes, below the test's private profile root.
QString logFolder() {
  return qEnvironmentVariable("TRELVIO_PROFILE_ROOT") + QStringLiteral("/AppData/Roaming/Trelvio/log");
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  return dialog->findChild<T*>(QLatin1String(name));
}

// Types the archive path and presses OK on the archive dialog once it runs.
ModalDriver* commitArchiveAt(const QString& path) {
  return new ModalDriver("SaveErroeReportWidget", QStringLiteral("basewidget"), [path](QWidget* dialog) {
    child<QLineEdit>(dialog, "le_Path")->setText(path);
    child<QPushButton>(dialog, "pb_Commit")->click();
  });
}

}  // namespace

class BreakDownSubmitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    useKeyNamedTexts();
    QVERIFY(QDir().mkpath(logFolder()));
    UIContext::getInstance()->setSystemType(1);
    SystemProfile::getInstance()->setClientVersion(QStringLiteral("3.0.3.21"));
  }
  // The system-information programs never outlive the test: their end writes into the
  // profile root, which goes with the process.
  void cleanup() { QCOMPARE(Diag_WaitSystemInfo(10000), 0u); }

  void openingStoresTheLogFolderAndWritesTheSystemInformation() {
    BreakDownSubmit dialog;
    dialog.initialize();
    QCOMPARE(UIContext::getInstance()->getUserDataPath(), logFolder());
    QCOMPARE(Diag_WaitSystemInfo(10000), 0u);
    for (const QString& name : kInfoFiles) QVERIFY2(QFileInfo(logFolder() + "/" + name).isFile(), qPrintable(name));
  }

  void theForm() {
    BreakDownSubmit dialog;
    dialog.initialize();
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.minimumSize(), QSize(402, 402));
    QCOMPARE(dialog.maximumSize(), QSize(402, 402));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("TITLE"));
    QCOMPARE(dialog.styleSheet(), QStringLiteral("QToolButton{\nborder:0px;\n}  "));
    QCOMPARE(child<QLabel>(&dialog, "lb_logo")->text(), QStringLiteral("！"));
    QCOMPARE(child<QLabel>(&dialog, "l_title")->text(), QStringLiteral("LABEL_TITLE"));
    QTextEdit* write = child<QTextEdit>(&dialog, "te_write");
    QVERIFY(write->tabChangesFocus());
    QCOMPARE(write->placeholderText(), QStringLiteral("TEXTEDIT_WRITE"));
    QCOMPARE(write->accessibleName(), QStringLiteral("富文本框"));
    QPushButton* link = child<QPushButton>(&dialog, "tb_errorMsg");
    QCOMPARE(link->text(), QStringLiteral("TOOLBUTTON_ERRORMSG"));
    QCOMPARE(link->focusPolicy(), Qt::NoFocus);
    QCOMPARE(link->accessibleName(), QStringLiteral("错误信息"));
    QCOMPARE(child<QPushButton>(&dialog, "pb_ok")->accessibleName(), QStringLiteral("确定"));
    // Tab leaves the description for Cancel, then OK.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QPushButton>(&dialog, "pb_cancel")));
    QVERIFY(write->toPlainText().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QPushButton>(&dialog, "pb_ok")));
  }

  void theDescriptionFile_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << "a\nb" << QByteArray("Version:3.0.3.21\r\n\na\nb\n");
    QTest::newRow("empty") << "" << QByteArray("Version:3.0.3.21\r\n\n\n");
    QTest::newRow("UTF-8 without BOM") << "é日" << QByteArray("Version:3.0.3.21\r\n\n\xc3\xa9\xe6\x97\xa5\n");
  }
  // Without a log folder nothing is written, least of all at the root of the file system.
  void noFolderWritesNoDescription() {
    QCOMPARE(ErrorDetail_Write(QString(), QStringLiteral("Version:3.0.3.21"), QStringLiteral("a")),
             ErrorDetailResult::OpenFailed);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/error_detail.txt")));
  }

  void theDescriptionFile() {
    QFETCH(QString, description);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("error_detail.txt")), QByteArray(500, 'o'));
    QCOMPARE(ErrorDetail_Write(dir.path(), QStringLiteral("Version:3.0.3.21"), description), ErrorDetailResult::Written);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("error_detail.txt"))), bytes);
  }

  // From the submit dialog to the archive: pasted rich text saved as plain text, the dialog
  // closed before the archive dialog, the opener's exec() returning after it.
  void aWholeReportRunsToAnArchiveBothReadersAccept() {
    QTemporaryDir dir;
    UIContext::getInstance()->setAppPath(dir.filePath(QStringLiteral("app/")));
    const QString archive = dir.filePath(QStringLiteral("report.zip"));
    BoxRecorder boxes;
    BreakDownSubmit dialog;
    dialog.initialize();
    child<QTextEdit>(&dialog, "te_write")->setHtml(QStringLiteral("<p><b>a</b></p><p><i>b</i></p>"));
    bool closedFirst = false;
    std::unique_ptr<ModalDriver> archiveDriver;
    ModalDriver submit("BreakDownSubmit", QStringLiteral("basewidget"), [&](QWidget* submitDialog) {
      archiveDriver.reset(new ModalDriver("SaveErroeReportWidget", QStringLiteral("basewidget"), [&](QWidget* d) {
        closedFirst = !submitDialog->isVisible();
        child<QLineEdit>(d, "le_Path")->setText(archive);
        child<QPushButton>(d, "pb_Commit")->click();
      }));
      child<QPushButton>(submitDialog, "pb_ok")->click();
    });
    dialog.exec();
    QVERIFY(submit.acted());
    QVERIFY(archiveDriver && archiveDriver->acted());
    QVERIFY(closedFirst);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("ZIP_SUCCESS"));

    const QByteArray detail("Version:3.0.3.21\r\n\na\nb\n");
    QCOMPARE(readFile(logFolder() + QStringLiteral("/error_detail.txt")), detail);
    QVERIFY(unzipTestPasses(archive));
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    const QStringList names = entryNames(zip);
    for (const QString& name : kInfoFiles + QStringList{"error_detail.txt"}) QVERIFY2(names.contains(name), qPrintable(name));
    for (const ZipEntry& entry : zip.entries) {
      if (entry.name == QLatin1String("error_detail.txt")) QCOMPARE(entry.bytes, detail);
    }
  }

  void aPathOver260BytesKeepsTheDialogOpen() {
    captureClientLog();
    BreakDownSubmit dialog;
    dialog.initialize();
    dialog.show();
    UIContext::getInstance()->setUserDataPath(QStringLiteral("/tmp/") + QString(260, QLatin1Char('d')));
    ModalDriver archive("SaveErroeReportWidget", QStringLiteral("basewidget"), [](QWidget* d) { d->close(); }, 300);
    child<QPushButton>(&dialog, "pb_ok")->click();
    QTest::qWait(400);
    QVERIFY(!archive.acted());
    QVERIFY(dialog.isVisible());
    QVERIFY(clientLogHas("[Break down submit write error][get invalid file path length]"));
  }

  // A description file that cannot be opened is reported, and the report goes on.
  void anUnopenableDescriptionFileIsReported() {
    BreakDownSubmit dialog;
    dialog.initialize();
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("error_detail.txt"))));
    UIContext::getInstance()->setUserDataPath(dir.path());
    BoxRecorder boxes;
    ModalDriver archive("SaveErroeReportWidget", QStringLiteral("basewidget"), [](QWidget* d) { d->close(); });
    child<QPushButton>(&dialog, "pb_ok")->click();
    QVERIFY(archive.acted());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("FILE_PATH_INVAILD"));
  }

  void cancelClosesAndKeepsTheInformationFiles() {
    BreakDownSubmit dialog;
    dialog.initialize();
    dialog.show();
    child<QPushButton>(&dialog, "pb_cancel")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Diag_WaitSystemInfo(10000), 0u);
    for (const QString& name : kInfoFiles) QVERIFY(QFileInfo(logFolder() + "/" + name).isFile());
  }

  void theLinkShowsTheFileListOverTheDialog() {
    BreakDownSubmit dialog;
    dialog.initialize();
    dialog.show();
    int rows = -1;
    ModalDriver list("ErrorReport", QStringLiteral("basewidget"), [&](QWidget* d) {
      rows = d->findChild<QTableWidget*>(QStringLiteral("tw_error"))->rowCount();
      d->close();
    });
    child<QPushButton>(&dialog, "tb_errorMsg")->click();
    QVERIFY(list.acted());
    QVERIFY(rows >= kInfoFiles.size());
    QVERIFY(dialog.isVisible());
  }

  // A PSK and a proxy password handed to the service: neither is in any entry of the archive.
  void theArchiveCarriesNoSecret() {
    const QByteArray psk("psk-secret-93517");
    const QByteArray proxy("proxy-secret-48213");
    InProcessService peer;
    trelvio::peers::StoredConfig seeded;
    seeded.clientVersion = "3.0.3.21";
    seeded.clientLogLevel = 0;  // every level, DEBUG included
    QVERIFY(peer.service.seedConfig(seeded));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(peer.service.script(trelvio::peers::kModuleCfm, 7, trelvio::peers::Reply::answer(0xD0009)));
    SystemProfile* profile = SystemProfile::getInstance();
    QVERIFY(profile->init());
    profile->setProxyType(3);
    profile->setProxyPassword(QString::fromLatin1(proxy));
    QVERIFY(profile->save());
    UIIPSEC_PROFILE_S record;
    std::memset(&record, 0, sizeof record);
    record.LinkType = LINK_TYPE_IPSEC;
    std::memcpy(record.PreSharedKey, psk.constData(), static_cast<size_t>(psk.size()));
    char key[256] = {0};
    uint32_t done = 0;
    QCOMPARE(Cfm_ProfileWrite("office", LINK_TYPE_IPSEC, &record, key, &done), 0u);
    QCOMPARE(done, 1u);

    QTemporaryDir dir;
    UIContext::getInstance()->setAppPath(dir.filePath(QStringLiteral("app/")));
    const QString archive = dir.filePath(QStringLiteral("report.zip"));
    BoxRecorder boxes;
    BreakDownSubmit dialog;
    dialog.initialize();
    std::unique_ptr<ModalDriver> archiveDriver(commitArchiveAt(archive));
    child<QPushButton>(&dialog, "pb_ok")->click();
    QVERIFY(archiveDriver->acted());
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    bool clientLogPacked = false;
    for (const ZipEntry& entry : zip.entries) {
      QVERIFY2(!entry.bytes.contains(psk), qPrintable(entry.name));
      QVERIFY2(!entry.bytes.contains(proxy), qPrintable(entry.name));
      clientLogPacked |= entry.bytes.contains("[To save the UI system profile]");
    }
    QVERIFY(clientLogPacked);
  }
};

TRELVIO_GUI_TEST_MAIN(BreakDownSubmitTest)
#include "test_break_down_submit.moc"
