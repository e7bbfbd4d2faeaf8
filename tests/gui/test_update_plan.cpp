// The update check's widget-free rules: the gates of the version words and options, the
// address and path rows of every system type, the refusals, and the private folder the
// installer goes into with the exclusive installer file.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "gui_test_main.h"
#include "ui_local_services_testing.h"
#include "update_plan.h"

namespace {

const QString kApp = QStringLiteral("/opt/Trelvio");
const QString kFolder = QStringLiteral("/home/u/.trelvio/AppData/Local/Temp/TrelvioInstaller");

UpdateSource source(const QString& given, int systemType) {
  UpdateSource s;
  s.givenAddress = given;
  s.requestGateway = QStringLiteral("vpn.example.com:8443");
  s.bestAddress = QStringLiteral("10.1.2.3");
  s.bestPort = 443;
  s.systemType = systemType;
  s.applicationFolder = kApp;
  s.installerFolder = kFolder;
  return s;
}

mode_t modeOf(const QString& path) {
  struct stat figures {};
  ::lstat(QFile::encodeName(path).constData(), &figures);
  return figures.st_mode & 07777;
}

}  // namespace

class UpdatePlanTest : public QObject {
  Q_OBJECT

 private slots:
  void gatesFollowVersionStartModeAndOption_data() {
    QTest::addColumn<bool>("newer");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("versionCheck");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("latest");
    QTest::addColumn<bool>("pluginFlag");
    QTest::newRow("not newer") << false << 0 << QString() << 1 << false << true << false;
    QTest::newRow("not newer, plugin") << false << 1 << QString() << 1 << false << true << false;
    QTest::newRow("plugin -nu") << true << 1 << QStringLiteral("-nu") << 1 << false << true << true;
    QTest::newRow("plugin -NU is no -nu") << true << 1 << QStringLiteral("-NU") << 0 << true << false << true;
    QTest::newRow("plugin ignores the option") << true << 1 << QString() << 0 << true << false << true;
    QTest::newRow("check off") << true << 0 << QString() << 0 << false << false << false;
    QTest::newRow("check on") << true << 0 << QStringLiteral("-nu") << 1 << true << false << false;
  }
  void gatesFollowVersionStartModeAndOption() {
    QFETCH(bool, newer);
    QFETCH(int, startMode);
    QFETCH(QString, option);
    QFETCH(int, versionCheck);
    const UpdateGate gate = updateGate(newer, startMode, option, versionCheck);
    QTEST(gate.download, "download");
    QTEST(gate.latest, "latest");
    QTEST(gate.pluginFlag, "pluginFlag");
  }

