// The fault-report archive without its dialog: the proposed name and path, and what a real
// reader finds in the written ZIP file: entries, bytes, names, times and headers; the
// archive never packing itself; unreadable files reported; failures never read as success.
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "fault_report_archive.h"
#include "fault_report_archive_testing.h"
#include "fault_report_fixture.h"
#include "gui_test_main.h"

using namespace faultreport;

namespace {

const QDateTime kClock(QDate(2024, 3, 19), QTime(13, 45, 7, 480));

}  // namespace

class FaultReportArchiveTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { faultReportArchiveTestingSetClock([] { return kClock; }); }
  void cleanup() { faultReportArchiveTestingSetClock(nullptr); }

  void theNameEndsWithTheDayOfTheMonthAgain() {
    QCOMPARE(FaultReport_ArchiveName(kClock), QStringLiteral("TrelvioFaultReport2024031913450719.zip"));
    // The hour runs from 00 to 23.
    QCOMPARE(FaultReport_ArchiveName(QDateTime(QDate(2025, 1, 2), QTime(23, 0, 9))),
             QStringLiteral("TrelvioFaultReport2025010223000902.zip"));
  }

  void proposedPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    const QString name = QStringLiteral("TrelvioFaultReport2024031913450719.zip");
    QTest::newRow("linux") << "/opt/t" << 1 << "/opt/t/" + name;
    QTest::newRow("linux trailing /") << "/opt/t/" << 1 << "/opt/t/" + name;
    QTest::newRow("linux trailing \\") << "/opt/t\\" << 1 << "/opt/t\\" + name;
    QTest::newRow("windows") << "C:/Users/u/log" << 0 << "C:\\Users\\u\\log\\" + name;
    QTest::newRow("windows trailing \\") << "C:\\log\\" << 0 << "C:\\log\\" + name;
    QTest::newRow("third system") << "/home/u/.Trelvio" << 2 << "\\home\\u\\.Trelvio\\" + name;
    QTest::newRow("other kind keeps /") << "/opt/t" << 7 << "/opt/t/" + name;
    QTest::newRow("empty folder") << "" << 1 << "";
  }
  void proposedPath() {
    QFETCH(QString, folder);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QCOMPARE(FaultReport_ProposedPath(folder, kind), path);
  }

  void defaultFolders() {
    QCOMPARE(FaultReport_DefaultFolder(0, QStringLiteral("/u/log"), QStringLiteral("/app/")), QStringLiteral("/u/log"));
    QCOMPARE(FaultReport_DefaultFolder(1, QStringLiteral("/u/log"), QStringLiteral("/app/")), QStringLiteral("/app/"));
    QCOMPARE(FaultReport_DefaultFolder(2, QStringLiteral("/u/log"), QStringLiteral("/app/")),
             QDir::homePath() + QStringLiteral("/.Trelvio"));
    QCOMPARE(FaultReport_DefaultFolder(5, QStringLiteral("/u/log"), QStringLiteral("/app/")), QStringLiteral("/app/"));
  }

  // One entry per file in list order, duplicates kept, bare names, bytes and CRC intact,
  // the Part's headers; both readers accept it.
  void aRealReaderFindsEveryEntry() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("log/a.log"));
    const QString empty = dir.filePath(QStringLiteral("log/empty.txt"));
    const QString deep = dir.filePath(QStringLiteral("log/sub/deeper/route_info.txt"));
    const QString other = dir.filePath(QStringLiteral("applog/a.log"));
    QByteArray binary;
    for (int i = 0; i < 70000; ++i) binary.append(static_cast<char>((i * 7919) % 251));
    writeFile(a, QByteArray("first\r\nsecond\n"));
    writeFile(empty, QByteArray());
    writeFile(deep, binary);
    writeFile(other, QByteArray("the other a.log"));
    setModified(a, QDateTime(QDate(2024, 3, 19), QTime(13, 45, 7)));
    const QString archive = dir.filePath(QStringLiteral("out.zip"));

    const FaultReportArchiveResult result = FaultReport_WriteArchive({a, empty, deep, other}, archive);
    QVERIFY2(result.written, qPrintable(result.failedStep));
    QVERIFY(result.skipped.isEmpty());
    QVERIFY(unzipTestPasses(archive));
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    QVERIFY(zip.globalComment.isEmpty());
    QCOMPARE(entryNames(zip), (QStringList{"a.log", "empty.txt", "route_info.txt", "a.log"}));
    QCOMPARE(zip.entries[0].bytes, QByteArray("first\r\nsecond\n"));
    QCOMPARE(zip.entries[1].bytes, QByteArray());
    QCOMPARE(zip.entries[2].bytes, binary);
    QCOMPARE(zip.entries[3].bytes, QByteArray("the other a.log"));
    for (const ZipEntry& entry : zip.entries) {
      QVERIFY(entry.crcChecked);
      QCOMPARE(entry.comment, QStringLiteral("models package."));
      QCOMPARE(entry.method, 8);
      QCOMPARE(entry.flag & 0x800, 0ul);
      // The zip64 extra field (header 0x0001) leads the local header's extra data.
      QVERIFY(entry.localExtra.size() >= 4);
      QCOMPARE(static_cast<unsigned char>(entry.localExtra[0]), 0x01);
      QCOMPARE(static_cast<unsigned char>(entry.localExtra[1]), 0x00);
    }
    // 13:45:07 is stored as 13:45:06: DOS times count two-second steps.
    QCOMPARE(zip.entries[0].dosDate, dosDate(2024, 3, 19, 13, 45, 6));
  }

  void timesOutsideTheDosRangeBecome1980() {
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.log"));
    writeFile(old, QByteArray("1960"));
    setModified(old, QDateTime(QDate(1960, 6, 1), QTime(12, 0, 0)));
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    QVERIFY(FaultReport_WriteArchive({old}, archive).written);
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    QCOMPARE(zip.entries.size(), 1);
    QCOMPARE(zip.entries[0].bytes, QByteArray("1960"));
    QCOMPARE(zip.entries[0].dosDate, dosDate(1980, 1, 1, 0, 0, 0));
  }

  void aNameBeyondAsciiIsUtf8WithItsFlag() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("日志-é.log"));
    writeFile(file, QByteArray("x"));
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    QVERIFY(FaultReport_WriteArchive({file}, archive).written);
    QVERIFY(unzipTestPasses(archive));
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    QCOMPARE(zip.entries[0].name, QStringLiteral("日志-é.log"));
    QCOMPARE(zip.entries[0].flag & 0x800, 0x800ul);
  }

  // A path of a listed file, or a hard link to the archive, is never read while it is
  // written: no endless growth, the other files packed.
  void theArchiveNeverPacksItself_data() {
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("archive path is a listed file") << false;
    QTest::newRow("a listed file is a hard link of the archive") << true;
  }
  void theArchiveNeverPacksItself() {
    QFETCH(bool, hardLink);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log/client.log"));
    const QString stale = dir.filePath(QStringLiteral("log/TrelvioFaultReport2024031913450719.zip"));
    writeFile(log, QByteArray(100000, 'l'));
    writeFile(stale, QByteArray(50000, 's'));
    QStringList files{log, stale};
    if (hardLink) {
      const QString link = dir.filePath(QStringLiteral("log/link.zip"));
      QCOMPARE(::link(QFile::encodeName(stale).constData(), QFile::encodeName(link).constData()), 0);
      files = QStringList{log, link};
    }
    const FaultReportArchiveResult result = FaultReport_WriteArchive(files, stale);
    QVERIFY2(result.written, qPrintable(result.failedStep));
    QVERIFY(QFileInfo(stale).size() < 100000);
    const ZipContents zip = readZip(stale);
    QVERIFY(zip.readable);
    QCOMPARE(entryNames(zip), QStringList{"client.log"});
    QVERIFY(unzipTestPasses(stale));
  }

  // Whatever cannot be read as a regular file is left out and reported, never packed
  // empty; a FIFO never blocks.
  void unreadableFilesAreSkippedAndReported() {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.log"));
    const QString gone = dir.filePath(QStringLiteral("gone.log"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.log"));
    const QString folder = dir.filePath(QStringLiteral("folder.log"));
    writeFile(good, QByteArray("good"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(folder));
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    const FaultReportArchiveResult result = FaultReport_WriteArchive({gone, good, fifo, folder}, archive);
    QVERIFY(result.written);
    QCOMPARE(result.skipped, (QStringList{gone, fifo, folder}));
    const ZipContents zip = readZip(archive);
    QVERIFY(zip.readable);
    QCOMPARE(entryNames(zip), QStringList{"good.log"});
  }

  // Success means a written and closed archive; nothing is left behind otherwise, and a
  // stale file at the path no longer reads as success.
  void anArchiveThatCannotBeWrittenFails_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("empty path") << "";
    QTest::newRow("missing folder") << "missing/out.zip";
    QTest::newRow("a folder") << "folder";
  }
  void anArchiveThatCannotBeWrittenFails() {
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.log"));
    writeFile(good, QByteArray("good"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));
    const QString archive = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const FaultReportArchiveResult result = FaultReport_WriteArchive({good}, archive);
    QVERIFY(!result.written);
    QVERIFY(!result.failedStep.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }
};

TRELVIO_GUI_TEST_MAIN(FaultReportArchiveTest)
#include "test_fault_report_archive.moc"
