// The browser plugin's requests in plugin start mode against the stand-in service and the
// stand-in plugin over loopback: the proxy taken at start, each event's request and tip,
// the information record, the login event's fields, logout, the gateway's page, and the
// logins the hidden SSL dialog carries out for the plugin, queued ones included.
#include <QtTest>

#include <QAction>
#include <QFile>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "event_thread_testing.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_ui.h"
#include "main_ui.h"
#include "main_ui_fixture.h"
#include "main_ui_private.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "test_env.h"
#include "ui_context.h"
#include "util_log.h"

using namespace trelvio::guitest;
using trelvio::peers::Body;
using trelvio::peers::Bytes;
using trelvio::peers::Link;
using trelvio::peers::Packet;
using trelvio::peers::ReadResult;
using trelvio::peers::Received;
using trelvio::peers::Reply;

class MainUITestAccess {
 public:
  static MainUIPrivate* d(MainUI& w) { return w.d; }
};

namespace {

constexpr uint32_t kPref = trelvio::peers::kModulePref;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kCnem = trelvio::peers::kModuleCnem;
constexpr uint32_t kEps = trelvio::peers::kModuleEps;
const char kPassword[] = "plugin-s3cret-pw";
const char kCode[] = "code-774411";
const char kLoginAddr[] = "vpn.example.com:8443";

QString key(const char* k) { return keyNamingText(QLatin1String(k)); }

std::string bodyText(const Received& r, size_t offset, size_t width) {
  const char* at = reinterpret_cast<const char*>(r.bytes.data()) + 24 + offset;
  return std::string(at, strnlen(at, width));
}

uint32_t bodyLe32(const Received& r, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, r.bytes.data() + 24 + offset, 4);
  return value;
}

