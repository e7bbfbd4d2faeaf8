// The fault-file list: the rows of both folders (what is left out, types, sizes, paths), the
// table's set-up, the folder failure box, the preview of a clicked file (lines, dumps, a
// cut for big files, files that are no longer regular), and the plain-text tool tips.
#include <QtTest>

#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "error_report.h"
#include "fault_report_fixture.h"
#include "gui_test_main.h"
#include "ui_context.h"

using namespace faultreport;

namespace {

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

QTableWidget* table(ErrorReport& dialog) { return dialog.findChild<QTableWidget*>(QStringLiteral("tw_error")); }
QPlainTextEdit* view(ErrorReport& dialog) {
  return dialog.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
}
QLabel* label(ErrorReport& dialog, const char* name) {
  return dialog.findChild<QLabel*>(QLatin1String(name));
}

int rowOf(QTableWidget* t, const QString& path) {
  for (int row = 0; row < t->rowCount(); ++row)
    if (t->item(row, 0)->data(Qt::UserRole).toString() == path) return row;
  return -1;
}

void clickRow(ErrorReport& dialog, int row) {
  QTableWidget* t = table(dialog);
  t->setCurrentCell(row, 0);
  emit t->itemClicked(t->item(row, 0));
}

}  // namespace

class ErrorReportTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { useKeyNamedTexts(); }

  // Both folders, the first first; the description, hidden files and links left out.
  void theRowsDescribeEveryFileOfBothFolders() {
    Folders f;
    writeFile(f.log() + QStringLiteral("/error_detail.txt"), "description");
    writeFile(f.log() + QStringLiteral("/sub/error_detail.txt"), "older description");
    writeFile(f.log() + QStringLiteral("/Error_Detail.txt"), "listed");
    writeFile(f.log() + QStringLiteral("/empty.txt"), QByteArray());
    writeFile(f.log() + QStringLiteral("/sub/big.xml"), QByteArray(1536, 'x'));
    writeFile(f.log() + QStringLiteral("/x.LOG"), "x");
    writeFile(f.log() + QStringLiteral("/a.b.log"), "x");
    writeFile(f.log() + QStringLiteral("/c.dmp"), "x");
    writeFile(f.log() + QStringLiteral("/x.core"), "x");
    writeFile(f.log() + QStringLiteral("/.hidden.log"), "x");
    QVERIFY(QFile::link(f.log() + QStringLiteral("/empty.txt"), f.log() + QStringLiteral("/link.txt")));
    writeFile(f.appLog() + QStringLiteral("/client.log"), "x");
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    QTableWidget* t = table(dialog);

    struct Row {
      QString path, name, type, size;
    };
    const QVector<Row> expected{
        {f.log() + "/Error_Detail.txt", "Error_Detail.txt", "TXT_TYPE", "6B"},
        {f.log() + "/empty.txt", "empty.txt", "TXT_TYPE", "0B"},
        {f.log() + "/sub/big.xml", "big.xml", "XML_TYPE", "1536B"},
        {f.log() + "/x.LOG", "x.LOG", "", "1B"},
        {f.log() + "/a.b.log", "a.b.log", "", "1B"},
        {f.log() + "/c.dmp", "c.dmp", "DMP_TYPE", "1B"},
        {f.log() + "/x.core", "x.core", "DMP_TYPE", "1B"},
        {f.appLog() + "/client.log", "client.log", "LOG_TYPE", "1B"},
    };
    QCOMPARE(t->rowCount(), expected.size());
    for (const Row& row : expected) {
      const int at = rowOf(t, row.path);
      QVERIFY2(at >= 0, qPrintable(row.path));
      QCOMPARE(t->item(at, 0)->text(), row.name);
      QCOMPARE(t->item(at, 1)->text(), QString());
      QCOMPARE(t->item(at, 2)->text(), row.type);
      QCOMPARE(t->item(at, 3)->text(), row.size);
      QCOMPARE(t->item(at, 0)->textAlignment(), int(Qt::AlignLeft));
      QCOMPARE(t->item(at, 3)->textAlignment(), int(Qt::AlignRight));
    }
    QCOMPARE(rowOf(t, f.appLog() + "/client.log"), t->rowCount() - 1);
  }

  void theTableIsSetUpForReadingOnly() {
    Folders f;
    writeFile(f.log() + QStringLiteral("/a.log"), "x");
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    QTableWidget* t = table(dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.minimumSize(), QSize(469, 424));
    QCOMPARE(dialog.maximumSize(), QSize(469, 424));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("TITLE"));
    QCOMPARE(label(dialog, "label")->text(), QStringLiteral("PATH"));
    QCOMPARE(label(dialog, "label_2")->text(), QStringLiteral("DETAILE"));
    const QStringList headers{"FILENAME", "FILEDETAILE", "FILETYPEE", "FILESIZEE"};
    for (int column = 0; column < 4; ++column) {
      QCOMPARE(t->horizontalHeaderItem(column)->text(), headers.at(column));
      QCOMPARE(t->horizontalHeaderItem(column)->textAlignment(), int(column == 3 ? Qt::AlignRight : Qt::AlignLeft));
    }
    QCOMPARE(t->horizontalHeader()->height(), 30);
    QCOMPARE(t->verticalHeader()->defaultSectionSize(), 30);
    QVERIFY(t->verticalHeader()->isHidden());
    QVERIFY(t->horizontalHeader()->stretchLastSection());
    QVERIFY(!t->horizontalHeader()->sectionsClickable());
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!t->showGrid());
    QCOMPARE(t->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view(dialog)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(t->accessibleName(), QStringLiteral("表格"));
  }

  // Each folder and each row's path leave a DEBUG line.
  void theSameFolderTwiceListsTwice() {
    trelvio::guitest::captureClientLog();
    Folders f;
    writeFile(f.appLog() + QStringLiteral("/a.log"), "x");
    useFolders(f.appLog(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    QCOMPARE(table(dialog)->rowCount(), 2);
    for (const QString& line : {"[Initialize  error report][ dir list 0:" + f.appLog() + "]",
                                "[Initialize  error report][ dir list 1:" + f.app() + "log]",
                                "[Initialize  error report][file name item set data is " + f.appLog() + "/a.log]"}) {
      QVERIFY2(trelvio::guitest::clientLogHas(line.toStdString()), qPrintable(line));
    }
  }

  void onlyTheProgramsLogFolderGivesNoBox() {
    Folders f;
    writeFile(f.appLog() + QStringLiteral("/a.log"), "x");
    useFolders(QString(), f.app());
    BoxRecorder boxes;
    ErrorReport dialog;
    dialog.initialize();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(table(dialog)->rowCount(), 1);
  }

  void theThirdSystemListsTheHomeLogFolder() {
    Folders f;
    const QString home = qEnvironmentVariable("HOME");
    qputenv("HOME", f.dir.path().toUtf8());
    writeFile(f.dir.filePath(QStringLiteral(".Trelvio/log/a.log")), "x");
    writeFile(f.dir.filePath(QStringLiteral(".Trelvio/settings.ini")), "not listed");
    useFolders(f.log(), f.app(), 2);
    ErrorReport dialog;
    dialog.initialize();
    qputenv("HOME", home.toUtf8());
    QCOMPARE(table(dialog)->rowCount(), 1);
    QCOMPARE(table(dialog)->item(0, 0)->text(), QStringLiteral("a.log"));
  }

  void noFolderShowsTheFolderBoxAndAnEmptyTable() {
    Folders f;
    useFolders(f.log(), f.app());
    BoxRecorder boxes;
    ErrorReport dialog;
    dialog.initialize();
    QCOMPARE(boxes.boxes.size(), 1);
    const BoxRecord& box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("WARNING-2052"));
    QCOMPARE(box.text, QStringLiteral("ERRORREPORT_FILE_PATH_INVAILD"));
    QCOMPARE(box.parent.data(), static_cast<QWidget*>(&dialog));
    QCOMPARE(box.windowFlags & (Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
             Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.buttons.first().first, QStringLiteral("OK-2052"));
    QCOMPARE(box.buttons.first().second, QMessageBox::AcceptRole);
    QCOMPARE(table(dialog)->rowCount(), 0);
    QCOMPARE(table(dialog)->horizontalHeaderItem(0)->text(), QStringLiteral("FILENAME"));
  }

  // Each line followed by "\n", whatever its line end; another row clears the view first.
  void aClickShowsTheFilesLines() {
    Folders f;
    const QString first = f.log() + QStringLiteral("/first.log");
    const QString second = f.log() + QStringLiteral("/second.txt");
    writeFile(first, "one\r\ntwo\nthree");
    writeFile(second, "other\n");
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    clickRow(dialog, rowOf(table(dialog), first));
    QCOMPARE(view(dialog)->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
    QCOMPARE(label(dialog, "l_Path")->text(), first);
    QCOMPARE(label(dialog, "l_Detail")->text(), QString());
    clickRow(dialog, rowOf(table(dialog), second));
    QCOMPARE(view(dialog)->toPlainText(), QStringLiteral("other\n"));
    QCOMPARE(label(dialog, "l_Path")->text(), second);
  }

  // Dumps by their suffix; without the dump type text an untyped file is still shown.
  void dumpsAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withDumpText");
    QTest::addColumn<bool>("refused");
    QTest::newRow("dmp") << "crash.dmp" << true << true;
    QTest::newRow("core") << "x.core" << true << true;
    QTest::newRow("untyped binary") << "blob.bin" << true << false;
    QTest::newRow("untyped, no dump text") << "blob.bin" << false << false;
    QTest::newRow("dmp, no dump text") << "crash.dmp" << false << true;
  }
  void dumpsAreRefused() {
    QFETCH(QString, name);
    QFETCH(bool, withDumpText);
    QFETCH(bool, refused);
    if (!withDumpText) useKeyNamedTexts({QStringLiteral("UI_ERRORREPORT_DMP_TYPE")});
    Folders f;
    const QString path = f.log() + QLatin1Char('/') + name;
    writeFile(path, QByteArray("MDMP\0\x01\x02 text\n", 13));
    useFolders(f.log(), f.app());
    BoxRecorder boxes;
    ErrorReport dialog;
    dialog.initialize();
    clickRow(dialog, 0);
    QCOMPARE(label(dialog, "l_Path")->text(), path);
    if (refused) {
      QCOMPARE(boxes.boxes.size(), 1);
      QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
      QCOMPARE(boxes.boxes.first().text, QStringLiteral("DUMP_FORBID"));
      QVERIFY(!boxes.boxes.first().hadParent);
      QVERIFY(view(dialog)->toPlainText().isEmpty());
    } else {
      QVERIFY(boxes.boxes.isEmpty());
      QVERIFY(view(dialog)->toPlainText().endsWith(QStringLiteral(" text\n")));
    }
  }

  // The view holds at most the first 8 MiB and then says that the rest is cut.
  void aBigFileIsCut() {
    Folders f;
    const QString path = f.log() + QStringLiteral("/big.log");
    const QByteArray line(1023, 'a');
    QByteArray text;
    while (text.size() < 9 * 1024 * 1024) text += line + '\n';
    writeFile(path, text);
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    clickRow(dialog, 0);
    const QString shown = view(dialog)->toPlainText();
    QCOMPARE(shown.count(QLatin1Char('\n')), 8 * 1024 + 1);
    QVERIFY(shown.endsWith(QStringLiteral("\nPREVIEW_CUT\n")));
  }

  // A folder or FIFO put where a listed file was never blocks and shows nothing.
  void aFileNoLongerRegularShowsNothing_data() {
    QTest::addColumn<QString>("replacement");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("deleted") << "none";
  }
  void aFileNoLongerRegularShowsNothing() {
    QFETCH(QString, replacement);
    Folders f;
    const QString path = f.log() + QStringLiteral("/gone.log");
    writeFile(path, "text\n");
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    QVERIFY(QFile::remove(path));
    if (replacement == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (replacement == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
    clickRow(dialog, 0);
    QCOMPARE(label(dialog, "l_Path")->text(), path);
    QVERIFY(view(dialog)->toPlainText().isEmpty());
  }

  // The labels and their tool tips show a file name with markup as it is.
  void hoveringAPathLabelShowsItsTextAsToolTip() {
    Folders f;
    const QString path = f.log() + QStringLiteral("/<b>x</b>.log");
    writeFile(path, "x");
    useFolders(f.log(), f.app());
    ErrorReport dialog;
    dialog.initialize();
    clickRow(dialog, 0);
    QLabel* pathLabel = label(dialog, "l_Path");
    QCOMPARE(pathLabel->textFormat(), Qt::PlainText);
    QEvent enter(QEvent::Enter);
    QVERIFY(dialog.eventFilter(pathLabel, &enter));
    QTextDocument tip;
    tip.setHtml(pathLabel->toolTip());
    QCOMPARE(tip.toPlainText(), path);
    QEvent leave(QEvent::Leave);
    QVERIFY(!dialog.eventFilter(pathLabel, &leave));
  }
};

TRELVIO_GUI_TEST_MAIN(ErrorReportTest)
#include "test_error_report.moc"
