// The service's notifications against the stand-in service over loopback: the forced
// logouts with their cache clear, tray message, logout and box, the IPsec status texts,
// the dropped codes, the end of the client on another kind or a lost link, and in plugin
// start mode the hand-over to the browser plugin while its process holds its mutex.
#include <QtTest>

#include <QAction>
#include <QPushButton>

#include <windows.h>

#include <atomic>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "event_thread_testing.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_fixture.h"
#include "main_ui_private.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_mainui.h"

using namespace trelvio::guitest;
using trelvio::peers::Link;
using trelvio::peers::Reply;

class MainUITestAccess {
 public:
  static Ui_MainUI* ui(MainUI& w) { return w.ui; }
  static MainUIPrivate* d(MainUI& w) { return w.d; }
};

namespace {

constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kEps = trelvio::peers::kModuleEps;
constexpr uint32_t kIpsec = trelvio::peers::kModuleIpsec;
const char kRemembered[] = "remembered-s3cret";

QString key(const char* k) { return keyNamingText(QLatin1String(k)); }

}  // namespace

class MainUINotificationsTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  QString app;
  int exitCode = -1;

  std::unique_ptr<MainUI> start(int startMode = 0) {
    [&] {
      QVERIFY(peer.service.seedConfig(mainUiConfig({mainUiSession("office.ini", 1, 1, 0, kRemembered)}, "")));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    UIContext::getInstance()->setStartMode(startMode);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    peer.service.script(kAuth, 8, Reply::answer(0xa0000));
    peer.service.script(kIpsec, 8, Reply::answer(0xa0000));
    peer.service.script(kEps, 14, Reply::answer(0x50002));
    return w;
  }

  // Logged in over `linkType`, the window hidden as after a login.
  void loggedIn(MainUI& w, int linkType) {
    UIContext* context = UIContext::getInstance();
    context->setLinkType(linkType);
    context->setLoginState(true);
    context->setOffline(false);
    MainUITestAccess::d(w)->actChangePwd->setEnabled(true);
    MainUITestAccess::ui(w)->pb_connect->hide();
    MainUITestAccess::ui(w)->pb_disConnect->show();
    w.hide();
  }

  void verifyLoggedOutAndShown(MainUI& w) {
    UIContext* context = UIContext::getInstance();
    QVERIFY(!context->getLoginState());
    QVERIFY(context->getOffline());
    QVERIFY(w.isVisible());
    QVERIFY(!MainUITestAccess::d(w)->actChangePwd->isEnabled());
    QVERIFY(!MainUITestAccess::ui(w)->pb_connect->isHidden());
    QVERIFY(MainUITestAccess::ui(w)->pb_disConnect->isHidden());
    QVERIFY(MainUITestAccess::ui(w)->cb_linkname->isEnabled());
  }

 private slots:
  void init() {
    exitCode = -1;
    app = prepareMainUiTest([this](int code) { exitCode = code; });
  }

  void forcedLogouts_data() {
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<int>("cacheClear");
    QTest::addColumn<QString>("tray");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QList<int>>("sent");  // module, code pairs in order
    QTest::newRow("urgent logout, cache clear asked") << 0xb0000u << 1 << 1 << key("/UI_MAIN/UI_MAIN_OFFLINE_FORCED")
                                                      << key("/UI_MAIN/UI_MAIN_OFFLINE_FORCED")
                                                      << QList<int>{int(kEps), 14, int(kAuth), 8};
    QTest::newRow("urgent logout of IPsec: the SSL logout") << 0xb0000u << 2 << 1 << key("/UI_MAIN/UI_MAIN_OFFLINE_FORCED")
                                                            << key("/UI_MAIN/UI_MAIN_OFFLINE_FORCED")
                                                            << QList<int>{int(kAuth), 8};
    QTest::newRow("reconnection failed") << 0xb0002u << 1 << 0 << key("/UI_MAIN/UI_MAIN_CNEM_RECONNENT_FAIL")
                                         << key("/UI_MAIN/UI_MAIN_CNEM_RECONNENT_FAIL_LOGIN_AGAIN")
                                         << QList<int>{int(kAuth), 8};
    QTest::newRow("adapter error") << 0xb0003u << 1 << 0 << QString() << key("/UI_MAIN/UI_MAIN_CNEM_VNIC_ERROR")
                                   << QList<int>{int(kAuth), 8};
    QTest::newRow("DHCP error") << 0xb0004u << 1 << 0 << QString() << key("/UI_MAIN/UI_MAIN_CNEM_DHCP_ERROR")
                                << QList<int>{int(kAuth), 8};
  }
  void forcedLogouts() {
    QFETCH(uint32_t, code);
    QFETCH(int, linkType);
    QFETCH(int, cacheClear);
    QFETCH(QString, tray);
    QFETCH(QString, box);
    QFETCH(QList<int>, sent);
    auto w = start();
    loggedIn(*w, linkType);
    UIContext::getInstance()->setCacheClearFlag(cacheClear);
    TrayRecorder trays;
    BoxRecorder boxes;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    // The box comes after the logout went out and before the window changes.
    bool stateAtBox = true;
    uiBoxTestingSetAnswerer([&](const BoxRecord& record) {
      boxes.boxes.append(record);
      stateAtBox = UIContext::getInstance()->getLoginState();
      return BoxAnswer::close();
    });
    QVERIFY(peer.service.notify(code));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, box);
    QVERIFY(stateAtBox);
    QList<int> got;
    for (const auto& [module, c] : requestCodesAfter(peer.service, before)) got << int(module) << int(c);
    QCOMPARE(got, sent);
    QCOMPARE(trays.messages.size(), tray.isEmpty() ? 0 : 1);
    if (!tray.isEmpty()) {
      QCOMPARE(trays.messages[0].text, tray);
      QCOMPARE(trays.messages[0].title, QStringLiteral("Trelvio"));
      QCOMPARE(trays.messages[0].icon, int(QSystemTrayIcon::Information));
      QCOMPARE(trays.messages[0].durationMs, 10000);
    }
    verifyLoggedOutAndShown(*w);
    QVERIFY(clientLogHas("[Urgent thread run][message type is "));
    QVERIFY(!clientLogHas(kRemembered));
    w->stopEventThreads();
  }

  void droppedCodesDoNothing_data() {
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("type");
    QTest::newRow("0xb0001") << 0xb0001u << 2;
    QTest::newRow("an unlisted kind-11 code") << 0xb0077u << 0;
  }
  void droppedCodesDoNothing() {
    QFETCH(uint32_t, code);
    QFETCH(int, type);
    auto w = start();
    loggedIn(*w, 1);
    BoxRecorder boxes;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    QVERIFY(peer.service.notify(code));
    const std::string line = "[Urgent thread run][message type is " + std::to_string(type) + "]";
    QTRY_VERIFY(clientLogHas(line));
    QTest::qWait(100);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(requestCodesAfter(peer.service, before).empty());
    QVERIFY(UIContext::getInstance()->getLoginState());
    QCOMPARE(exitCode, -1);
    w->stopEventThreads();
  }

  void ipsecStatusShowsItsTextAndDisconnects_data() {
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QString>("box");
    QTest::newRow("index 1") << 0x80001u << key("/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_STEP1_BAD_REMOTEIP");
    QTest::newRow("index 48: the fallback") << 0x80030u << key("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL");
  }
  void ipsecStatusShowsItsTextAndDisconnects() {
    QFETCH(uint32_t, code);
    QFETCH(QString, box);
    auto w = start();
    loggedIn(*w, 2);
    BoxRecorder boxes;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    QVERIFY(peer.service.notify(code));
    QTRY_VERIFY(!UIContext::getInstance()->getLoginState());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, box);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    // The disconnection logs the IPsec link out.
    const auto sent = requestCodesAfter(peer.service, before);
    QCOMPARE(sent.size(), size_t{1});
    QCOMPARE(sent[0], std::make_pair(kIpsec, 8u));
    verifyLoggedOutAndShown(*w);
    w->stopEventThreads();
  }

  void anotherKindOrTheLostLinkEndsTheClient_data() {
    QTest::addColumn<bool>("closeLink");
    QTest::newRow("a packet of another kind") << false;
    QTest::newRow("the notification link closed") << true;
  }
  void anotherKindOrTheLostLinkEndsTheClient() {
    QFETCH(bool, closeLink);
    auto w = start();
    if (closeLink) {
      QVERIFY(peer.service.closeLink(Link::Notification));
    } else {
      QVERIFY(peer.service.notify(0x70000));
    }
    QTRY_COMPARE(exitCode, 0);
    QVERIFY(clientLogHas("[#################UI exit!#################]"));
  }

  void theUsersOwnLogoutHoldsBackAllButTheUrgentLogout() {
    auto w = start();
    loggedIn(*w, 1);
    UIContext::getInstance()->setUserLogoutFlag(true);
    BoxRecorder boxes;
    for (uint32_t code : {0xb0002u, 0xb0003u, 0xb0004u, 0xb0000u}) QVERIFY(peer.service.notify(code));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QTest::qWait(200);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, key("/UI_MAIN/UI_MAIN_OFFLINE_FORCED"));
    UIContext::getInstance()->setUserLogoutFlag(false);
    w->stopEventThreads();
  }

  void pluginModeHandsTheLogoutToTheBrowserWhileItHoldsItsMutex() {
    auto w = start(1);
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    trelvio::peers::Packet packet;
    // The information asked for on connecting.
    QCOMPARE(receiveSpinning(*plugin, packet, 3000), trelvio::peers::ReadResult::Ok);
    HANDLE browser = CreateMutexA(nullptr, FALSE, "Global\\ZQV_FB_AgentControl");
    QVERIFY(browser != nullptr);
    BoxRecorder boxes;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    QVERIFY(peer.service.notify(0xb0000));
    QTRY_VERIFY(clientLogHas("++==++into MainUI_UrgentLogout_Message()"));
    QCOMPARE(receiveSpinning(*plugin, packet, 3000), trelvio::peers::ReadResult::Ok);
    QVERIFY(trelvio::peers::isLogoutNotice(packet));
    QCOMPARE(receiveSpinning(*plugin, packet, 300), trelvio::peers::ReadResult::Timeout);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(requestCodesAfter(peer.service, before).empty());
    QCOMPARE(exitCode, -1);
    CloseHandle(browser);
    QVERIFY(peer.service.notify(0xb0003));
    QTRY_COMPARE(exitCode, 0);
    QVERIFY(clientLogHas("++==++into MainUI_VnicError_Message()1"));
  }
};

TRELVIO_GUI_TEST_MAIN(MainUINotificationsTest)
#include "test_main_ui_notifications.moc"