uint32_t bodyBe32(const Received& r, size_t offset) {
  const uint8_t* p = r.bytes.data() + 24 + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void putField(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

Bytes loginAnswer(uint32_t first, uint32_t second, const std::string& text0, const std::string& text1) {
  return Body(1096).be32(0, first).be32(4, second).text(8, 64, text0).text(72, 1024, text1).bytes();
}

}  // namespace

class MainUIPluginTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  QString app;
  int exitCode = -1;
  trelvio::peers::StubPlugin* plugin = nullptr;

  // The window in plugin start mode, the stand-in plugin connected and its first
  // information answer read.
  std::unique_ptr<MainUI> start(trelvio::peers::StoredConfig c = mainUiConfig({}, "")) {
    [&] {
      QVERIFY(peer.service.seedConfig(c));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    UIContext* context = UIContext::getInstance();
    context->setStartMode(1);
    PluginInfo* info = context->getPluginInfo();
    putField(info->LoginAddr, sizeof info->LoginAddr, kLoginAddr);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    context->setLinkType(1);
    plugin = connectedPluginPastInfo();
    return w;
  }

  // The hidden SSL dialog of plugin start mode, created by a launch.
  void launch(MainUI& w) {
    peer.service.script(kPref, 4, Reply::answer(0x10000, Bytes(412, 0)));
    w.MainUI_LoginKey_Show();
  }

  Packet next(int waitMs = 3000) {
    Packet packet;
    const ReadResult got = receiveSpinning(*plugin, packet, waitMs);
    if (got != ReadResult::Ok) packet.head.code = 0xFFFFFFFFu;
    return packet;
  }

 private slots:
  void init() {
    exitCode = -1;
    app = prepareMainUiTest([this](int code) { exitCode = code; });
  }

  void pluginInitTakesTheProxy_data() {
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("port");
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("credentialsCleared");
    QTest::newRow("NoProxy") << "NoProxy" << 8080 << 0u << "" << true;
    QTest::newRow("Https") << "Https:proxy.example.com" << 3128 << 3u << "proxy.example.com" << false;
    QTest::newRow("Socks5") << "Socks5:socks.example.com" << 1080 << 2u << "socks.example.com" << false;
    QTest::newRow("another scheme keeps the type") << "Ftp:host.example.com" << 21 << 1u << "host.example.com" << false;
    QTest::newRow("no colon: all of it") << "justhost" << 0 << 1u << "justhost" << false;
    QTest::newRow("a port above 65535 as given") << "Https:p" << 70000 << 3u << "p" << false;
  }
  void pluginInitTakesTheProxy() {
    QFETCH(QString, proxy);
    QFETCH(int, port);
    QFETCH(uint32_t, type);
    QFETCH(QString, address);
    QFETCH(bool, credentialsCleared);
    trelvio::peers::StoredConfig c = mainUiConfig({}, "");
    c.proxyType = 1;
    c.proxyAddress = "old.example.com";
    c.proxyAccount = "acct";
    c.proxyPassword = "proxy-pw";
    auto w = start(c);
    PluginInfo* info = UIContext::getInstance()->getPluginInfo();
    putField(info->ProxyHost, sizeof info->ProxyHost, proxy.toUtf8().constData());
    info->iProxyPort = port;
    const size_t saves = requestsOf(peer.service, trelvio::peers::kModuleCfm, 1).size();
    w->pluginInit();
    QCOMPARE(requestsOf(peer.service, trelvio::peers::kModuleCfm, 1).size(), saves + 1);
    const auto stored = peer.service.storedConfig();
    QCOMPARE(stored->proxyType, type);
    QCOMPARE(QString::fromStdString(stored->proxyAddress), address);
    QCOMPARE(stored->proxyPort, uint32_t(port));
    QCOMPARE(stored->proxyAccount, std::string(credentialsCleared ? "" : "acct"));
    // An empty password in the record keeps the stored one at the service: memory is cleared.
    QCOMPARE(SystemProfile::getInstance()->getProxyPassword(), QString(credentialsCleared ? "" : "proxy-pw"));
    w->stopEventThreads();
  }

  void eventsReachTheServiceAndAnswerWithTips_data() {
    QTest::addColumn<uint32_t>("event");
    QTest::addColumn<uint32_t>("module");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("answer");  // -1: silence
    QTest::addColumn<uint32_t>("tipCode");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("logout");
    const QString overtime = key("/GLOBAL/OVERTIMEERROR");
    QTest::newRow("start") << 3u << kCnem << 10u << 0x70000 << 0u << "Cenm succed" << false;
    QTest::newRow("start refused: logout") << 3u << kCnem << 10u << 0x70001 << 1u
                                           << key("/RETURN_CNEM_MSGCODE/CNEM_MSGCODE_START_FAIL") << true;
    QTest::newRow("start, no answer") << 3u << kCnem << 10u << -1 << 1u << overtime << false;
    QTest::newRow("stop") << 4u << kCnem << 20u << 0x70003 << 0u << "stop cnem success" << false;
    QTest::newRow("stop refused") << 4u << kCnem << 20u << 0x70004 << 1u
                                  << key("/RETURN_CNEM_MSGCODE/CNEM_MSGCODE_NEM_STOP_FAIL") << false;
    QTest::newRow("host check") << 5u << kEps << 12u << 0x50000 << 0u << "host check success" << false;
    QTest::newRow("host check refused") << 5u << kEps << 12u << 0x50001 << 1u
                                        << key("/RETURN_EPS_MSGCODE/EPS_MSGCODE_HOSTCHECK_FAIL") << false;
    QTest::newRow("cache clear 1") << 6u << kEps << 13u << 0x50002 << 0u << "cache clear success" << false;
    QTest::newRow("cache clear 0, no answer") << 7u << kEps << 14u << -1 << 1u << overtime << false;
    QTest::newRow("cache clear refused") << 7u << kEps << 14u << 0x50003 << 1u
                                         << key("/RETURN_EPS_MSGCODE/EPS_MSGCODE_CACHECLEAN_FAIL") << false;
  }
  void eventsReachTheServiceAndAnswerWithTips() {
    QFETCH(uint32_t, event);
    QFETCH(uint32_t, module);
    QFETCH(uint32_t, code);
    QFETCH(int, answer);
    QFETCH(uint32_t, tipCode);
    QFETCH(QString, tip);
    QFETCH(bool, logout);
    auto w = start();
    peer.service.script(module, code, answer < 0 ? Reply::silence() : Reply::answer(uint32_t(answer)));
    peer.service.script(kAuth, 8, Reply::answer(0xa0000));
    TrayRecorder trays;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    QVERIFY(plugin->sendEvent(event));
    const Packet packet = next();
    const auto decoded = trelvio::peers::decodeTip(packet);
    QVERIFY(decoded.has_value());
    QCOMPARE(packet.head.code, event);  // under the event's type
    QCOMPARE(decoded->tipCode, tipCode);
    QCOMPARE(QString::fromStdString(decoded->text), tip);
    QTest::qWait(50);
    const auto sent = requestCodesAfter(peer.service, before);
    QCOMPARE(sent.size(), size_t(logout ? 2 : 1));
    QCOMPARE(sent[0], std::make_pair(module, code));
    if (logout) QCOMPARE(sent[1], std::make_pair(kAuth, 8u));
    if (event == 3) {
      QCOMPARE(bodyBe32(requestsOf(peer.service, kCnem, 10).back(), 0), 2u);  // tunnel mode 2
      QCOMPARE(UIContext::getInstance()->getCnemStarted(), tipCode == 0);
      QCOMPARE(UIContext::getInstance()->getLoginState(), tipCode == 0);
    }
    // A started tunnel is a login: its tray message, as a stopped one has its own.
    const bool stopped = event == 4 && tipCode == 0;
    const bool started = event == 3 && tipCode == 0;
    QCOMPARE(trays.messages.size(), stopped || started ? 1 : 0);
    if (stopped) QCOMPARE(trays.messages[0].text, key("/UI_MAIN/UI_MAIN_STOP_CNEM_SUCCESS"));
    if (started) QCOMPARE(trays.messages[0].text, key("/UI_MAIN/UI_MAIN_CONNECT_SUCCESS"));
    w->stopEventThreads();
  }

  void aBusySlotTipsUnderTheNewerEventsType() {
    auto w = start();
    peer.service.script(kEps, 12, Reply::answer(0x50000).late(std::chrono::milliseconds(500)));
    // The next event comes while the host check still waits for its answer.
    std::atomic<bool> sent{false};
    peer.service.setOnPacket([&](const Received& r) {
      if (r.head().module == kEps && r.head().code == 12) sent = plugin->sendEvent(9);
    });
    QVERIFY(plugin->sendEvent(5));
    const Packet packet = next();
    peer.service.setOnPacket(nullptr);
    QVERIFY(sent.load());
    QVERIFY(trelvio::peers::decodeTip(packet).has_value());
    QCOMPARE(packet.head.code, 9u);
    QVERIFY(trelvio::peers::decodeInfo(next()).has_value());
    w->stopEventThreads();
  }

  void informationRecord() {
    auto w = start();
    PluginInfo* info = UIContext::getInstance()->getPluginInfo();
    info->LoginRetFirst = 0x01020304;
    info->LoginRetSecond = 7;
    putField(info->LoginRetText, sizeof info->LoginRetText, "ticket");
    putField(info->UserName, sizeof info->UserName, "alice");
    UIContext::getInstance()->setCnemStarted(true);
    QVERIFY(plugin->sendEvent(9));
    const auto record = trelvio::peers::decodeInfo(next());
    QVERIFY(record.has_value());
    QCOMPARE(record->word0, 0x01020304u);
    QCOMPARE(record->word4, 7u);
    QCOMPARE(record->text, std::string("ticket"));
    QCOMPARE(record->user, std::string("alice"));
    QCOMPARE(record->address, std::string(kLoginAddr));
    QCOMPARE(record->flag, uint8_t{1});
    QCOMPARE(record->word1004, 0u);
    QCOMPARE(record->bytes972, Bytes(32, 0));
    UIContext::getInstance()->setCnemStarted(false);
    w->stopEventThreads();
  }

  void loginEventFieldsReachThePluginRecord_data() {
    QTest::addColumn<Bytes>("body");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::newRow("all three") << trelvio::peers::encodePluginLogin({"alice", kPassword, kCode}) << "alice" << kPassword
                               << kCode;
    QTest::newRow("no body") << Bytes{} << "" << "" << "";
    Bytes unterminated = trelvio::peers::encodePluginLogin({"", kPassword, kCode});
    std::memset(unterminated.data(), 'u', 384);
    QTest::newRow("user name without terminator") << unterminated << "" << kPassword << kCode;
  }
  void loginEventFieldsReachThePluginRecord() {
    QFETCH(Bytes, body);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, code);
    auto w = start();
    PluginInfo* info = UIContext::getInstance()->getPluginInfo();
    putField(info->UserName, sizeof info->UserName, "before");
    QVERIFY(plugin->sendEvent(1, body));
    QTRY_VERIFY(clientLogHas("[Main ui plugin login][push login signal to queue]"));
    QCOMPARE(QString::fromUtf8(info->UserName), user);
    QCOMPARE(QString::fromUtf8(info->Password), password);
    QCOMPARE(QString::fromUtf8(info->VerifyCode), code);
    QCOMPARE(MainUITestAccess::d(*w)->pendingPluginLogins, QList<int>{1});
    QCOMPARE(UIContext::getInstance()->getPluginState(), 1);
    QVERIFY(clientLogHas("[Plugin thread run][user name is " + user.toStdString() + "]"));
    const std::string log = clientLogText();
    QVERIFY(log.find(kPassword) == std::string::npos);
    QVERIFY(log.find(kCode) == std::string::npos);
    w->stopEventThreads();
  }

  void logoutEventsEndTheClient_data() {
    QTest::addColumn<uint32_t>("event");
    QTest::newRow("logout") << 2u;
    QTest::newRow("urgent logout") << 8u;
  }
  void logoutEventsEndTheClient() {
    QFETCH(uint32_t, event);
    auto w = start();
    QVERIFY(plugin->sendEvent(event));
    QTRY_COMPARE(exitCode, 0);
  }

  void showMainOpensTheBrowserUnlessItsProcessRuns_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("the browser's mutex held: a box") << true;
    QTest::newRow("free: the browser started") << false;
  }
  void showMainOpensTheBrowserUnlessItsProcessRuns() {
    QFETCH(bool, held);
    auto w = start();
    const QString record = app + QStringLiteral("browser-argv");
    const QString browser = app + QStringLiteral("fake browser");
    writeAppFile(app, QStringLiteral("fake browser"),
                 QByteArray("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '") + record.toUtf8() + "'\n");
    QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PluginInfo* info = UIContext::getInstance()->getPluginInfo();
    putField(info->BrowserPath, sizeof info->BrowserPath, browser.toUtf8().constData());
    HANDLE mutex = held ? CreateMutexA(nullptr, FALSE, "Global\\ZQV_FB_AgentControl") : nullptr;
    BoxRecorder boxes;
    w->MainUI_Plugin_Show_Main();
    if (held) {
      QCOMPARE(boxes.boxes.size(), 1);
      QCOMPARE(boxes.boxes[0].text, key("/UI_MAIN/UI_MAIN_BROWSER_EXIST"));
      QCOMPARE(boxes.boxes[0].tag, QString());
      QTest::qWait(300);
      QVERIFY(!QFile::exists(record));
      CloseHandle(mutex);
    } else {
      QVERIFY(boxes.boxes.isEmpty());
      const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
      };
      QTRY_COMPARE(recorded(), QStringLiteral("1|https://vpn.example.com/index.html|"));
      // The client let the mutex go again.
      HANDLE again = CreateMutexA(nullptr, FALSE, "Global\\ZQV_FB_AgentControl");
      QVERIFY(again != nullptr);
      QCOMPARE(GetLastError(), DWORD{0});
      CloseHandle(again);
    }
    w->stopEventThreads();
  }

  void pluginLoginSendsOneRequestAndOneResult_data() {
    QTest::addColumn<int>("answer");  // -1: silence
    QTest::addColumn<Bytes>("body");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("result");  // -1: nothing sent
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    const Bytes full = loginAnswer(0x11, 0x22, "ticket", "gateway says hi");
    QTest::newRow("success, 1033") << 0x20000 << full << 1033 << 0 << "success" << true;
    QTest::newRow("success, 2052") << 0x20000 << full << 2052 << 0 << "success" << true;
    QTest::newRow("success without its second text: nothing")
        << 0x20000 << loginAnswer(0x11, 0x22, "ticket", "") << 1041 << -1 << "" << false;
    QTest::newRow("refused: the plugin-region answer") << 0x3000d << full << 1033 << 1
                                                       << key("/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_PLUGINREGLION_RESULT")
                                                       << false;
    QTest::newRow("refused: user or password") << 0x30004 << Bytes{} << 1033 << 1
                                               << key("/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USERPASSWD_ERROR") << false;
    QTest::newRow("no answer") << -1 << Bytes{} << 1033 << 1 << key("/GLOBAL/OVERTIMEERROR") << false;
  }
  void pluginLoginSendsOneRequestAndOneResult() {
    QFETCH(int, answer);
    QFETCH(Bytes, body);
    QFETCH(int, language);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    auto w = start(mainUiConfig({}, "", uint32_t(language)));
    launch(*w);
    MainUIPrivate* d = MainUITestAccess::d(*w);
    QVERIFY(d->loginDialogOpen);
    peer.service.script(kAuth, 5, answer < 0 ? Reply::silence() : Reply::answer(uint32_t(answer), body));
    QVERIFY(plugin->sendLogin({"alice", kPassword, kCode}));
    const Packet packet = next(result < 0 ? 1000 : 3000);
    const auto logins = requestsOf(peer.service, kAuth, 5);
    QCOMPARE(logins.size(), size_t{1});
    const Received& request = logins[0];
    QCOMPARE(request.bytes.size(), size_t{24 + 1980});
    for (size_t offset : {0u, 4u, 8u, 12u}) QCOMPARE(bodyLe32(request, offset), 0u);
    QCOMPARE(bodyLe32(request, 16), language == 2052 ? 2u : language == 1033 ? 1u : 0u);
    QCOMPARE(bodyText(request, 20, 1024), std::string());
    QCOMPARE(bodyText(request, 1044, 256), std::string(kLoginAddr));
    QCOMPARE(bodyText(request, 1300, 384), std::string("alice"));
    QCOMPARE(bodyText(request, 1684, 160), std::string(kPassword));
    QCOMPARE(bodyText(request, 1844, 132), std::string());
    PluginInfo* info = UIContext::getInstance()->getPluginInfo();
    if (result < 0) {
      QCOMPARE(packet.head.code, 0xFFFFFFFFu);
    } else {
      const auto decoded = trelvio::peers::decodeLoginResult(packet);
      QVERIFY(decoded.has_value());
      QCOMPARE(packet.head.code, 1u);
      QCOMPARE(decoded->result, uint32_t(result));
      QCOMPARE(QString::fromStdString(decoded->message), message);
      const bool answered = answer >= 0 && !body.empty();
      QCOMPARE(decoded->word0, answered ? 0x11u : 0u);
      QCOMPARE(decoded->word4, answered ? 0x22u : 0u);
      QCOMPARE(trelvio::peers::textField(decoded->bytes8, 0, 64), std::string(answered ? "ticket" : ""));
      QCOMPARE(trelvio::peers::textField(decoded->bytes72, 0, 1024), std::string(answered ? "gateway says hi" : ""));
    }
    QCOMPARE(info->LoginRetFirst, stored ? 0x11u : 0u);
    QCOMPARE(std::string(info->LoginRetText), std::string(stored ? "ticket" : ""));
    QCOMPARE(std::string(info->LoginRetMessage), std::string(stored ? "gateway says hi" : ""));
    // Nothing but the result: no box, no change of the login state.
    QVERIFY(!UIContext::getInstance()->getLoginState());
    w->stopEventThreads();
  }

  void aMessageOver63BytesArrivesEmpty() {
    auto w = start();
    launch(*w);
    GlobalText captions = LanguageSetting::getInstance()->getGlobalText();
    captions.OVERTIMEERROR = QString(22, QChar(0x8d85));  // 66 bytes of UTF-8
    LanguageSetting::getInstance()->setGlobalText(captions);
    peer.service.script(kAuth, 5, Reply::silence());
    QVERIFY(plugin->sendLogin({"alice", kPassword, kCode}));
    const auto decoded = trelvio::peers::decodeLoginResult(next());
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->result, 1u);
    QCOMPARE(decoded->message, std::string());
    w->stopEventThreads();
  }

  void queuedLoginsAreReplayedOnceEachAndNoSecretIsLogged() {
    auto w = start();
    peer.service.script(kAuth, 5, Reply::answer(0x20000, loginAnswer(1, 2, "t", "m")));
    QVERIFY(plugin->sendLogin({"alice", kPassword, kCode}));
    QVERIFY(plugin->sendLogin({"alice", kPassword, kCode}));
    MainUIPrivate* d = MainUITestAccess::d(*w);
    QTRY_COMPARE(d->pendingPluginLogins.size(), 2);
    QVERIFY(requestsOf(peer.service, kAuth, 5).empty());
    launch(*w);
    QVERIFY(d->pendingPluginLogins.isEmpty());
    QCOMPARE(requestsOf(peer.service, kAuth, 5).size(), size_t{2});
    for (int i = 0; i < 2; ++i) {
      const auto decoded = trelvio::peers::decodeLoginResult(next());
      QVERIFY(decoded.has_value());
      QCOMPARE(decoded->result, 0u);
    }
    QCOMPARE(w->findChildren<LoginKeyUI*>().size(), 1);
    QVERIFY(w->findChildren<LoginKeyUI*>()[0]->isHidden());

    // A second connect while the dialog lives: one more site preference and nothing else.
    const size_t before = peer.service.receivedOn(Link::Request).size();
    w->MainUI_LoginKey_Show();
    const auto sent = requestCodesAfter(peer.service, before);
    QCOMPARE(sent.size(), size_t{1});
    QCOMPARE(sent[0], std::make_pair(kPref, 4u));
    QCOMPARE(w->findChildren<LoginKeyUI*>().size(), 1);

    // Once the dialog is gone, a login waits for the next one.
    emit w->findChildren<LoginKeyUI*>()[0]->signal_LoginkeyUIDelete();
    QVERIFY(!d->loginDialogOpen);
    QVERIFY(plugin->sendLogin({"alice", kPassword, kCode}));
    QTRY_COMPARE(d->pendingPluginLogins.size(), 1);
    QCOMPARE(requestsOf(peer.service, kAuth, 5).size(), size_t{2});

    QDir folder(Util_GetLogDir());
    QVERIFY(!folder.entryList(QDir::Files).isEmpty());
    for (const QString& name : folder.entryList(QDir::Files)) {
      QFile file(folder.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      QVERIFY2(!bytes.contains(kPassword), qPrintable(name));
      QVERIFY2(!bytes.contains(kCode), qPrintable(name));
    }
    w->stopEventThreads();
  }
};

TRELVIO_GUI_TEST_MAIN(MainUIPluginTest)
#include "test_main_ui_plugin.moc"
