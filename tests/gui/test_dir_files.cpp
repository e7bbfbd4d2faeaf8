// The file walk of the fault report, on real folders: recursive, files only, no symbolic
// links, no hidden entries, name filters, appending folder after folder; missing folders,
// a file given as a folder, a link loop and an unreadable folder.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

#include "dir_files.h"
#include "gui_test_main.h"

namespace {

void writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
}

QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

}  // namespace

class DirFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    temp_.reset(new QTemporaryDir);
    QVERIFY(temp_->isValid());
    root_ = temp_->path();
  }

  // A tree with a file at each depth, a hidden file and folder, links to a file and to a
  // folder, and a link back to the top: only the plain files, once each, as absolute paths.
  void aTreeIsWalkedFilesOnly() {
    const QString top = root_ + QStringLiteral("/log");
    writeFile(top + QStringLiteral("/a.log"));
    writeFile(top + QStringLiteral("/sub/b.txt"));
    writeFile(top + QStringLiteral("/sub/deeper/c.log"));
    writeFile(top + QStringLiteral("/.hidden.log"));
    writeFile(top + QStringLiteral("/.cache/d.log"));
    writeFile(root_ + QStringLiteral("/outside/e.log"));
    QVERIFY(QFile::link(top + QStringLiteral("/a.log"), top + QStringLiteral("/link-to-file.log")));
    QVERIFY(QFile::link(root_ + QStringLiteral("/outside"), top + QStringLiteral("/link-to-folder")));
    QVERIFY(QFile::link(top, top + QStringLiteral("/sub/loop")));
    QStringList files;
    QVERIFY(Util_ListDirFiles({top}, {}, files));
    QCOMPARE(files.size(), 3);
    QCOMPARE(asSet(files), (QSet<QString>{top + QStringLiteral("/a.log"), top + QStringLiteral("/sub/b.txt"),
                                           top + QStringLiteral("/sub/deeper/c.log")}));
  }

  // Filters choose the names at every depth; sub-folders are walked whatever their names.
  void nameFiltersApplyToFilesOnly() {
    writeFile(root_ + QStringLiteral("/a.log"));
    writeFile(root_ + QStringLiteral("/b.txt"));
    writeFile(root_ + QStringLiteral("/folder.txt/c.log"));
    QStringList files;
    QVERIFY(Util_ListDirFiles({root_}, {QStringLiteral("*.log")}, files));
    QCOMPARE(asSet(files), (QSet<QString>{root_ + QStringLiteral("/a.log"), root_ + QStringLiteral("/folder.txt/c.log")}));
  }

  // Entries already in the list stay in front; folders come in their order; a relative
  // folder gives absolute paths; missing, empty-named and file "folders" are skipped.
  void appendsFolderAfterFolder() {
    writeFile(root_ + QStringLiteral("/one/x.log"));
    writeFile(root_ + QStringLiteral("/two/y.log"));
    writeFile(root_ + QStringLiteral("/two/z.log"));
    writeFile(root_ + QStringLiteral("/plain.log"));
    QVERIFY(QDir::setCurrent(root_));
    QStringList files{QStringLiteral("kept")};
    QVERIFY(Util_ListDirFiles({QString(), root_ + QStringLiteral("/missing"), root_ + QStringLiteral("/two"),
                               QStringLiteral("one"), root_ + QStringLiteral("/plain.log")},
                              {}, files));
    QCOMPARE(files.size(), 4);
    QCOMPARE(files.at(0), QStringLiteral("kept"));
    QCOMPARE(asSet(files.mid(1, 2)), (QSet<QString>{root_ + QStringLiteral("/two/y.log"), root_ + QStringLiteral("/two/z.log")}));
    QCOMPARE(files.at(3), root_ + QStringLiteral("/one/x.log"));
  }

  void existingEmptyFolderIsTrue() {
    QStringList files{QStringLiteral("kept")};
    QVERIFY(Util_ListDirFiles({root_}, {}, files));
    QCOMPARE(files, QStringList{QStringLiteral("kept")});
  }

  void noExistingFolderIsFalse_data() {
    QTest::addColumn<bool>("fileAsFolder");
    QTest::newRow("missing and empty names") << false;
    QTest::newRow("a file given as a folder") << true;
  }
  void noExistingFolderIsFalse() {
    QFETCH(bool, fileAsFolder);
    writeFile(root_ + QStringLiteral("/plain.log"));
    const QStringList folders = fileAsFolder ? QStringList{root_ + QStringLiteral("/plain.log")}
                                             : QStringList{QString(), root_ + QStringLiteral("/missing")};
    QStringList files{QStringLiteral("kept")};
    QVERIFY(!Util_ListDirFiles(folders, {}, files));
    QCOMPARE(files, QStringList{QStringLiteral("kept")});
    QVERIFY(!Util_ListDirFiles({}, {}, files));
  }

  // An unreadable sub-folder gives nothing (for a user who may not read it) and stops
  // nothing else.
  void anUnreadableFolderIsPassedOver() {
    writeFile(root_ + QStringLiteral("/a.log"));
    writeFile(root_ + QStringLiteral("/closed/secret.log"));
    const QByteArray closed = QFile::encodeName(root_ + QStringLiteral("/closed"));
    QCOMPARE(::chmod(closed.constData(), 0), 0);
    QStringList files;
    const bool found = Util_ListDirFiles({root_}, {}, files);
    ::chmod(closed.constData(), 0700);
    QVERIFY(found);
    QVERIFY(files.contains(root_ + QStringLiteral("/a.log")));
    QVERIFY(files.size() <= 2);
  }

 private:
  std::unique_ptr<QTemporaryDir> temp_;
  QString root_;
};

TRELVIO_GUI_TEST_MAIN(DirFilesTest)
#include "test_dir_files.moc"
