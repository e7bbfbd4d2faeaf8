// ctest-labels: fixed-ports host-only
// The client program's start-up as real processes: the test variant of Trelvio from its test
// product folder against the stand-in service in this process, on the client's own ports.
// Every start has its own profile root, lock and runtime folders, temporary folder, language
// and working folder, shared by the processes of one test.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui_test_main.h"
#include "stub_config_store.h"
#include "stub_plugin.h"
#include "stub_service.h"
#include "test_env.h"

using trelvio::peers::Link;
using trelvio::peers::Reply;
using trelvio::peers::StoredConfig;
using trelvio::peers::StoredSession;
using trelvio::peers::StubService;

namespace {

constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
constexpr int kWaitMs = 20000;

// The linux and asan trees may run side by side: one holder of the fixed ports at a time.
class PortLock {
 public:
  void take() {
    fd_ = ::open("/tmp/trelvio-fixed-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~PortLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

StoredSession session(const std::string& profile, uint32_t type, uint32_t remPwd, uint32_t autoLogin) {
  StoredSession s;
  s.connectionType = type;
  s.remPwd = remPwd;
  s.autoLogin = autoLogin;
  s.profileName = profile;
  s.userName = "alice";
  s.password = remPwd != 0 ? "pw" : "";
  return s;
}

StoredConfig config(uint32_t language = 1033, const std::string& lastAccess = "office.ini",
                    std::vector<StoredSession> sessions = {session("office.ini", 1, 0, 0)}) {
  StoredConfig c;
  c.clientName = "Trelvio";
  c.clientVersion = "1.0.0.1";
  c.languageId = language;
  c.lastAccessSession = lastAccess;
  c.sessions = std::move(sessions);
  c.clientLogLevel = 0;
  return c;
}

// The folders of one test and the client processes started in them.
class ClientHome {
 public:
  ClientHome() : root_(QString::fromStdString(trelvio::test::freshDir("client-start"))) {
    for (const char* folder : {"profile", "locks", "runtime", "tmp", "work"}) QDir(root_).mkpath(QLatin1String(folder));
    QFile::setPermissions(root_ + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The stand-in writes sysconfig.ini (with the log level) below the client's root.
    ::setenv("TRELVIO_PROFILE_ROOT", (root_ + QStringLiteral("/profile")).toLocal8Bit().constData(), 1);
  }

  QString root() const { return root_; }
  // The service client's answer waits of the processes started from here on.
  void setAnswerWaitMs(int ms) { answerWaitMs_ = ms; }
  QString recordFile() const { return root_ + QStringLiteral("/record"); }

  QProcess* start(const QStringList& args, const QString& program = QStringLiteral(TRELVIO_TEST_CLIENT),
                  const QByteArray& lang = "C") {
    auto* process = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELVIO_PROFILE_ROOT"), root_ + QStringLiteral("/profile"));
    env.insert(QStringLiteral("TRELVIO_LOCK_DIR"), root_ + QStringLiteral("/locks"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_ + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), root_ + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TRELVIO_TEST_RECORD"), recordFile());
    env.insert(QStringLiteral("TRELVIO_TEST_TIMEOUT_MS"), QString::number(answerWaitMs_));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(root_ + QStringLiteral("/work"));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, args);
    processes_.push_back(process);
    return process;
  }

  ~ClientHome() {
    for (QProcess* p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
  }

  QString log() const {
    QString all;
    const QDir folder(root_ + QStringLiteral("/profile/AppData/Roaming/Trelvio/log"));
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
      QFile file(folder.filePath(name));
      if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
    }
    return all;
  }

  bool waitLog(const QString& line, int ms = kWaitMs) const {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      if (log().contains(line)) return true;
      QTest::qWait(50);
    }
    qWarning("no line %s in the client log under %s:\n%s", qPrintable(line), qPrintable(root_),
             qPrintable(log().right(3000)));
    return false;
  }

  QStringList boxTexts() const {
    QStringList texts;
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly)) return texts;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      texts << QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
    }
    return texts;
  }

