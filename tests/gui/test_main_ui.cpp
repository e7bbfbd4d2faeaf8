// The main window in this process against the stand-in service over loopback: the
// connection list and its pre-selection, deleting profiles, the tray's entries and states,
// closing and the orderly exit, disconnecting, cancel auto-login, help, the skin and the
// hiding helper.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system.h"
#include "host_system_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "main_ui_testing.h"
#include "mcombobox_item.h"
#include "modal_driver.h"
#include "profileinfoui.h"
#include "service_helpers.h"
#include "stub_plugin.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "system_profile.h"
#include "test_env.h"
#include "ui_context.h"

using namespace trelvio::guitest;
using trelvio::peers::Link;
using trelvio::peers::Received;
using trelvio::peers::Reply;
using trelvio::peers::StoredConfig;
using trelvio::peers::StoredSession;

class MainUITestAccess {
 public:
  static Ui_MainUI* ui(MainUI& w) { return w.ui; }
  static MainUIPrivate* d(MainUI& w) { return w.d; }
  static bool readCurrentProfile(MainUI& w) { return w.readCurrentProfile(); }
};

namespace {

constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kIpsec = trelvio::peers::kModuleIpsec;
constexpr uint32_t kEps = trelvio::peers::kModuleEps;
const char kSecret[] = "s3cret-autologin-pw";

StoredSession session(const std::string& profile, uint32_t type, uint32_t remPwd = 0, uint32_t autoLogin = 0) {
  StoredSession s;
  s.connectionType = type;
  s.remPwd = remPwd;
  s.autoLogin = autoLogin;
  s.lastLoginAddr = "vpn.example.com";
  s.profileName = profile;
  s.userName = "alice";
  s.password = remPwd != 0 ? kSecret : "";
  return s;
}

StoredConfig config(std::vector<StoredSession> sessions, const std::string& lastAccess) {
  StoredConfig c;
  c.clientName = "Trelvio";
  c.clientVersion = "1.0.0.1";
  c.languageId = 1033;
  c.lastAccessSession = lastAccess;
  c.sessions = std::move(sessions);
  c.clientLogLevel = 0;
  return c;
}

QString rowText(MainUI& w, int row) {
  QListWidget* list = MainUITestAccess::d(w)->connectList;
  auto* item = qobject_cast<MComboboxItem*>(list->itemWidget(list->item(row)));
  return item != nullptr ? item->text() : QStringLiteral("<no row widget>");
}

QStringList rows(MainUI& w) {
  QStringList texts;
  for (int i = 0; i < MainUITestAccess::d(w)->connectList->count(); ++i) texts << rowText(w, i);
  return texts;
}

std::vector<Received> requests(const trelvio::peers::StubService& service, uint32_t module, uint32_t code) {
  std::vector<Received> found;
  for (const auto& r : service.receivedOn(Link::Request)) {
    if (r.head().module == module && r.head().code == code) found.push_back(r);
  }
  return found;
}

// The modules and codes of the requests after the first `skip`.
std::vector<std::pair<uint32_t, uint32_t>> requestsAfter(const trelvio::peers::StubService& service, size_t skip) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const auto all = service.receivedOn(Link::Request);
  for (size_t i = skip; i < all.size(); ++i) out.emplace_back(all[i].head().module, all[i].head().code);
  return out;
}

std::string bodyText(const Received& r, size_t offset) {
  const char* at = reinterpret_cast<const char*>(r.bytes.data()) + 24 + offset;
  return std::string(at, strnlen(at, r.bytes.size() - 24 - offset));
}

