// The update check of the main window in this process against the stand-in service: the
// gates, the wrong type with its manual-download box, too little disk, a download that
// brings no file, and what every outcome leaves (the old installer, the tray, the state);
// the whole way from the prompt over https into the private folder, the record to the
// service and the updater it starts (a recorder of its argv[0]).
#include <QtTest>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system.h"
#include "host_system_testing.h"
#include "http_test_server.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_private.h"
#include "main_ui_testing.h"
#include "modal_driver.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_local_services_testing.h"
#include "update_plan.h"
#include "win32_disk_testing.h"
#include "xkr_mem_testing.h"

using namespace trelvio::guitest;

class MainUITestAccess {
 public:
  static MainUIPrivate* d(MainUI& w) { return w.d; }
};

// Records the addresses the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

namespace {

// A gateway version newer than any client's.
constexpr uint32_t kNewer = 0xFFFFFFFFu;

struct Records {
  UISSL_FIRST_CONN request{};
  UIFIRST_CONNECT_CONF_S answer{};
};

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

QString recordText(const std::vector<uint8_t>& body, size_t offset, size_t width) {
  const char* at = reinterpret_cast<const char*>(body.data()) + offset;
  return QString::fromLocal8Bit(at, static_cast<int>(strnlen(at, width)));
}

std::unique_ptr<Records> records(uint32_t major, const char* address) {
  auto r = std::make_unique<Records>();
  std::strcpy(r->request.szGatewayAddr, "vpn.example.com");
  r->answer.uiAuthType = 2;
  r->answer.uiVersionMajor = major;
  std::strncpy(r->answer.szUpdateLocation, address, sizeof r->answer.szUpdateLocation - 1);
  return r;
}

trelvio::peers::StoredConfig config() {
  trelvio::peers::StoredConfig c;
  c.clientName = "Trelvio";
  c.clientVersion = "1.0.0.1";
  c.languageId = 1033;
  c.clientLogLevel = 0;
  return c;
}

}  // namespace

class MainUIUpdateTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  UrlRecorder urls;

  std::unique_ptr<MainUI> start(int startMode, int versionCheck) {
    [&] {
      QVERIFY(peer.service.seedConfig(config()));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    SystemProfile::getInstance()->setVersionCheck(versionCheck);
    UIContext* context = UIContext::getInstance();
    context->setStartMode(startMode);
    context->setAuthKind(0);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    return w;
  }

  // The ending every outcome has.
  void checkEnd(MainUI& w) {
    QVERIFY(clientLogHas("[Downloading][Download is end]"));
    QCOMPARE(UIContext::getInstance()->getAuthKind(), 2);
    QVERIFY(!MainUITestAccess::d(w)->actConnect->isEnabled());
    QVERIFY(!MainUITestAccess::d(w)->actDisconnect->isEnabled());
  }

 private slots:
  void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open"); }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

  void init() {
    hostSystemTestingSetWindows(false);
    UIContext* context = UIContext::getInstance();
    context->setSystemType(0);
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"),
                 captionsFile(1033) +
                     "[UI_MAIN]\nUI_MAIN_ATUO_UPDATE_FAILED_TITLE=UpdTitle\nUI_MAIN_ATUO_UPDATE_FAILED_MASSAGE=UpdText\n"
                     "UI_MAIN_ATUO_UPDATE_FAILED_DOWN_NEW=DownNew\nUI_MAIN_ATUO_UPDATE_FAILED_USE_OLD=UseOld\n");
    LanguageSetting::getInstance()->init(1033, app);
    context->setAppPath(app);
    context->setImagePath(app);
    mainUiTestingSetExit([](int) {});
    urls.opened.clear();
  }

  void gatesEndWithoutDownload_data() {
    QTest::addColumn<uint>("major");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<int>("versionCheck");
    QTest::addColumn<bool>("latest");
    QTest::newRow("not newer") << 0u << 0 << QByteArray() << 1 << true;
    QTest::newRow("plugin -nu") << kNewer << 1 << QByteArray("-nu") << 0 << true;
    QTest::newRow("check off") << kNewer << 0 << QByteArray() << 0 << false;
  }
  void gatesEndWithoutDownload() {
    QFETCH(uint, major);
    QFETCH(int, startMode);
    QFETCH(QByteArray, option);
    QFETCH(int, versionCheck);
    auto w = start(startMode, versionCheck);
    captureClientLog();
    PluginInfo* plugin = UIContext::getInstance()->getPluginInfo();
    std::memset(plugin->Option, 0, sizeof plugin->Option);
    std::memcpy(plugin->Option, option.constData(), static_cast<size_t>(option.size()));
    auto r = records(major, "");
    BoxRecorder boxes;
    QCOMPARE(w->MainUI_UI_Update(&r->request, &r->answer), 1);
    QTEST(UIContext::getInstance()->getLatestVersion(), "latest");
    QVERIFY(!clientLogHas("[Downloading][need update]"));
    QVERIFY(boxes.boxes.isEmpty());
    checkEnd(*w);
    std::memset(plugin->Option, 0, sizeof plugin->Option);
  }

  void wrongTypeShowsTheManualBoxOnly_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("opened");
    QTest::newRow("upper-case EXE, OK opens it")
        << QByteArray("https://h.test/new.EXE") << 0 << "[Main ui update failed][choose OK]" << 1;
    QTest::newRow("plain http is never downloaded")
        << QByteArray("http://h.test/new.exe") << 1 << "[Main ui update failed][choose CANCEL]" << 0;
    QTest::newRow("not a web address: never opened")
        << QByteArray("file:///bin/x.sh") << 0 << "[Main ui update failed][choose OK]" << 0;
  }
  void wrongTypeShowsTheManualBoxOnly() {
    QFETCH(QByteArray, address);
    QFETCH(int, button);
    QFETCH(QString, line);
    QFETCH(int, opened);
    auto w = start(0, 1);
    captureClientLog();
    auto r = records(kNewer, address.constData());
    BoxRecorder boxes({BoxAnswer::click(button)});
    QCOMPARE(w->MainUI_UI_Update(&r->request, &r->answer), 1);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("UpdTitle"));
    QCOMPARE(boxes.boxes[0].buttons.size(), 2);
    QCOMPARE(boxes.boxes[0].buttons[0].first, QStringLiteral("DownNew"));
    QCOMPARE(boxes.boxes[0].buttons[1].second, QMessageBox::RejectRole);
    QVERIFY(clientLogHas("[Downloading][the type is mistake, "));
    QVERIFY(clientLogHas(line.toStdString()));
    QCOMPARE(urls.opened.size(), opened);
    QVERIFY(MainUITestAccess::d(*w)->trayMenu->isEnabled());
    QVERIFY(!QFileInfo::exists(updateTempFolder() + QStringLiteral("/TrelvioInstaller")));
    QCOMPARE(UIContext::getInstance()->getLatestVersion(), false);
    checkEnd(*w);
  }

  // Too little disk, and a declined download: the old installer is back and the tray is
  // usable again.
  void noNewFileBringsTheOldOneBack_data() {
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("ran");
    QTest::newRow("too little disk") << qint64(209715199) << false;
    QTest::newRow("declined") << qint64(209715200) << true;
  }
  void noNewFileBringsTheOldOneBack() {
    QFETCH(qint64, freeBytes);
    QFETCH(bool, ran);
    auto w = start(0, 1);
    w->show();
    captureClientLog();
    QString reason;
    const QString folder = prepareInstallerFolder(updateTempFolder(), &reason);
    QVERIFY2(!folder.isEmpty(), qPrintable(reason));
    const QString installer = folder + QStringLiteral("/trelvio-win-32.exe");
    QFile old(installer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    win32DiskTestingSetFreeBytes(freeBytes);
    auto r = records(kNewer, "");
    ModalDriver decline("Dialog", QStringLiteral("Dialog"), [](QWidget* prompt) {
      prompt->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
    });
    QCOMPARE(w->MainUI_UI_Update(&r->request, &r->answer), 1);
    win32DiskTestingReset();
    QCOMPARE(decline.acted(), ran);
    QVERIFY(QFile::exists(installer));
    QVERIFY(!QFile::exists(installer + QStringLiteral(".bak")));
    QVERIFY(clientLogHas("[Downloading][there is a old version trelvio file.]"));
    QCOMPARE(clientLogHas("[Downloading][Download failed. new file is not exist.]"), ran);
    QCOMPARE(Util_IsMainWindowHidden(w.get()), ran);
    QVERIFY(MainUITestAccess::d(*w)->trayMenu->isEnabled());
    checkEnd(*w);
    QFile::remove(installer);
  }

  // The whole way: the prompt, the download from the composed https address into the
  // private folder, the record on the control link, and the updater the service starts.
  void aDownloadReachesTheUpdater_data() {
    QTest::addColumn<int>("startMode");
    QTest::addColumn<uint>("platform");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("flag");
    QTest::newRow("normal start, 32-bit") << 0 << 0u << "trelvio-win-32.exe" << "";
    QTest::newRow("plugin start, 64-bit") << 1 << 1u << "trelvio-win-64.exe" << "Y";
  }
  void aDownloadReachesTheUpdater() {
    QFETCH(int, startMode);
    QFETCH(uint, platform);
    QFETCH(QString, file);
    QFETCH(QString, flag);
    trustTestAuthority();
    HttpTestServer server(HttpTestServer::Tls::TestAuthority);
    auto w = start(startMode, 1);
    w->show();
    captureClientLog();
    QString reason;
    const QString folder = prepareInstallerFolder(updateTempFolder(), &reason);
    QVERIFY2(!folder.isEmpty(), qPrintable(reason));
    const QString installer = folder + QLatin1Char('/') + file;
    QFile old(installer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString recorded = updateTempFolder() + QStringLiteral("/argv0.txt");
    QFile::remove(recorded);
    const size_t controlBefore = peer.service.receivedOn(trelvio::peers::Link::Control).size();

    uiLocalServicesTestingSetPlatform(platform);
    win32DiskTestingSetFreeBytes(qint64(1) << 30);
    auto r = records(kNewer, "");
    std::snprintf(r->request.szGatewayAddr, sizeof r->request.szGatewayAddr, "127.0.0.1:%u",
                  unsigned{server.serverPort()});
    ModalDriver yes("Dialog", QStringLiteral("Dialog"), [](QWidget* prompt) {
      prompt->findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    });
    BoxRecorder boxes;
    const int result = w->MainUI_UI_Update(&r->request, &r->answer);
    win32DiskTestingReset();
    uiLocalServicesTestingSetPlatform(0);
    if (result != 0) qWarning("%s", clientLogText().c_str());
    QCOMPARE(result, 0);
    QVERIFY(yes.acted());
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(contents(installer), server.body);
    QVERIFY(!QFile::exists(installer + QStringLiteral(".bak")));
    QVERIFY(clientLogHas("[Downloading][Download seccessful. new file is exist.]"));
    QCOMPARE(clientLogHas("isPlugin is Y"), flag == QLatin1String("Y"));
    QVERIFY(Util_IsMainWindowHidden(w.get()));
    checkEnd(*w);
    MainUIPrivate* d = MainUITestAccess::d(*w);
    QVERIFY(d->trayMenu->isEnabled());
    for (QAction* action : d->trayMenu->actions()) {
      if (!action->isSeparator()) QCOMPARE(action->isEnabled(), action == d->actExit);
    }

    // The record as the service reads it: head, 809 bytes, one zero byte.
    const QString address = QStringLiteral("https://127.0.0.1:%1/app/").arg(server.serverPort()) + file;
    QVERIFY(peer.service.waitReceived(trelvio::peers::Link::Control, controlBefore + 1, std::chrono::milliseconds(3000)));
    const trelvio::peers::Received sent = peer.service.receivedOn(trelvio::peers::Link::Control).back();
    QCOMPARE(sent.bytes.size(), size_t{834});
    const trelvio::peers::PacketHead head = sent.head();
    QCOMPARE(head.srcMark, 2u);
    QCOMPARE(head.destMark, 1u);
    QCOMPARE(head.connectType, 2u);
    QCOMPARE(head.module, 1u);
    QCOMPARE(head.code, 0x1000eu);
    QCOMPARE(head.length, 810u);
    const std::vector<uint8_t> body(sent.bytes.begin() + 24, sent.bytes.end());
    QCOMPARE(recordText(body, 0, 260), QCoreApplication::applicationDirPath() + QStringLiteral("/TrelvioUpdate.exe;"));
    QCOMPARE(recordText(body, 260, 260), installer);
    QCOMPARE(recordText(body, 520, 256), address);
    QCOMPARE(int{body[808]}, flag.isEmpty() ? 0 : int{'Y'});
    QCOMPARE(int{body[809]}, 0);

    // The updater beside the program got the installer, address, user and flag.
    QVERIFY(QTest::qWaitFor([&recorded] { return !contents(recorded).isEmpty() && contents(recorded) != "<none>"; }, 5000));
    QCOMPARE(QString::fromLocal8Bit(contents(recorded)),
             installer + QLatin1Char(';') + address + QLatin1Char(';') + recordText(body, 776, 32) + QLatin1Char(';') + flag);
    QFile::remove(recorded);
    QFile::remove(installer);
  }

  // A download that fails: the failure box, the old installer back, the tray usable.
  void aFailedDownloadBringsTheOldOneBack() {
    trustTestAuthority();
    HttpTestServer server(HttpTestServer::Tls::TestAuthority);
    auto w = start(0, 1);
    w->show();
    captureClientLog();
    QString reason;
    const QString folder = prepareInstallerFolder(updateTempFolder(), &reason);
    QVERIFY2(!folder.isEmpty(), qPrintable(reason));
    const QString installer = folder + QStringLiteral("/gone.exe");
    QFile old(installer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    win32DiskTestingSetFreeBytes(qint64(1) << 30);
    const QByteArray address = server.url("/missing/gone.exe").toLatin1();
    auto r = records(kNewer, address.constData());
    ModalDriver yes("Dialog", QStringLiteral("Dialog"), [](QWidget* prompt) {
      prompt->findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    });
    BoxRecorder boxes;
    QCOMPARE(w->MainUI_UI_Update(&r->request, &r->answer), 1);
    win32DiskTestingReset();
    QVERIFY(yes.acted());
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(QLatin1Char(':')));
    QCOMPARE(contents(installer), QByteArray("old"));
    QVERIFY(!QFile::exists(installer + QStringLiteral(".bak")));
    QVERIFY(clientLogHas("[Downloading][the type is exe]"));
    QVERIFY(clientLogHas("[Downloading][Download failed. new file is not exist.]"));
    QVERIFY(MainUITestAccess::d(*w)->trayMenu->isEnabled());
    checkEnd(*w);
    QFile::remove(installer);
  }

  // The record cannot go out (no memory for the packet): the user goes on with the old
  // client, told so, with the window back and the download gone.
  void aFailedHandOffKeepsTheOldClient() {
    trustTestAuthority();
    HttpTestServer server(HttpTestServer::Tls::TestAuthority);
    auto w = start(0, 1);
    w->show();
    captureClientLog();
    QString reason;
    const QString folder = prepareInstallerFolder(updateTempFolder(), &reason);
    QVERIFY2(!folder.isEmpty(), qPrintable(reason));
    const QString installer = folder + QStringLiteral("/trelvio-win-32.exe");
    QFile old(installer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    win32DiskTestingSetFreeBytes(qint64(1) << 30);
    auto r = records(kNewer, "");
    std::snprintf(r->request.szGatewayAddr, sizeof r->request.szGatewayAddr, "127.0.0.1:%u",
                  unsigned{server.serverPort()});
    ModalDriver yes("Dialog", QStringLiteral("Dialog"), [](QWidget* prompt) {
      // From the end of the download on, every allocation fails: the hand-off's packet too.
      connect(static_cast<QDialog*>(prompt), &QDialog::finished, prompt, [] { vosMemTestingFailAfter(0); });
      prompt->findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    });
    BoxRecorder boxes;
    const int result = w->MainUI_UI_Update(&r->request, &r->answer);
    vosMemTestingFailAfter(-1);
    win32DiskTestingReset();
    QCOMPARE(result, 1);
    QVERIFY(yes.acted());
    QVERIFY(clientLogHas("[Process update start][malloc failed!]"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes[0].text, LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR);
    QCOMPARE(contents(installer), QByteArray("old"));
    QVERIFY(!QFile::exists(installer + QStringLiteral(".bak")));
    QVERIFY(!Util_IsMainWindowHidden(w.get()));
    QVERIFY(MainUITestAccess::d(*w)->trayMenu->isEnabled());
    QVERIFY(MainUITestAccess::d(*w)->actExit->isEnabled());
    checkEnd(*w);
    QFile::remove(installer);
  }

  // A full, unterminated address field is read within the field; too long to hand on, it
  // ends at the manual box without a download.
  void anAddressFillingItsFieldIsNotHandedOn() {
    auto w = start(0, 1);
    captureClientLog();
    auto r = records(kNewer, "");
    QByteArray address = "https://h.test/" + QByteArray(256, 'a');
    address.replace(252, 4, ".exe");
    std::memcpy(r->answer.szUpdateLocation, address.constData(), sizeof r->answer.szUpdateLocation);
    BoxRecorder boxes({BoxAnswer::click(1)});
    QCOMPARE(w->MainUI_UI_Update(&r->request, &r->answer), 1);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("UpdTitle"));
    QVERIFY(clientLogHas("[Downloading][the type is exe]"));
    QVERIFY(clientLogHas("[Downloading][no safe installer path: a path or the address does not fit its field]"));
    QVERIFY(MainUITestAccess::d(*w)->trayMenu->isEnabled());
    checkEnd(*w);
  }

  void newVersionReadsTheClientVersionOfAnIniFile() {
    auto w = start(0, 1);
    QTemporaryDir temp;
    const QString file = temp.path() + QStringLiteral("/new.ini");
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[GLOBAL]\nClientVersion=3.1.0.2\n");
    ini.close();
    QCOMPARE(w->MainUI_UI_GetNewVersion(file), QStringLiteral("3.1.0.2"));
    QCOMPARE(w->MainUI_UI_GetNewVersion(temp.path() + QStringLiteral("/missing.ini")), QString());
  }
};

TRELVIO_GUI_TEST_MAIN(MainUIUpdateTest)
#include "test_main_ui_update.moc"