 private:
  QString root_;
  int answerWaitMs_ = 1500;
  std::vector<QProcess*> processes_;
};

QString englishText(const char* key) {
  // The product's own English texts, as the client reads them.
  QSettings texts(QStringLiteral(TRELVIO_TEST_CLIENT).section(QLatin1Char('/'), 0, -2) +
                      QStringLiteral("/language/1033/l_UILabel.ini"),
                  QSettings::IniFormat);
  return texts.value(QLatin1String(key)).toString();
}

bool endsWithExitCode0(QProcess* process, int ms = kWaitMs) {
  return process->waitForFinished(ms) && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

// The client's arguments given to it as raw bytes: a shell puts them together, so they
// need not be text in any code.
QStringList throughShell(const QByteArray& arguments) {
  return {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + QString::fromLatin1(arguments),
          QStringLiteral(TRELVIO_TEST_CLIENT)};
}

size_t requestsOf(const StubService& service, uint32_t module, uint32_t code) {
  size_t n = 0;
  for (const auto& r : service.receivedOn(Link::Request)) {
    if (r.head().module == module && r.head().code == code) ++n;
  }
  return n;
}

}  // namespace

class ClientStartTest : public QObject {
  Q_OBJECT

 private:
  PortLock portLock;
  StubService service;

  void startService(const StoredConfig& c) {
    QVERIFY(service.seedConfig(c));
    QVERIFY(service.start(StubService::Config{}));
  }

 private slots:
  void initTestCase() { portLock.take(); }
  void cleanup() { service.stop(); }

  void normalStartShowsTheWindowAndEndsThroughTheOrderlyExit() {
    ClientHome home;
    startService(config(1033, ""));
    QProcess* client = home.start({});
    // No last connection: the window is shown without a line; the orderly exit on SIGTERM
    // shows that the event loop runs.
    QVERIFY(home.waitLog(QStringLiteral("[Finsh main ui init]")));
    QVERIFY(home.log().contains(QStringLiteral("[System Type][linux]")));
    QCOMPARE(client->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(endsWithExitCode0(client));
    const QStringList lines = home.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.last().trimmed().endsWith(QStringLiteral("[#################UI exit!#################]")));
    QVERIFY(home.boxTexts().isEmpty());
    QCOMPARE(requestsOf(service, kCfm, 1), size_t{0});  // the configured language is installed
  }

  void secondStartEndsAndAStaleSocketDoesNotBlock() {
    ClientHome home;
    startService(config());
    QProcess* first = home.start({});
    QVERIFY(home.waitLog(QStringLiteral("[MainUI start][MainUI show]")));
    QProcess* second = home.start({});
    QVERIFY(endsWithExitCode0(second));
    QCOMPARE(home.boxTexts(), QStringList{englishText("UI_MAIN/UI_MAIN_PROCESS_EXIST")});
    QCOMPARE(first->state(), QProcess::Running);

    // Killed, the first leaves its socket file and its lock files behind.
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QFile::remove(home.recordFile());
    QProcess* third = home.start({});
    QTRY_VERIFY_WITH_TIMEOUT(home.log().count(QStringLiteral("[MainUI start][MainUI show]")) == 2, kWaitMs);
    QCOMPARE(third->state(), QProcess::Running);
    QVERIFY(home.boxTexts().isEmpty());
  }