uint32_t bodyBe32(const Received& r, size_t offset) {
  const uint8_t* p = r.bytes.data() + 24 + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

class MainUITest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  QString app;
  int exitCode = -1;

  // The stand-in seeded with `c`, the client connected, the configuration read, then the
  // window built and initialised as the start-up does.
  std::unique_ptr<MainUI> start(const StoredConfig& c, int startMode = 0) {
    [&] {
      QVERIFY(peer.service.seedConfig(c));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    UIContext::getInstance()->setStartMode(startMode);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    return w;
  }

 private slots:
  void init() {
    hostSystemTestingSetWindows(false);
    UIContext* context = UIContext::getInstance();
    context->setSystemType(1);
    app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"),
                 captionsFile(1033) +
                     "[UI_MAIN]\nUI_MAIN_NEWCONNECT=NEWCONN\nUI_MAIN_CONNECT=Connect\nUI_MAIN_DISCONNECT=Disconnect\n"
                     "UI_MAIN_PUSHBUTTON_CONNECT=ConnectButton\nUI_MAIN_DELCONENCTION_WARNING=DEL\n"
                     "UI_MAIN_PROFILE_MAX=MAX\nUI_MAIN_ABOUT=About\nUI_MAIN_HELP=Help\nUI_MAIN_EXIT=Exit\n"
                     "UI_MAIN_OPTION=Options\nUI_MAIN_SHOW_MAINUI=Show\nUI_MAIN_PWD_CHANGE=Pwd\n"
                     "UI_MAIN_FAULTREPORT=Fault\nUI_MAIN_CANCELAUTOLOG=CancelAuto\n"
                     "[RETURN_CFM_MSGCODE]\nCFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL=no-session\n"
                     "CFM_MSGCODE_PROFILE_READ_SSL_FAIL=ssl-read-fail\n");
    LanguageSetting::getInstance()->init(1033, app);
    context->setAppPath(app);
    context->setImagePath(app);
    exitCode = -1;
    mainUiTestingSetExit([this](int code) { exitCode = code; });
  }

  void listRowsAndPreselection_data() {
    QTest::addColumn<QString>("lastAccess");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("linkType");
    QTest::newRow("none named: the first profile") << "" << "office" << 1;
    QTest::newRow("the last used") << "branch.ini" << "branch" << 2;
    QTest::newRow("a name without a row: nothing") << "gone.ini" << "" << 0;
  }
  void listRowsAndPreselection() {
    QFETCH(QString, lastAccess);
    QFETCH(QString, current);
    QFETCH(int, linkType);
    // A connection type outside 1..2 is not listed.
    auto w = start(config({session("office.ini", 1), session("odd.ini", 3), session("branch.ini", 2)},
                          lastAccess.toStdString()));
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "office", "branch"}));
    QCOMPARE(MainUITestAccess::ui(*w)->cb_linkname->currentText(), current);
    QCOMPARE(UIContext::getInstance()->getConnectName(), current);
    QCOMPARE(UIContext::getInstance()->getLinkType(), linkType);
    QCOMPARE(w->size(), QSize(400, 270));
    QCOMPARE(w->windowTitle(), QStringLiteral("Trelvio"));
    QVERIFY(MainUITestAccess::ui(*w)->pb_disConnect->isHidden());
    MainUIPrivate* d = MainUITestAccess::d(*w);
    QVERIFY(d->actConnect->isEnabled());
    QVERIFY(!d->actDisconnect->isEnabled());
  }

  void noProfileLeavesRowZeroAndState00() {
    auto w = start(config({}, ""));
    QCOMPARE(rows(*w), QStringList{"NEWCONN"});
    QCOMPARE(MainUITestAccess::ui(*w)->cb_linkname->currentText(), QString());
    QVERIFY(!MainUITestAccess::d(*w)->actConnect->isEnabled());
    QVERIFY(!MainUITestAccess::d(*w)->actDisconnect->isEnabled());
  }

  void trayStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("disconnect");
    QTest::newRow("10") << "10" << "Connect office" << true << false;
    QTest::newRow("01") << "01" << "Connect" << false << true;
    QTest::newRow("00") << "00" << "Connect" << false << false;
    // After initialisation the texts are those of the language (not the state's).
    QTest::newRow("other: unchanged") << "1" << "Connect" << true << false;
  }
  void trayStates() {
    QFETCH(QString, state);
    QFETCH(QString, connectText);
    QFETCH(bool, connect);
    QFETCH(bool, disconnect);
    auto w = start(config({session("office.ini", 1)}, ""));
    w->MainUI_SysTrayIcon_Changed(state);
    MainUIPrivate* d = MainUITestAccess::d(*w);
    QCOMPARE(d->actConnect->text(), connectText);
    QCOMPARE(d->actConnect->isEnabled(), connect);
    QCOMPARE(d->actDisconnect->isEnabled(), disconnect);
  }

  void trayMenuOnLinuxAndInPluginMode_data() {
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QStringList>("visible");
    QTest::newRow("normal") << 0
                            << QStringList{"Show", "", "Connect", "Disconnect", "", "Pwd", "Fault", "CancelAuto",
                                           "", "Options", "About", "Help", "Exit"};
    QTest::newRow("plugin") << 1 << QStringList{"Show", "", "", "Fault", "", "About", "Help", "Exit"};
  }
  void trayMenuOnLinuxAndInPluginMode() {
    QFETCH(int, startMode);
    QFETCH(QStringList, visible);
    auto w = start(config({session("office.ini", 1)}, ""), startMode);
    QStringList shown;
    for (QAction* action : MainUITestAccess::d(*w)->trayMenu->actions()) {
      if (action->isVisible()) shown << action->text();
    }
    QCOMPARE(shown, visible);
    QCOMPARE(MainUITestAccess::d(*w)->trayIcon->toolTip(), QStringLiteral("Trelvio"));
    w->stopEventThreads();
  }

  void deleteAsksRemovesTheRowAndRereads_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("no answer") << false;
  }
  void deleteAsksRemovesTheRowAndRereads() {
    QFETCH(bool, answered);
    auto w = start(config({session("office.ini", 1), session("branch.ini", 2)}, ""));
    QVERIFY(peer.service.seedProfile("office.ini", 1, trelvio::peers::Bytes(3320, 0)));
    if (!answered) peer.service.script(kCfm, 12, Reply::silence());
    const size_t readsBefore = requests(peer.service, kCfm, 2).size();
    BoxRecorder boxes({BoxAnswer::click(0)});
    w->MainUI_Connection_Delete(QStringLiteral("office"));
    QCOMPARE(boxes.boxes.size(), answered ? 1 : 2);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("DEL  office  ?   "));
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "branch"}));
    QCOMPARE(UIContext::getInstance()->getConnectName(), QStringLiteral("branch"));
    const auto deletes = requests(peer.service, kCfm, 12);
    QCOMPARE(deletes.size(), size_t{1});
    QCOMPARE(bodyText(deletes[0], 0), std::string("office.ini"));
    if (!answered) QCOMPARE(boxes.boxes[1].text, QStringLiteral("OVERTIMEERROR-1033"));
    QCOMPARE(requests(peer.service, kCfm, 2).size(), readsBefore + (answered ? 1 : 0));
    QCOMPARE(peer.service.hasProfile("office.ini"), !answered);
    if (answered) QCOMPARE(SystemProfile::getInstance()->getSessionIndex(QStringLiteral("office.ini")), -1);
  }

  void readCurrentProfile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("stored") << "stored" << "";
    QTest::newRow("refused") << "missing" << "ssl-read-fail";
    QTest::newRow("no answer") << "silence" << "OVERTIMEERROR-1033";
  }
  void readCurrentProfile() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    auto w = start(config({session("office.ini", 1)}, ""));
    if (kind == QLatin1String("stored")) {
      QVERIFY(peer.service.seedProfile("office.ini", 1, trelvio::peers::Body(3320).be32(0, 1).bytes()));
    }
    if (kind == QLatin1String("silence")) peer.service.script(kCfm, 6, Reply::silence());
    BoxRecorder boxes;
    QCOMPARE(MainUITestAccess::readCurrentProfile(*w), box.isEmpty());
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
      QCOMPARE(boxes.boxes[0].text, box);
      QCOMPARE(boxes.boxes[0].tag, QStringLiteral("MainUI"));
    }
    if (box.isEmpty()) QCOMPARE(MainUITestAccess::d(*w)->sslProfile->LinkType, 1u);
  }

  void declinedDeleteSendsNothingAndLastDeleteGives00() {
    auto w = start(config({session("office.ini", 1)}, ""));
    peer.service.script(kCfm, 12, Reply::answer(0xd0018));
    {
      BoxRecorder declined({BoxAnswer::click(1)});
      w->MainUI_Connection_Delete(QStringLiteral("office"));
    }
    QCOMPARE(requests(peer.service, kCfm, 12).size(), size_t{0});
    QCOMPARE(rows(*w).size(), 2);
    BoxRecorder accepted({BoxAnswer::click(0)});
    w->MainUI_Connection_Delete(QStringLiteral("office"));
    QCOMPARE(rows(*w), QStringList{"NEWCONN"});
    QCOMPARE(UIContext::getInstance()->getConnectName(), QString());
    QCOMPARE(UIContext::getInstance()->getLinkType(), 0);
    QVERIFY(!MainUITestAccess::d(*w)->actConnect->isEnabled());
  }

  void editorCreatesAndEditsRowsUpToSixteenProfiles_data() {
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("opens");
    QTest::newRow("15: the editor opens") << 15 << true;
    QTest::newRow("16: the limit") << 16 << false;
  }
  void editorCreatesAndEditsRowsUpToSixteenProfiles() {
    QFETCH(int, profiles);
    QFETCH(bool, opens);
    // A session of another connection type is not listed but counts.
    std::vector<StoredSession> sessions{session("odd.ini", 3)};
    for (int i = 1; i < profiles; ++i) sessions.push_back(session("p" + std::to_string(i) + ".ini", 1));
    auto w = start(config(sessions, ""));
    QCOMPARE(rows(*w).size(), profiles);  // row 0 and all but the odd one
    BoxRecorder boxes;
    // The editor's double: it reports a new IPsec profile and closes.
    ModalDriver editor("ProfileInfoUI", QStringLiteral("basewidget"), [](QWidget* dialog) {
      auto* profileEditor = static_cast<ProfileInfoUI*>(dialog);
      emit profileEditor->signal_newconnect(QStringLiteral("created"), LINK_TYPE_IPSEC);
      profileEditor->reject();
    });
    w->MainUI_ConnectName_Show(QString(), LINK_TYPE_NONE);
    w->MainUI_ProfileDetail_Show();
    QCOMPARE(editor.acted(), opens);
    QCOMPARE(boxes.boxes.size(), opens ? 0 : 1);
    if (opens) {
      QCOMPARE(rows(*w).last(), QStringLiteral("created"));
      QCOMPARE(UIContext::getInstance()->getLinkType(), int(LINK_TYPE_IPSEC));
      QVERIFY(UIContext::getInstance()->getNewProfileFlag());
    } else {
      QCOMPARE(boxes.boxes[0].text, QStringLiteral("MAX"));
      QCOMPARE(boxes.boxes[0].tag, QStringLiteral("MainUI"));
    }
  }

  void editingRenamesAndMovesTheRow() {
    auto w = start(config({session("office.ini", 1), session("branch.ini", 2)}, ""));
    BoxRecorder boxes;  // the editor's read of a profile the stand-in does not hold
    ModalDriver editor("ProfileInfoUI", QStringLiteral("basewidget"), [](QWidget* dialog) {
      auto* profileEditor = static_cast<ProfileInfoUI*>(dialog);
      emit profileEditor->signal_sendNewConnect(QStringLiteral("head-office"), QStringLiteral("office"), LINK_TYPE_SSL);
      profileEditor->reject();
    });
    w->MainUI_ProfileDetail_Show();  // "office" is current
    QVERIFY(editor.acted());
    QVERIFY(!UIContext::getInstance()->getNewProfileFlag());
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "branch", "head-office"}));
    QCOMPARE(UIContext::getInstance()->getConnectName(), QStringLiteral("head-office"));
  }

  void rowZeroIsNeverRemovedByName() {
    // A profile may be named like the new-connection row.
    auto w = start(config({session("NEWCONN.ini", 1), session("branch.ini", 2)}, ""));
    w->MainUI_Connection_ListItem_Delete(QStringLiteral("NEWCONN"));
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "branch"}));
  }

  void savedProfileMovesToTheEnd() {
    auto w = start(config({session("office.ini", 1), session("branch.ini", 2)}, ""));
    w->MainUI_ConnectList_GetSaveReturn_Update(QStringLiteral("office"), QStringLiteral("office"), LINK_TYPE_SSL);
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "branch", "office"}));
    QCOMPARE(MainUITestAccess::ui(*w)->cb_linkname->currentText(), QStringLiteral("office"));
  }

  void pressWhileLoggedOutRebuildsTheList() {
    auto w = start(config({session("office.ini", 1), session("branch.ini", 2)}, ""));
    w->MainUI_Connection_ListItem_Delete(QStringLiteral("branch"));
    QCOMPARE(rows(*w).size(), 2);
    QComboBox* combo = MainUITestAccess::ui(*w)->cb_linkname;
    UIContext::getInstance()->setLoginState(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(combo, &press);
    QCOMPARE(rows(*w).size(), 2);
    UIContext::getInstance()->setLoginState(false);
    QCoreApplication::sendEvent(combo, &press);
    QCOMPARE(rows(*w), (QStringList{"NEWCONN", "office", "branch"}));
    QCOMPARE(combo->currentText(), QStringLiteral("office"));
  }

  void closingWhileLoggedOutExitsWithoutRequests_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
  }
  void closingWhileLoggedOutExitsWithoutRequests() {
    QFETCH(bool, escape);
    auto w = start(config({session("office.ini", 1)}, ""));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const size_t before = peer.service.receivedOn(Link::Request).size();
    if (escape) {
      QTest::keyClick(w.get(), Qt::Key_Escape);
    } else {
      w->close();
    }
    QCOMPARE(exitCode, 0);
    QVERIFY(requestsAfter(peer.service, before).empty());
    const std::string log = clientLogText();
    const std::string last = "[#################UI exit!#################]";
    QVERIFY(log.rfind(last) != std::string::npos);
    QCOMPARE(log.substr(log.rfind('\n', log.size() - 2) + 1).find(last) != std::string::npos, true);
  }

  void closingWhileLoggedInHides_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray: minimised") << false;
  }
  void closingWhileLoggedInHides() {
    QFETCH(bool, tray);
    hostSystemTestingSetTrayAvailable(tray);
    auto w = start(config({session("office.ini", 1)}, ""));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    UIContext::getInstance()->setLoginState(true);
    w->close();
    QCOMPARE(exitCode, -1);
    QVERIFY(Util_IsMainWindowHidden(w.get()));
    QCOMPARE(w->isHidden(), tray);
    w->stopEventThreads();
  }

  void exitWhileLoggedInLogsOutByLinkType_data() {
    QTest::addColumn<int>("linkType");
    QTest::addColumn<int>("cacheClear");
    QTest::addColumn<QList<int>>("sent");  // module, code pairs in order
    QTest::newRow("SSL asking for the cache clear") << 1 << 1 << QList<int>{int(kEps), 14, int(kAuth), 8};
    QTest::newRow("SSL") << 1 << 0 << QList<int>{int(kAuth), 8};
    QTest::newRow("IPsec, the flag ignored") << 2 << 1 << QList<int>{int(kIpsec), 8};
  }
  void exitWhileLoggedInLogsOutByLinkType() {
    QFETCH(int, linkType);
    QFETCH(int, cacheClear);
    QFETCH(QList<int>, sent);
    auto w = start(config({session("office.ini", 1)}, ""));
    peer.service.script(kEps, 14, Reply::answer(0x50002));
    peer.service.script(kAuth, 8, Reply::answer(0xa0000));
    peer.service.script(kIpsec, 8, Reply::answer(0xa0000));
    UIContext* context = UIContext::getInstance();
    context->setLoginState(true);
    context->setLinkType(linkType);
    context->setCacheClearFlag(cacheClear);
    std::atomic<int> flagDuringLogout{-1};
    peer.service.setOnPacket([&](const Received& r) {
      if (r.head().code == 8) flagDuringLogout = context->getUserLogoutFlag() ? 1 : 0;
    });
    const size_t before = peer.service.receivedOn(Link::Request).size();
    w->MainUI_SysTrayIcon_ExitMain_Pre();
    QCOMPARE(exitCode, 0);
    QList<int> got;
    for (const auto& [module, code] : requestsAfter(peer.service, before)) got << int(module) << int(code);
    QCOMPARE(got, sent);
    QCOMPARE(flagDuringLogout.load(), 0);
  }

  void pluginModeExitWaitsWhileTheBrowserHoldsItsMutex() {
    auto w = start(config({session("office.ini", 1)}, ""), 1);
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    // The browser side's mutex, held here as the plugin's process would hold it.
    HANDLE browser = CreateMutexA(nullptr, FALSE, "Global\\ZQV_FB_AgentControl");
    QVERIFY(browser != nullptr);
    w->MainUI_SysTrayIcon_ExitMain_Pre();
    QCOMPARE(exitCode, -1);
    QVERIFY(clientLogText().find("[Plugin exit main][mutex existed]") != std::string::npos);
    trelvio::peers::Packet packet;
    QCOMPARE(plugin->receive(packet, std::chrono::milliseconds(3000)), trelvio::peers::ReadResult::Ok);
    QVERIFY(trelvio::peers::isLogoutNotice(packet));
    QCOMPARE(plugin->receive(packet, std::chrono::milliseconds(300)), trelvio::peers::ReadResult::Timeout);
    CloseHandle(browser);
    w->MainUI_SysTrayIcon_ExitMain_Pre();
    QCOMPARE(exitCode, 0);
    QVERIFY(clientLogText().find("[Plugin exit main][create mutex ok]") != std::string::npos);
  }

  void disconnectReturnsToLoggedOutEvenWithoutAnswer_data() {
    QTest::addColumn<int>("linkType");
    QTest::addColumn<int>("flagDuringLogout");
    QTest::newRow("SSL: inside the user-logout flag") << 1 << 1;
    QTest::newRow("IPsec: flag untouched") << 2 << 0;
  }
  void disconnectReturnsToLoggedOutEvenWithoutAnswer() {
    QFETCH(int, linkType);
    QFETCH(int, flagDuringLogout);
    auto w = start(config({session("office.ini", 1)}, ""));
    peer.service.script(kAuth, 8, Reply::silence());
    peer.service.script(kIpsec, 8, Reply::silence());
    UIContext* context = UIContext::getInstance();
    context->setLoginState(true);
    context->setLinkType(linkType);
    std::atomic<int> flag{-1};
    peer.service.setOnPacket([&](const Received& r) {
      if (r.head().code == 8) flag = context->getUserLogoutFlag() ? 1 : 0;
    });
    BoxRecorder boxes;
    w->MainUI_Connection_Stop();
    QCOMPARE(flag.load(), flagDuringLogout);
    QVERIFY(!context->getUserLogoutFlag());
    QVERIFY(!context->getLoginState());
    QVERIFY(context->getOffline());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(w->isVisible());
    QVERIFY(!MainUITestAccess::ui(*w)->pb_connect->isHidden());
    QVERIFY(MainUITestAccess::ui(*w)->pb_disConnect->isHidden());
    QVERIFY(MainUITestAccess::d(*w)->actConnect->isEnabled());
    w->stopEventThreads();
  }

  void logoutReportsByResult_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("boxCount");
    QTest::newRow("success") << true << 0xa0000u << 0;
    QTest::newRow("refused") << true << 0xa0001u << 1;
    QTest::newRow("no answer") << false << 0u << 1;
  }
  void logoutReportsByResult() {
    QFETCH(bool, answered);
    QFETCH(uint32_t, code);
    QFETCH(int, boxCount);
    auto w = start(config({session("office.ini", 1)}, ""));
    peer.service.script(kAuth, 8, answered ? Reply::answer(code) : Reply::silence());
    UIContext::getInstance()->setLoginState(true);
    BoxRecorder boxes;
    w->MainUI_Logout();
    QCOMPARE(boxes.boxes.size(), boxCount);
    if (boxCount == 1) QCOMPARE(boxes.boxes[0].tag, QStringLiteral("LoginKeyUI"));
    if (!answered) QCOMPARE(boxes.boxes[0].text, QStringLiteral("OVERTIMEERROR-1033"));
    QVERIFY(UIContext::getInstance()->getLoginState());
    w->stopEventThreads();
  }

  void cancelAutoLoginSendsNoPasswordAndKeepsItInMemory() {
    auto w = start(config({session("office.ini", 1, 1, 1)}, ""));
    MainUIPrivate* d = MainUITestAccess::d(*w);
    d->actCancelAutoLogin->setEnabled(true);
    bool dialogsTold = true;
    connect(w.get(), &MainUI::signal_Main_DisAutoLogin, this, [&](bool on) { dialogsTold = on; });
    w->MainUI_SysTrayIcon_DisAutoLogin();
    const auto writes = requests(peer.service, kCfm, 3);
    QCOMPARE(writes.size(), size_t{1});
    QCOMPARE(bodyBe32(writes[0], 4), 1u);  // RemPwd kept
    QCOMPARE(bodyBe32(writes[0], 8), 0u);  // AutoLogin off
    QCOMPARE(bodyText(writes[0], 545), std::string());
    QCOMPARE(bodyText(writes[0], 156), std::string("office.ini"));
    const UISESSION_S* kept = SystemProfile::getInstance()->getSession(QStringLiteral("office.ini"));
    QVERIFY(kept != nullptr);
    QCOMPARE(std::string(kept->Password), std::string(kSecret));
    QCOMPARE(kept->AutoLogin, 0u);
    QVERIFY(!d->actCancelAutoLogin->isEnabled());
    QVERIFY(!dialogsTold);
    QVERIFY(clientLogText().find(kSecret) == std::string::npos);
    w->stopEventThreads();
  }

  void cancelAutoLoginWithoutSessionChangesNothing() {
    auto w = start(config({session("office.ini", 1, 1, 1)}, ""));
    UIContext::getInstance()->setConnectName(QStringLiteral("gone"));
    MainUITestAccess::d(*w)->actCancelAutoLogin->setEnabled(true);
    BoxRecorder boxes;
    w->MainUI_SysTrayIcon_DisAutoLogin();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("no-session"));
    QVERIFY(requests(peer.service, kCfm, 3).empty());
    QVERIFY(MainUITestAccess::d(*w)->actCancelAutoLogin->isEnabled());
    w->stopEventThreads();
  }

  void helpOpensThePdfOfTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("document");
    QTest::newRow("2052") << 2052 << "help/trelvio_zh.pdf";
    QTest::newRow("1033") << 1033 << "help/trelvio_en.pdf";
    QTest::newRow("1028") << 1028 << "help/trelvio_en.pdf";
  }
  void helpOpensThePdfOfTheLanguage() {
    QFETCH(int, language);
    QFETCH(QString, document);
    auto w = start(config({}, ""));
    // A viewer of our own first on PATH records its argument.
    const QString bin = app + QStringLiteral("bin");
    const QString record = app + QStringLiteral("viewer-argument");
    writeAppFile(app, QStringLiteral("bin/evince"),
                 QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + record.toUtf8() + "'\n");
    QFile::setPermissions(bin + QStringLiteral("/evince"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
    LanguageSetting::getInstance()->setLanguageId(language);
    w->MainUI_SysTrayIcon_Help();
    const auto recorded = [&record] {
      QFile file(record);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_COMPARE(recorded(), app + document);
    w->stopEventThreads();
  }

  void helpPathOverTheLimitIsOnlyLogged() {
    auto w = start(config({}, ""));
    UIContext::getInstance()->setAppPath(QStringLiteral("/") + QString(260, QLatin1Char('x')) + QStringLiteral("/"));
    w->MainUI_SysTrayIcon_Help();
    const std::string log = clientLogText();
    QVERIFY(log.find("[Into sysTrayIcon help][get valid file path error]") != std::string::npos);
    QVERIFY(log.find("[Out sysTrayIcon help]") == std::string::npos);
    w->stopEventThreads();
  }

  void skinOnlyWhenThePictureExists_data() {
    QTest::addColumn<bool>("picture");
    QTest::newRow("picture") << true;
    QTest::newRow("none") << false;
  }
  void skinOnlyWhenThePictureExists() {
    QFETCH(bool, picture);
    if (picture) writeAppFile(app, QStringLiteral("image/Customized/common/mcur_background.png"), "png");
    StoredConfig c = config({}, "");
    c.styleFlag = "true";
    auto w = start(c);
    const QString sheet = MainUITestAccess::ui(*w)->sw_label->styleSheet();
    QCOMPARE(sheet.contains(app), picture);
    QCOMPARE(sheet.contains(QStringLiteral(":/Global/Resources/Bitmap/background_mainwnd.png")), !picture);
    w->stopEventThreads();
  }
};

TRELVIO_GUI_TEST_MAIN(MainUITest)
#include "test_main_ui.moc"
