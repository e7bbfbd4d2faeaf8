// The archive dialog: the proposed path, Browse and its cancel, OK writing the archive at the
// path as typed with its outcome box, the folder failure box, the same-second report on
// Windows, a typed path of a listed log file, the skipped-file outcome, and Cancel's question.
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "box_recorder.h"
#include "fault_report_archive.h"
#include "fault_report_archive_testing.h"
#include "fault_report_fixture.h"
#include "file_dialog_recorder.h"
#include "gui_test_main.h"
#include "save_erroe_report_widget.h"
#include "ui_context.h"

using namespace faultreport;

namespace {

const QDateTime kClock(QDate(2024, 3, 19), QTime(13, 45, 7));
const QString kName = QStringLiteral("TrelvioFaultReport2024031913450719.zip");

struct Folders {
  QTemporaryDir dir;
  QString log() const { return dir.filePath(QStringLiteral("log")); }
  QString app() const { return dir.filePath(QStringLiteral("app/")); }
  QString appLog() const { return dir.filePath(QStringLiteral("app/log")); }
};

void useFolders(const QString& userData, const QString& app, int kind = 1) {
  UIContext* context = UIContext::getInstance();
  context->setSystemType(kind);
  context->setUserDataPath(userData);
  context->setAppPath(app);
}

QLineEdit* pathEdit(SaveErroeReportWidget& dialog) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("le_Path"));
}
void click(SaveErroeReportWidget& dialog, const char* button) {
  dialog.findChild<QPushButton*>(QLatin1String(button))->click();
}

}  // namespace

class SaveErroeReportWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    useKeyNamedTexts();
    faultReportArchiveTestingSetClock([] { return kClock; });
  }
  void cleanup() { faultReportArchiveTestingSetClock(nullptr); }

  void theFormAndTheProposedPath() {
    Folders f;
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.minimumSize(), QSize(431, 99));
    QCOMPARE(dialog.maximumSize(), QSize(431, 99));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("TITLE"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("pb_Cancle"))->text(), QStringLiteral("CANCLE"));
    QCOMPARE(pathEdit(dialog)->accessibleName(), QStringLiteral("压缩路径"));
    // Linux: in the program's folder, separators kept.
    QCOMPARE(pathEdit(dialog)->text(), f.app() + kName);
  }

  void windowsProposesTheLogFolderWithBackSlashes() {
    useFolders(QStringLiteral("C:/Users/u/AppData/Roaming/Trelvio/log"), QStringLiteral("C:/Program/"), 0);
    SaveErroeReportWidget dialog;
    QCOMPARE(pathEdit(dialog)->text(), "C:\\Users\\u\\AppData\\Roaming\\Trelvio\\log\\" + kName);
  }

  // Browse proposes anew with a fresh time stamp; a cancelled folder dialog keeps the text.
  void browse() {
    Folders f;
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    faultReportArchiveTestingSetClock([] { return QDateTime(QDate(2024, 3, 20), QTime(1, 2, 3)); });
    {
      FileDialogRecorder dialogs(QStringLiteral("/chosen/folder/"));
      pathEdit(dialog)->setText(QStringLiteral("typed"));
      click(dialog, "pb_Browse");
      QCOMPARE(dialogs.dialogs.size(), 1);
      QCOMPARE(dialogs.dialogs.first().kind, FileDialogRecord::Directory);
      QCOMPARE(dialogs.dialogs.first().caption, QStringLiteral("SAVEAS-2052"));
      QCOMPARE(dialogs.dialogs.first().parent.data(), static_cast<QWidget*>(&dialog));
      QCOMPARE(pathEdit(dialog)->text(), QStringLiteral("/chosen/folder/TrelvioFaultReport2024032001020320.zip"));
    }
    FileDialogRecorder cancelled{QString()};
    pathEdit(dialog)->setText(QStringLiteral("typed"));
    click(dialog, "pb_Browse");
    QCOMPARE(pathEdit(dialog)->text(), QStringLiteral("typed"));
  }

  // The path as typed; the outcome box, then the dialog closes.
  void okWritesTheArchiveAndShowsTheOutcome() {
    Folders f;
    writeFile(f.log() + QStringLiteral("/a.log"), "a");
    writeFile(f.log() + QStringLiteral("/error_detail.txt"), "Version:1\r\n\n");
    writeFile(f.appLog() + QStringLiteral("/b.log"), "b");
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    dialog.show();
    const QString archive = f.dir.filePath(QStringLiteral("typed/../report.zip"));
    QVERIFY(QDir().mkpath(f.dir.filePath(QStringLiteral("typed"))));
    pathEdit(dialog)->setText(archive);
    BoxRecorder boxes;
    click(dialog, "pb_Commit");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(boxes.boxes.size(), 1);
    const BoxRecord& box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("ZIP_SUCCESS"));
    QCOMPARE(box.parent.data(), static_cast<QWidget*>(&dialog));
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.buttons.first().first, QStringLiteral("OK-2052"));
    QCOMPARE(box.buttons.first().second, QMessageBox::AcceptRole);
    QVERIFY(unzipTestPasses(f.dir.filePath(QStringLiteral("report.zip"))));
    const ZipContents zip = readZip(f.dir.filePath(QStringLiteral("report.zip")));
    QVERIFY(zip.readable);
    QStringList names = entryNames(zip);
    names.sort();
    QCOMPARE(names, (QStringList{"a.log", "b.log", "error_detail.txt"}));
  }

  void failures_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withFolders");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("empty path") << "" << true << QStringList{"FAILED"};
    QTest::newRow("missing folder") << "missing/report.zip" << true << QStringList{"FAILED"};
    QTest::newRow("a folder") << "log" << true << QStringList{"FAILED"};
    QTest::newRow("no packed folder") << "report.zip" << false << QStringList{"FILE_PATH_INVAILD", "FAILED"};
  }
  void failures() {
    QFETCH(QString, typed);
    QFETCH(bool, withFolders);
    QFETCH(QStringList, texts);
    Folders f;
    if (withFolders) writeFile(f.log() + QStringLiteral("/a.log"), "a");
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    pathEdit(dialog)->setText(typed.isEmpty() ? QString() : f.dir.filePath(typed));
    const QStringList before = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    BoxRecorder boxes;
    click(dialog, "pb_Commit");
    QStringList shown;
    for (const BoxRecord& box : boxes.boxes) shown << box.text;
    QCOMPARE(shown, texts);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }

  // The second report of the same second replaces the first and does not contain it.
  void theSameSecondOnWindowsReplacesTheFirst() {
    Folders f;
    writeFile(f.log() + QStringLiteral("/a.log"), QByteArray(20000, 'a'));
    useFolders(f.log(), f.app(), 0);
    BoxRecorder boxes;
    for (int report = 0; report < 2; ++report) {
      SaveErroeReportWidget dialog;
      dialog.initialize();
      // The proposal has Windows separators; this host's file functions take "/".
      pathEdit(dialog)->setText(f.log() + QLatin1Char('/') + kName);
      click(dialog, "pb_Commit");
    }
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.last().text, QStringLiteral("ZIP_SUCCESS"));
    const ZipContents zip = readZip(f.log() + QLatin1Char('/') + kName);
    QVERIFY(zip.readable);
    QCOMPARE(entryNames(zip), QStringList{"a.log"});
  }

  // A typed path of a listed log file: replaced by the archive, which holds the others.
  void aTypedPathOfALogFileIsNotPackedIntoItself() {
    Folders f;
    writeFile(f.log() + QStringLiteral("/a.log"), QByteArray(300000, 'a'));
    writeFile(f.log() + QStringLiteral("/b.log"), "b");
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    pathEdit(dialog)->setText(f.log() + QStringLiteral("/a.log"));
    BoxRecorder boxes;
    click(dialog, "pb_Commit");
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("ZIP_SUCCESS"));
    QVERIFY(QFileInfo(f.log() + QStringLiteral("/a.log")).size() < 300000);
    QCOMPARE(entryNames(readZip(f.log() + QStringLiteral("/a.log"))), QStringList{"b.log"});
  }

  void theOutcomeListsSkippedFiles() {
    FaultReportArchiveResult result;
    result.written = true;
    QCOMPARE(FaultReport_OutcomeText(result), QStringLiteral("ZIP_SUCCESS"));
    result.skipped = QStringList{"/l/gone.log", "/l/fifo.log"};
    QCOMPARE(FaultReport_OutcomeText(result), QStringLiteral("ZIP_SUCCESS\n\nSKIPPED\n/l/gone.log\n/l/fifo.log"));
    result.written = false;
    QCOMPARE(FaultReport_OutcomeText(result), QStringLiteral("FAILED"));
  }

  void cancelClosesOnlyWhenConfirmed() {
    Folders f;
    useFolders(f.log(), f.app());
    SaveErroeReportWidget dialog;
    dialog.initialize();
    dialog.show();
    {
      BoxRecorder no({BoxAnswer::click(1)});
      click(dialog, "pb_Cancle");
      QCOMPARE(no.boxes.size(), 1);
      QCOMPARE(no.boxes.first().text, QStringLiteral("MEAAAGE_TEXT"));
      QVERIFY(dialog.isVisible());
    }
    BoxRecorder yes({BoxAnswer::click(0)});
    click(dialog, "pb_Cancle");
    QVERIFY(!dialog.isVisible());
  }
};

TRELVIO_GUI_TEST_MAIN(SaveErroeReportWidgetTest)
#include "test_save_erroe_report_widget.moc"