  void earlyEnds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("service unreachable") << "no-service" << "UI_MAIN/UI_MAIN_PROMOTESSEVICE_CLOSED";
    QTest::newRow("browser path of 1024 bytes") << "long-browser" << "";
    QTest::newRow("browser path of 100 KB") << "huge-browser" << "";
    QTest::newRow("endpoint accepts and never answers") << "silent-endpoint" << "GLOBAL/OVERTIMEERROR";
    QTest::newRow("request link closed on the configuration read") << "closed-on-read" << "";
    QTest::newRow("install path with ideographs") << "chinese-path" << "UI_MAIN/UI_MAIN_CN_DIR";
    QTest::newRow("last session without its record") << "no-session"
                                                     << "RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL";
    QTest::newRow("the answer is not the configuration") << "not-config"
                                                         << "RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_FAIL";
  }
  void earlyEnds() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    ClientHome home;
    QStringList args;
    QString program = QStringLiteral(TRELVIO_TEST_CLIENT);
    if (kind == QLatin1String("no-session")) {
      startService(config(1033, "gone.ini"));
    } else if (kind == QLatin1String("not-config")) {
      service.script(kCfm, 2, Reply::answer(0xd0003));
      startService(config(0));
    } else if (kind == QLatin1String("silent-endpoint")) {
      service.setPortReply(Reply::silence());
      startService(config());
    } else if (kind == QLatin1String("closed-on-read")) {
      // The close must end the start at once, not after the answer wait.
      home.setAnswerWaitMs(60000);
      service.script(kCfm, 2, Reply::close());
      startService(config());
    } else if (kind != QLatin1String("no-service")) {
      startService(config());
    }
    if (kind == QLatin1String("long-browser") || kind == QLatin1String("huge-browser")) {
      const int length = kind == QLatin1String("long-browser") ? 1024 : 100 * 1024;
      args = QStringList{QStringLiteral("-p"), QString(length, QLatin1Char('b')), QStringLiteral("vpn.example.com")};
    }
    if (kind == QLatin1String("chinese-path")) {
      const QString linked = home.root() + QString::fromUtf8("/\xE5\xAE\x89\xE8\xA3\x85");  // "安装"
      QVERIFY(QFile::link(QFileInfo(program).absolutePath(), linked));
      program = linked + QStringLiteral("/Trelvio");
    }
    QProcess* client = home.start(args, program);
    QVERIFY(endsWithExitCode0(client, kind == QLatin1String("closed-on-read") ? 10000 : kWaitMs));
    QCOMPARE(home.boxTexts(), box.isEmpty() ? QStringList{} : QStringList{englishText(box.toLatin1().constData())});
    QVERIFY(!home.log().contains(QStringLiteral("[MainUI start]")));
    if (kind != QLatin1String("no-service")) QCOMPARE(requestsOf(service, kCfm, 1), size_t{0});
  }

  void languageChoice_data() {
    QTest::addColumn<int>("configured");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("saved");
    QTest::newRow("installed and listed: kept") << 2052 << QByteArray("C") << 2052 << false;
    QTest::newRow("1031 without its folder, LANG=C") << 1031 << QByteArray("C") << 1033 << true;
    QTest::newRow("none configured, zh_CN") << 0 << QByteArray("zh_CN.UTF-8") << 2052 << true;
  }
  void languageChoice() {
    QFETCH(int, configured);
    QFETCH(QByteArray, lang);
    QFETCH(int, stored);
    QFETCH(bool, saved);
    ClientHome home;
    startService(config(static_cast<uint32_t>(configured)));
    QProcess* client = home.start({}, QStringLiteral(TRELVIO_TEST_CLIENT), lang);
    QVERIFY(home.waitLog(QStringLiteral("[MainUI start][MainUI show]")));
    QCOMPARE(requestsOf(service, kCfm, 1), size_t{saved ? 1u : 0u});
    QCOMPARE(static_cast<int>(service.storedConfig()->languageId), stored);
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(endsWithExitCode0(client));
  }

  void pluginStartRecordsItsArgumentsAndSavesItsProxy() {
    ClientHome home;
    startService(config(1031));
    QProcess* client = home.start({QStringLiteral("-p"), QStringLiteral("/usr/bin/firefox"),
                                   QStringLiteral("vpn.example.com:443"), QStringLiteral("-nu"), QStringLiteral("2"),
                                   QStringLiteral("Https:proxy.example.com:8080")});
    QVERIFY(home.waitLog(QStringLiteral("[main ui ][into main ui loginkey show]")));
    const QString log = home.log();
    QVERIFY(log.contains(QStringLiteral(
        "[plugin][browser dir is /usr/bin/firefox,login address is vpn.example.com:443,browser language is 2,proxy "
        "address is Https:proxy.example.com,proxy iProxyPort is 8080]")));
    QVERIFY(log.contains(QStringLiteral("[plugin][init language is 2]")));
    QVERIFY(!log.contains(QStringLiteral("[MainUI start]")));
    // The one save takes the plugin's proxy, and with it the plugin's language of this run.
    QCOMPARE(requestsOf(service, kCfm, 1), size_t{1});
    QCOMPARE(service.storedConfig()->languageId, 2052u);
    QCOMPARE(service.storedConfig()->proxyType, 3u);
    QCOMPARE(service.storedConfig()->proxyAddress, std::string("proxy.example.com"));
    QCOMPARE(service.storedConfig()->proxyPort, 8080u);
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);  // no browser holds its mutex
    QVERIFY(endsWithExitCode0(client));
  }

  void pluginStartTakesMissingAndMalformedArguments_data() {
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("-p alone") << QByteArray("-p")
                              << "[plugin][browser dir is ,login address is ,browser language is 0,proxy address is ,"
                                 "proxy iProxyPort is 0]";
    QTest::newRow("browser only") << QByteArray("-p /usr/bin/firefox")
                                  << "[plugin][browser dir is /usr/bin/firefox,login address is ,browser language is 0,";
    QTest::newRow("language and proxy not numbers") << QByteArray("-p /b vpn -nu x a:b:c")
                                                    << "[plugin][browser dir is /b,login address is vpn,browser "
                                                       "language is 0,";
    QTest::newRow("not UTF-8") << QByteArray("-p \"$(printf '/\\377\\376b')\" \"$(printf 'vpn\\200')\" -nu 1")
                               << "[plugin][browser dir is /";
  }
  void pluginStartTakesMissingAndMalformedArguments() {
    QFETCH(QByteArray, arguments);
    QFETCH(QString, line);
    ClientHome home;
    startService(config());
    QProcess* client = home.start(throughShell(arguments), QStringLiteral("/bin/sh"));
    QVERIFY(home.waitLog(QStringLiteral("[main ui ][into main ui loginkey show]")));
    QVERIFY(home.log().contains(line));
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(endsWithExitCode0(client));
  }

  void pluginModeExitWaitsWhileTheBrowserHoldsItsMutex() {
    using trelvio::peers::ReadResult;
    ClientHome home;
    startService(config());
    QProcess* holder = home.start({}, QStringLiteral(TRELVIO_BROWSER_MUTEX_HOLDER));
    QVERIFY(holder->waitForReadyRead(kWaitMs));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    QProcess* client = home.start({QStringLiteral("-p"), QStringLiteral("/usr/bin/firefox"), QStringLiteral("vpn.example.com")});
    QVERIFY(home.waitLog(QStringLiteral("[main ui ][into main ui loginkey show]")));
    trelvio::peers::StubPlugin plugin;
    QVERIFY(plugin.connect(29192, std::chrono::milliseconds(3000)));
    QVERIFY(plugin.sendEvent(trelvio::peers::kPluginInformation));
    QVERIFY(home.waitLog(QStringLiteral("[Save plugin socket connect]")));

    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(home.waitLog(QStringLiteral("[Plugin exit main][mutex existed]")));
    int notices = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
      trelvio::peers::Packet packet;
      const ReadResult got = plugin.receive(packet, std::chrono::milliseconds(notices == 0 ? 1000 : 500));
      if (got == ReadResult::Timeout && notices > 0) break;
      if (got == ReadResult::Timeout) continue;
      QCOMPARE(got, ReadResult::Ok);
      if (trelvio::peers::isLogoutNotice(packet)) ++notices;
    }
    QCOMPARE(notices, 1);
    QCOMPARE(client->state(), QProcess::Running);

    // Once the browser has let go, the same request ends the client.
    holder->write("release\n");
    QVERIFY(holder->waitForReadyRead(kWaitMs));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("released"));
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(endsWithExitCode0(client));
    QVERIFY(home.log().contains(QStringLiteral("[Plugin exit main][create mutex ok]")));
    holder->closeWriteChannel();
    QVERIFY(endsWithExitCode0(holder));
  }

  void pluginLoginThroughTheHiddenDialogAndLogout() {
    using trelvio::peers::ReadResult;
    ClientHome home;
    startService(config());
    service.script(trelvio::peers::kModulePref, 4, Reply::answer(0x10000, trelvio::peers::Bytes(412, 0)));
    service.script(trelvio::peers::kModuleAuth, 5,
                   Reply::answer(0x20000, trelvio::peers::Body(1096).be32(0, 3).text(8, 64, "ticket").text(72, 1024, "hi")));
    QProcess* client = home.start({QStringLiteral("-p"), QStringLiteral("/usr/bin/firefox"),
                                   QStringLiteral("vpn.example.com:443"), QStringLiteral("-nu"), QStringLiteral("1"),
                                   QStringLiteral("NoProxy")});
    QVERIFY(home.waitLog(QStringLiteral("[Show mainUI login key][UI Site Pref return OK]")));
    trelvio::peers::StubPlugin plugin;
    QVERIFY(plugin.connect(29192, std::chrono::milliseconds(3000)));
    QVERIFY(plugin.sendLogin({"alice", "plugin-process-pw", ""}));
    trelvio::peers::Packet packet;
    QCOMPARE(plugin.receive(packet, std::chrono::milliseconds(kWaitMs)), ReadResult::Ok);
    const auto result = trelvio::peers::decodeLoginResult(packet);
    QVERIFY(result.has_value());
    QCOMPARE(result->result, 0u);
    QCOMPARE(result->message, std::string("success"));
    QCOMPARE(result->word0, 3u);
    const auto logins = service.receivedOn(Link::Request);
    size_t count = 0;
    for (const auto& r : logins) count += r.head().module == trelvio::peers::kModuleAuth && r.head().code == 5 ? 1 : 0;
    QCOMPARE(count, size_t{1});
    QVERIFY(plugin.sendEvent(trelvio::peers::kPluginLogout));
    QVERIFY(endsWithExitCode0(client));
    QVERIFY(!home.log().contains(QStringLiteral("plugin-process-pw")));
  }

  void pluginModeForcedLogoutGoesToTheBrowserWhileItHoldsItsMutex() {
    using trelvio::peers::ReadResult;
    ClientHome home;
    startService(config());
    QProcess* holder = home.start({}, QStringLiteral(TRELVIO_BROWSER_MUTEX_HOLDER));
    QVERIFY(holder->waitForReadyRead(kWaitMs));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    QProcess* client = home.start({QStringLiteral("-p"), QStringLiteral("/usr/bin/firefox"), QStringLiteral("vpn.example.com")});
    QVERIFY(home.waitLog(QStringLiteral("[main ui ][into main ui loginkey show]")));
    trelvio::peers::StubPlugin plugin;
    QVERIFY(plugin.connect(29192, std::chrono::milliseconds(3000)));
    QVERIFY(plugin.sendEvent(trelvio::peers::kPluginInformation));
    trelvio::peers::Packet packet;
    QCOMPARE(plugin.receive(packet, std::chrono::milliseconds(kWaitMs)), ReadResult::Ok);  // the information

    QVERIFY(service.notify(0xb0000));
    QVERIFY(home.waitLog(QStringLiteral("++==++into MainUI_UrgentLogout_Message()")));
    int notices = 0;
    while (plugin.receive(packet, std::chrono::milliseconds(notices == 0 ? kWaitMs : 1500)) == ReadResult::Ok) {
      if (trelvio::peers::isLogoutNotice(packet)) ++notices;
    }
    QCOMPARE(notices, 1);
    QCOMPARE(client->state(), QProcess::Running);
    QCOMPARE(home.boxTexts(), QStringList{});

    holder->write("release\n");
    QVERIFY(holder->waitForReadyRead(kWaitMs));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("released"));
    QVERIFY(service.notify(0xb0003));
    QVERIFY(endsWithExitCode0(client));
    QVERIFY(home.log().contains(QStringLiteral("++==++into MainUI_VnicError_Message()1")));
    holder->closeWriteChannel();
    QVERIFY(endsWithExitCode0(holder));
  }

  void rememberedSessionShowsUnlessItAlsoLogsInAutomatically_data() {
    QTest::addColumn<uint32_t>("autoLogin");
    QTest::addColumn<QString>("line");
    QTest::newRow("password remembered") << 0u << "[MainUI start][MainUI show]";
    QTest::newRow("and automatic login") << 1u << "[MainUI start][MainUI hide]";
  }
  void rememberedSessionShowsUnlessItAlsoLogsInAutomatically() {
    QFETCH(uint32_t, autoLogin);
    QFETCH(QString, line);
    ClientHome home;
    startService(config(1033, "office.ini", {session("office.ini", 1, 1, autoLogin)}));
    QProcess* client = home.start({});
    QVERIFY(home.waitLog(line));
    if (autoLogin != 0) QVERIFY(home.waitLog(QStringLiteral("[main ui ][into main ui loginkey show]")));
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    QVERIFY(endsWithExitCode0(client));
  }
};

TRELVIO_GUI_TEST_MAIN(ClientStartTest)
#include "test_client_start.moc"