  void rowsOfEverySystemType_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("systemType");
    QTest::addColumn<uint>("platform");
    QTest::addColumn<bool>("best");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("updater");
    const QString win = kApp + QStringLiteral("/TrelvioUpdate.exe;");
    const QString other = kApp + QStringLiteral("/TrelvioUpdate");
    const int download = UpdatePlan::Download;
    const int wrong = UpdatePlan::WrongType;
    QTest::newRow("given exe, windows") << QStringLiteral("https://h/a/b/new.exe") << 0 << 0u << false << download
                                        << QStringLiteral("https://h/a/b/new.exe") << QStringLiteral("new.exe") << win;
    QTest::newRow("given tar.gz, mac") << QStringLiteral("https://h/x.tar.gz") << 2 << 0u << false << download
                                       << QStringLiteral("https://h/x.tar.gz") << QStringLiteral("x.tar.gz") << other;
    QTest::newRow("given run, linux") << QStringLiteral("https://h/x.run") << 1 << 0u << false << download
                                      << QStringLiteral("https://h/x.run") << QStringLiteral("x.run") << other;
    QTest::newRow("ten characters are given") << QStringLiteral("https:/x.e") << 0 << 0u << false << wrong
                                              << QStringLiteral("https:/x.e") << QStringLiteral("x.e") << win;
    QTest::newRow("upper-case EXE") << QStringLiteral("https://h/x.EXE") << 0 << 0u << false << wrong
                                    << QStringLiteral("https://h/x.EXE") << QStringLiteral("x.EXE") << win;
    QTest::newRow("plain http is not taken") << QStringLiteral("http://h/x.exe") << 0 << 0u << false << wrong
                                             << QStringLiteral("http://h/x.exe") << QStringLiteral("x.exe") << win;
    QTest::newRow("query and escape") << QStringLiteral("https://h/a%20b.exe?v=1.run#f") << 0 << 0u << false
                                      << download << QStringLiteral("https://h/a%20b.exe?v=1.run#f")
                                      << QStringLiteral("a b.exe") << win;
    QTest::newRow("nine characters: composed")
        << QStringLiteral("https://h") << 0 << 0u << false << download
        << QStringLiteral("https://vpn.example.com:8443/app/trelvio-win-32.exe") << QStringLiteral("trelvio-win-32.exe")
        << win;
    QTest::newRow("composed, 64-bit, best gateway")
        << QString() << 0 << 1u << true << download << QStringLiteral("https://10.1.2.3:443/app/trelvio-win-64.exe")
        << QStringLiteral("trelvio-win-64.exe") << win;
    QTest::newRow("composed, mac") << QString() << 2 << 0u << false << download
                                   << QStringLiteral("https://vpn.example.com:8443/app/trelvio-macosx.tar.gz")
                                   << QStringLiteral("trelvio-macosx.tar.gz") << other;
    QTest::newRow("composed, linux names no installer")
        << QString() << 1 << 0u << true << wrong << QStringLiteral("https://10.1.2.3:443/app/trelvio") << QString()
        << other;
  }
  void rowsOfEverySystemType() {
    QFETCH(QString, given);
    QFETCH(int, systemType);
    QFETCH(uint, platform);
    QFETCH(bool, best);
    QFETCH(QString, file);
    uiLocalServicesTestingSetPlatform(platform);
    UpdateSource s = source(given, systemType);
    s.bestGateway = best;
    const UpdatePlan plan = planUpdate(s);
    uiLocalServicesTestingSetPlatform(0);
    QTEST(static_cast<int>(plan.outcome), "outcome");
    QTEST(plan.downloadAddress, "address");
    QCOMPARE(plan.fileName, file);
    QTEST(plan.updaterPath, "updater");
    // Every row's installer lies in the private folder.
    QCOMPARE(plan.installerPath, plan.outcome == UpdatePlan::Download ? kFolder + QLatin1Char('/') + file : QString());
  }

  void namesAndFoldersThatCannotBeHandedOnAreRefused_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("folder");
    QTest::newRow("escaped separator") << QStringLiteral("https://h/a%5C..%5Cx.exe") << kApp << kFolder;
    QTest::newRow("field separator in the name") << QStringLiteral("https://h/a%3Bb.exe") << kApp << kFolder;
    QTest::newRow("separator in the application folder") << QString() << QStringLiteral("/opt/a;b") << kFolder;
    QTest::newRow("no private folder") << QString() << kApp << QString();
    QTest::newRow("installer path too long")
        << QStringLiteral("https://h/") + QString(250, QLatin1Char('n')) + QStringLiteral(".exe") << kApp << kFolder;
  }
  void namesAndFoldersThatCannotBeHandedOnAreRefused() {
    QFETCH(QString, given);
    QFETCH(QString, app);
    QFETCH(QString, folder);
    UpdateSource s = source(given, 0);
    s.applicationFolder = app;
    s.installerFolder = folder;
    const UpdatePlan plan = planUpdate(s);
    QCOMPARE(static_cast<int>(plan.outcome), static_cast<int>(UpdatePlan::Refused));
    QVERIFY(!plan.reason.isEmpty());
    QVERIFY(plan.installerPath.isEmpty() || plan.installerPath.toLocal8Bit().size() >= kUpdatePathField);
  }

  void privateFolderIsMadeAndCheckedAndTheFileCreatedExclusively() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString reason;
    const QString folder = prepareInstallerFolder(temp.path() + QStringLiteral("/"), &reason);
    QCOMPARE(folder, QFileInfo(temp.path()).canonicalFilePath() + QStringLiteral("/TrelvioInstaller"));
    QCOMPARE(modeOf(folder), static_cast<mode_t>(0700));
    QCOMPARE(prepareInstallerFolder(temp.path(), &reason), folder);  // found again as it is

    const QString file = folder + QStringLiteral("/trelvio-win-32.exe");
    const mode_t old = ::umask(077);
    const int fd = createInstallerFile(file);
    ::umask(old);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(modeOf(file), static_cast<mode_t>(0700));
    QCOMPARE(createInstallerFile(file), -1);  // never an existing file
    const QString link = folder + QStringLiteral("/link.exe");
    QVERIFY(QFile::link(temp.path() + QStringLiteral("/elsewhere"), link));
    QCOMPARE(createInstallerFile(link), -1);
    QVERIFY(!QFileInfo::exists(temp.path() + QStringLiteral("/elsewhere")));
  }

  void foldersOthersCanReachAreRefused() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray base = QFile::encodeName(temp.path());
    QString reason;
    ::chmod(base.constData(), 0777);
    QVERIFY(prepareInstallerFolder(temp.path(), &reason).isEmpty());
    QVERIFY(!QFileInfo::exists(temp.path() + QStringLiteral("/TrelvioInstaller")));
    ::chmod(base.constData(), 0700);
    // The private folder open to the group, or a symbolic link to a folder elsewhere.
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("TrelvioInstaller")));
    ::chmod((base + "/TrelvioInstaller").constData(), 0750);
    QVERIFY(prepareInstallerFolder(temp.path(), &reason).isEmpty());
    QVERIFY(reason.contains(QLatin1String("not private")));
    QVERIFY(QDir(temp.path()).rmdir(QStringLiteral("TrelvioInstaller")));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("target")));
    ::chmod((base + "/target").constData(), 0700);
    QVERIFY(QFile::link(temp.path() + QStringLiteral("/target"), temp.path() + QStringLiteral("/TrelvioInstaller")));
    QVERIFY(prepareInstallerFolder(temp.path(), &reason).isEmpty());
    QVERIFY(prepareInstallerFolder(temp.path() + QStringLiteral("/missing"), &reason).isEmpty());
  }

  void temporaryFolderIsTheProfileRootsOwn() {
    const QString folder = updateTempFolder();
    QVERIFY(folder.endsWith(QLatin1String("/AppData/Local/Temp")));
    QVERIFY(folder.startsWith(QString::fromLocal8Bit(qgetenv("TRELVIO_PROFILE_ROOT"))));
  }
};

TRELVIO_GUI_TEST_MAIN(UpdatePlanTest)
#include "test_update_plan.moc"
