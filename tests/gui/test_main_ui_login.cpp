// The login launch and the login results against the stand-in service over loopback: the
// site-preference request and its outcomes, the SSL dialog run or logging in hidden, the
// IPsec launch, the results' state, and, without widgets, the gateway text, the language
// type and the gateway list; and the rule that deletes a login dialog once done with.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>

#include <cstring>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "event_thread_testing.h"
#include "gui_test_main.h"
#include "host_system.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_dialog_reaper.h"
#include "login_key_ipsec_ui.h"
#include "login_key_ui.h"
#include "main_ui.h"
#include "main_ui_fixture.h"
#include "main_ui_private.h"
#include "modal_driver.h"
#include "service_helpers.h"
#include "service_start.h"
#include "site_pref_request.h"
#include "stub_status_feed.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_mainui.h"

using namespace trelvio::guitest;
using trelvio::peers::Body;
using trelvio::peers::Bytes;
using trelvio::peers::Link;
using trelvio::peers::Received;
using trelvio::peers::Reply;
using trelvio::peers::StatusFeed;
using trelvio::peers::StatusStep;

class MainUITestAccess {
 public:
  static Ui_MainUI* ui(MainUI& w) { return w.ui; }
  static MainUIPrivate* d(MainUI& w) { return w.d; }
};

namespace {

constexpr uint32_t kPref = trelvio::peers::kModulePref;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;

QString key(const char* k) { return keyNamingText(QLatin1String(k)); }

uint32_t bodyLe32(const Received& r, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, r.bytes.data() + 24 + offset, 4);
  return value;
}

std::string bodyText(const Received& r, size_t offset, size_t width) {
  const char* at = reinterpret_cast<const char*>(r.bytes.data()) + 24 + offset;
  return std::string(at, strnlen(at, width));
}

// An L2TP/IPsec profile on the wire: its LNS, IPsec off.
Bytes ipsecProfile() { return Body(2732).be32(0, 2).text(264, 128, "lns.example.com").bytes(); }

// An SSL profile on the wire: its own gateway and `entries` gateways "gwN.example.com":100+N.
Bytes sslProfile(const std::string& own, uint32_t entries, uint32_t autoBest = 1) {
  Body body(3320);
  body.be32(0, 1).text(401, 128, own).be32(532, 443).be32(536, 12).be32(548, autoBest).be32(552, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = 560 + 140 * i;
    body.text(at, 128, "gw" + std::to_string(i) + ".example.com").be32(at + 128, 100 + i).be32(at + 132, 7 + i).be32(at + 136, 1);
  }
  return body.bytes();
}

// The site-preference answer: the authentication kind and the best gateway.
Bytes sitePrefAnswer(uint32_t authKind, const std::string& best, uint32_t port) {
  return Body(412).be32(0, authKind).text(16, 128, best).be32(144, port).be32(148, 5).be32(152, 1).bytes();
}

UISSL_PROFILE_S profileRecord(const char* own, uint32_t port, uint32_t entries) {
  UISSL_PROFILE_S p;
  std::memset(&p, 0, sizeof p);
  std::strncpy(p.GatewayAddress, own, sizeof p.GatewayAddress - 1);
  p.Port = port;
  p.Delay = 9;
  p.BestNum = entries;
  for (uint32_t i = 0; i < entries && i < UIGATEWAY_ENTRY_COUNT; ++i) {
    std::snprintf(p.Gateways[i].Address, sizeof p.Gateways[i].Address, "gw%u", i);
    p.Gateways[i].Port = 100 + i;
    p.Gateways[i].Delay = 3;
    p.Gateways[i].Flag = 1;
  }
  return p;
}

UISESSION_S sessionRecord(const char* last) {
  UISESSION_S s;
  std::memset(&s, 0, sizeof s);
  std::strncpy(s.LastLoginAddr, last, sizeof s.LastLoginAddr - 1);
  return s;
}

}  // namespace

class MainUILoginTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  QString app;

  std::unique_ptr<MainUI> start(std::vector<trelvio::peers::StoredSession> sessions, uint32_t languageId = 1033) {
    [&] {
      QVERIFY(peer.service.seedConfig(mainUiConfig(std::move(sessions), "")));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    SystemProfile::getInstance()->setLanguageId(static_cast<int>(languageId));
    UIContext::getInstance()->setStartMode(0);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    return w;
  }

 private slots:
  void init() {
    app = prepareMainUiTest();
  }

  // ---- without widgets ----

  void gatewayText_data() {
    QTest::addColumn<QString>("own");
    QTest::addColumn<uint32_t>("entries");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the own gateway's text") << "own" << 2u << "own:443" << "own:443";
    QTest::newRow("an entry's text, not the own one") << "own" << 2u << "gw1:101" << "gw1:101";
    QTest::newRow("case counts: the own gateway") << "own" << 2u << "GW1:101" << "own:443";
    QTest::newRow("nothing matches: the own gateway") << "own" << 2u << "elsewhere:1" << "own:443";
    QTest::newRow("no own gateway: the last entry") << "" << 2u << "elsewhere:1" << "gw1:101";
    QTest::newRow("an own text without own gateway does not count") << "" << 2u << ":443" << "gw1:101";
    QTest::newRow("nothing at all") << "" << 0u << "" << "";
    QTest::newRow("a count above 16: the 16th entry") << "" << 40u << "" << "gw15:115";
  }
  void gatewayText() {
    QFETCH(QString, own);
    QFETCH(uint32_t, entries);
    QFETCH(QString, last);
    QFETCH(QString, chosen);
    const UISSL_PROFILE_S p = profileRecord(own.toUtf8().constData(), 443, entries);
    QCOMPARE(SitePref_GatewayText(p, sessionRecord(last.toUtf8().constData())), chosen);
  }

  void languageType_data() {
    QTest::addColumn<int>("ui");
    QTest::addColumn<int>("configured");
    QTest::addColumn<uint32_t>("type");
    QTest::newRow("2052") << 2052 << 1033 << 0u;
    QTest::newRow("1033") << 1033 << 2052 << 1u;
    QTest::newRow("1041 with 1033 configured") << 1041 << 1033 << 1u;
    QTest::newRow("1041 in both") << 1041 << 1041 << 0u;
  }
  void languageType() {
    QFETCH(int, ui);
    QFETCH(int, configured);
    QFETCH(uint32_t, type);
    QCOMPARE(SitePref_LanguageType(ui, configured), type);
  }

  void gatewayListKeepsSixteenEntries_data() {
    QTest::addColumn<uint32_t>("entries");
    QTest::addColumn<bool>("own");
    QTest::addColumn<uint32_t>("count");
    QTest::newRow("15 and the own one") << 15u << true << 16u;
    QTest::newRow("16: the own one dropped") << 16u << true << 16u;
    QTest::newRow("a count above 16 clamped") << 99u << false << 16u;
  }
  void gatewayListKeepsSixteenEntries() {
    QFETCH(uint32_t, entries);
    QFETCH(bool, own);
    QFETCH(uint32_t, count);
    captureClientLog();
    const UISSL_PROFILE_S p = profileRecord(own ? "own" : "", 443, entries);
    UISSL_FIRST_CONN request;
    std::memset(&request, 0x5a, sizeof request);
    SitePref_FillNormal(&request, p, QStringLiteral("own:443"));
    QCOMPARE(request.uiGatewayNum, count);
    QCOMPARE(QByteArray(request.astGateways[0].Address), QByteArray("gw0"));
    QCOMPARE(request.astGateways[0].Delay, 3u);
    QCOMPARE(request.astGateways[0].Flag, 1u);
    if (entries == 15) {
      QCOMPARE(QByteArray(request.astGateways[15].Address), QByteArray("own"));
      QCOMPARE(request.astGateways[15].Port, 443u);
      QCOMPARE(request.astGateways[15].Delay, 9u);
      QCOMPARE(request.astGateways[15].Flag, 0u);
    } else {
      QCOMPARE(QByteArray(request.astGateways[15].Address), QByteArray("gw15"));
      QVERIFY(clientLogHas("[Site pref request]"));
    }
  }

  void unterminatedOwnAddressIsReadBounded() {
    UISSL_PROFILE_S p = profileRecord("", 443, 0);
    std::memset(p.GatewayAddress, 'a', sizeof p.GatewayAddress);
    p.Padding[0] = 'z';  // the byte after the field must not be read
    const QString text = SitePref_GatewayText(p, sessionRecord(""));
    QCOMPARE(text, QString(128, QLatin1Char('a')) + QStringLiteral(":443"));
    UISSL_FIRST_CONN request;
    SitePref_FillNormal(&request, p, text);
    QCOMPARE(request.uiGatewayNum, 1u);
    QCOMPARE(QByteArray(request.szGatewayAddr), text.toUtf8());
    // An address that fills its field has no room for the terminator on the wire: empty.
    QCOMPARE(request.astGateways[0].Address[0], '\0');
  }

  void pluginGatewayList_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<uint32_t>("port");
    QTest::newRow("host and port") << "vpn.example.com:8443" << "vpn.example.com" << 8443u;
    QTest::newRow("no colon: port 0") << "12345" << "12345" << 0u;
    QTest::newRow("a port no number") << "vpn:x" << "vpn" << 0u;
    QTest::newRow("above 65535 as given") << "vpn:70000" << "vpn" << 70000u;
    QTest::newRow("a host over 127 bytes: empty") << QString(130, QLatin1Char('h')) + ":1" << "" << 1u;
  }
  void pluginGatewayList() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(uint32_t, port);
    PluginInfo info;
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.LoginAddr, address.toUtf8().constData(), sizeof info.LoginAddr - 1);
    UISSL_FIRST_CONN request;
    SitePref_FillPlugin(&request, &info);
    QCOMPARE(QString::fromUtf8(request.szGatewayAddr), address);
    QCOMPARE(request.uiAutoBest, 1u);
    QCOMPARE(request.uiGatewayNum, 1u);
    QCOMPARE(QString::fromUtf8(request.astGateways[0].Address), host);
    QCOMPARE(request.astGateways[0].Port, port);
    SitePref_FillPlugin(&request, nullptr);
    QCOMPARE(request.uiGatewayNum, 0u);
    QCOMPARE(request.uiAutoBest, 0u);
  }

  void reaperDeletesOnceTheAttemptHasEnded() {
    QPointer<QDialog> kept = new QDialog;
    QPointer<QDialog> gone = new QDialog;
    LoginDialogReaper::watch(kept);
    LoginDialogReaper::watch(gone);
    kept->show();
    gone->show();
    bool aliveInNestedLoop = false;
    QTimer::singleShot(0, [&] {
      // An attempt: hides, runs a box's loop, and shows one dialog again for a retry.
      kept->hide();
      gone->hide();
      QEventLoop box;
      QTimer::singleShot(50, &box, &QEventLoop::quit);
      box.exec();
      aliveInNestedLoop = kept != nullptr && gone != nullptr;
      kept->show();
    });
    QTRY_VERIFY(gone == nullptr);
    QVERIFY(aliveInNestedLoop);
    QTest::qWait(50);
    QVERIFY(kept != nullptr);
    kept->close();
    QTRY_VERIFY(kept == nullptr);
  }

  // ---- the launch ----

  void withoutAConnectionOnlyTheWarning() {
    auto w = start({});
    UIContext::getInstance()->setLinkType(0);
    const size_t before = peer.service.receivedOn(Link::Request).size();
    BoxRecorder boxes;
    w->MainUI_LoginKey_Show();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, key("/UI_MAIN/UI_MAIN_NO_AVAILABLE_CONNECTION"));
    QCOMPARE(boxes.boxes[0].tag, QStringLiteral("MainUI"));
    QVERIFY(requestCodesAfter(peer.service, before).empty());
    QVERIFY(!MainUITestAccess::ui(*w)->pb_connect->isHidden());
    w->stopEventThreads();
  }

  void sitePrefRequestFromProfileAndSession() {
    trelvio::peers::StoredSession s = mainUiSession("office.ini", 1);
    s.lastLoginAddr = "gw1.example.com:101";
    auto w = start({s});
    QVERIFY(peer.service.seedProfile("office.ini", 1, sslProfile("own.example.com", 2)));
    peer.service.script(kPref, 4, Reply::answer(0x10001));
    BoxRecorder boxes;
    w->MainUI_LoginKey_Show();
    const auto sent = requestsOf(peer.service, kPref, 4);
    QCOMPARE(sent.size(), size_t{1});
    const Received& r = sent[0];
    QCOMPARE(r.bytes.size(), size_t{24 + 2508});
    QCOMPARE(bodyLe32(r, 0), 1u);  // English
    QCOMPARE(bodyText(r, 4, 256), std::string("gw1.example.com:101"));
    QCOMPARE(bodyLe32(r, 260), 1u);
    QCOMPARE(bodyLe32(r, 2504), 3u);
    for (uint32_t i = 0; i < 2; ++i) {
      const size_t at = 264 + 140 * i;
      QCOMPARE(bodyText(r, at, 128), "gw" + std::to_string(i) + ".example.com");
      QCOMPARE(bodyLe32(r, at + 128), 100 + i);
      QCOMPARE(bodyLe32(r, at + 132), 7 + i);
      QCOMPARE(bodyLe32(r, at + 136), 1u);
    }
    QCOMPARE(bodyText(r, 264 + 280, 128), std::string("own.example.com"));
    QCOMPARE(bodyLe32(r, 264 + 280 + 128), 443u);
    QCOMPARE(bodyLe32(r, 264 + 280 + 132), 12u);
    QCOMPARE(bodyLe32(r, 264 + 280 + 136), 0u);
    QCOMPARE(bodyLe32(r, 264 + 420), 0u);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, key("/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_FAIL"));
    QVERIFY(w->findChildren<LoginKeyUI*>().isEmpty());
    QVERIFY(!MainUITestAccess::d(*w)->loginDialogOpen);
    w->stopEventThreads();
  }

  void sitePrefOutcomes_data() {
    QTest::addColumn<int>("answer");  // -1: silence
    QTest::addColumn<QString>("box");
    QTest::newRow("no answer") << -1 << key("/GLOBAL/OVERTIMEERROR");
    QTest::newRow("proxy auth failed") << 0x1000b << key("/RETURN_PREF_MSGCODE/PREF_MSGCODE_PROXY_AUTH_FAILED");
    QTest::newRow("proxy needs auth") << 0x1000c << key("/RETURN_PREF_MSGCODE/PREF_MSGCODE_PROXY_NEED_AUTH_ERROR");
    QTest::newRow("proxy unreachable") << 0x1000d << key("/RETURN_PREF_MSGCODE/PREF_MSGCODE_PROXY_CONNECT_ERROR");
    QTest::newRow("success: the dialog") << 0x10000 << "";
  }
  void sitePrefOutcomes() {
    QFETCH(int, answer);
    QFETCH(QString, box);
    auto w = start({mainUiSession("office.ini", 1)});
    QVERIFY(peer.service.seedProfile("office.ini", 1, sslProfile("own.example.com", 0)));
    UIGATEWAY_ENTRY_S previous{};
    std::strcpy(previous.Address, "previous");
    previous.Port = 1;
    UIContext::getInstance()->setSitePrefReturn(previous);
    const bool success = answer == 0x10000;
    peer.service.script(kPref, 4,
                        answer < 0 ? Reply::silence()
                                   : Reply::answer(uint32_t(answer), success ? sitePrefAnswer(1, "best.example.com", 8443)
                                                                             : Bytes{}));
    BoxRecorder boxes;
    int shown = 0;
    ModalDriver dialog("LoginKeyUI", QStringLiteral("basewidget"), [&](QWidget* d) {
      ++shown;
      QVERIFY(MainUITestAccess::d(*w)->loginDialogOpen);
      QVERIFY(!MainUITestAccess::d(*w)->actConnect->isEnabled());
      static_cast<QDialog*>(d)->reject();
    }, success ? 5000 : 200);
    w->MainUI_LoginKey_Show();
    QCOMPARE(shown, success ? 1 : 0);
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) QCOMPARE(boxes.boxes[0].text, box);
    const UIGATEWAY_ENTRY_S* selected = UIContext::getInstance()->getFirstConnectConf();
    QCOMPARE(QByteArray(selected->Address), QByteArray(success ? "best.example.com" : ""));
    QCOMPARE(selected->Port, success ? 8443u : 0u);
    if (success) QCOMPARE(UIContext::getInstance()->getAuthKind(), 1);
    QVERIFY(!MainUITestAccess::d(*w)->loginDialogOpen);
    QTRY_VERIFY(w->findChildren<LoginKeyUI*>().isEmpty());
    QVERIFY(MainUITestAccess::d(*w)->actConnect->isEnabled());
    w->stopEventThreads();
  }

  void automaticLoginRunsHiddenAndLetsTheDialogGo() {
    auto w = start({mainUiSession("office.ini", 1, 1, 1, "pw")});
    QVERIFY(peer.service.seedProfile("office.ini", 1, sslProfile("own.example.com", 0)));
    peer.service.script(kPref, 4, Reply::answer(0x10000, sitePrefAnswer(0, "best", 1)));
    // The link select is refused: the login gives up with both windows hidden.
    peer.service.script(kPref, 18, Reply::answer(0x10005));
    BoxRecorder boxes;
    int shown = 0;
    ModalDriver dialog("LoginKeyUI", QStringLiteral("basewidget"), [&](QWidget*) { ++shown; }, 300);
    w->MainUI_LoginKey_Show();
    QTest::qWait(300);
    QCOMPARE(shown, 0);
    // The login ended with the dialog hidden and without its deletion signal.
    QVERIFY(!MainUITestAccess::d(*w)->loginDialogOpen);
    QTRY_VERIFY(w->findChildren<LoginKeyUI*>().isEmpty());
    QVERIFY(MainUITestAccess::d(*w)->actConnect->isEnabled());
    w->stopEventThreads();
  }

  void ipsecLaunch_data() {
    QTest::addColumn<uint32_t>("remPwd");
    QTest::addColumn<uint32_t>("autoLogin");
    QTest::addColumn<int>("shown");
    QTest::newRow("run") << 0u << 0u << 1;
    QTest::newRow("auto-login flag alone: run") << 0u << 1u << 1;
    QTest::newRow("automatic login: hidden") << 1u << 1u << 0;
  }
  void ipsecLaunch() {
    QFETCH(uint32_t, remPwd);
    QFETCH(uint32_t, autoLogin);
    QFETCH(int, shown);
    auto w = start({mainUiSession("branch.ini", 2, remPwd, autoLogin, remPwd != 0 ? "pw" : "")});
    QVERIFY(peer.service.seedProfile("branch.ini", 2, ipsecProfile()));
    // The automatic login gets the service's success status at once.
    StatusFeed feed(peer.service, trelvio::peers::kModuleIpsec, 5, {StatusStep::status(0x80000 + 47)},
                    trelvio::peers::kModuleIpsec);
    feed.start();
    w->MainUI_ConnectName_Show(QStringLiteral("branch"), LINK_TYPE_IPSEC);
    const size_t before = peer.service.receivedOn(Link::Request).size();
    int seen = 0;
    ModalDriver dialog("LoginKeyIPSECUI", QStringLiteral("basewidget"), [&](QWidget* d) {
      ++seen;
      QVERIFY(MainUITestAccess::d(*w)->loginDialogOpen);
      QVERIFY(!MainUITestAccess::d(*w)->actConnect->isEnabled());
      static_cast<QDialog*>(d)->reject();
    }, shown != 0 ? 5000 : 200);
    w->MainUI_LoginKey_Show();
    if (shown == 0) QTest::qWait(200);
    QCOMPARE(seen, shown);
    // No site preference or any other request precedes the dialog.
    for (const auto& [module, code] : requestCodesAfter(peer.service, before)) QVERIFY(module != kPref);
    QCOMPARE(UIContext::getInstance()->getIpsecAutoLoginFlag(), autoLogin != 0);
    QVERIFY(!MainUITestAccess::d(*w)->loginDialogOpen);
    QTRY_VERIFY(w->findChildren<LoginKeyIPSECUI*>().isEmpty());
    w->stopEventThreads();
  }

  void ipsecWithoutSessionWarnsAndLetsGo() {
    auto w = start({mainUiSession("branch.ini", 2)});
    QVERIFY(peer.service.seedProfile("gone.ini", 2, ipsecProfile()));
    w->MainUI_ConnectName_Show(QStringLiteral("gone"), LINK_TYPE_IPSEC);
    BoxRecorder boxes;
    const size_t before = peer.service.receivedOn(Link::Request).size();
    w->MainUI_LoginKey_Show();
    // One warning: no dialog is made, so its set-up neither reads the profile nor warns again.
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(requestCodesAfter(peer.service, before).empty());
    QCOMPARE(boxes.boxes[0].text, key("/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SESSION_FAIL"));
    QVERIFY(!MainUITestAccess::d(*w)->loginDialogOpen);
    QTRY_VERIFY(w->findChildren<LoginKeyIPSECUI*>().isEmpty());
    // A later launch is possible again.
    w->MainUI_LoginKey_Show();
    QCOMPARE(boxes.boxes.size(), 2);
    w->stopEventThreads();
  }

  void secondIpsecLaunchWhileADialogIsOpenDoesNothing() {
    auto w = start({mainUiSession("branch.ini", 2)});
    w->MainUI_ConnectName_Show(QStringLiteral("branch"), LINK_TYPE_IPSEC);
    MainUITestAccess::d(*w)->loginDialogOpen = true;
    BoxRecorder boxes;
    w->MainUI_LoginKey_Show();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(w->findChildren<LoginKeyIPSECUI*>().isEmpty());
    w->stopEventThreads();
  }

  // ---- the results ----

  void loginResults_data() {
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<int>("authKind");
    QTest::addColumn<bool>("changePwd");
    QTest::addColumn<int>("trays");
    QTest::newRow("SSL, user and password") << true << 1 << 0 << true << 1;
    QTest::newRow("SSL, certificate only") << true << 1 << 1 << false << 1;
    QTest::newRow("IPsec") << true << 2 << 0 << false << 0;
    QTest::newRow("failed") << false << 1 << 0 << false << 0;
  }
  void loginResults() {
    QFETCH(bool, success);
    QFETCH(int, linkType);
    QFETCH(int, authKind);
    QFETCH(bool, changePwd);
    QFETCH(int, trays);
    auto w = start({mainUiSession("office.ini", 1)});
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    UIContext* context = UIContext::getInstance();
    context->setLinkType(linkType);
    context->setAuthKind(authKind);
    MainUITestAccess::d(*w)->actChangePwd->setEnabled(!changePwd);
    TrayRecorder recorder;
    w->MainUI_GlobalLogin_GetLoginReturn_Update(success);
    QCOMPARE(context->getLoginState(), success);
    QCOMPARE(context->getOffline(), !success);
    QCOMPARE(MainUITestAccess::d(*w)->actChangePwd->isEnabled(), changePwd);
    QCOMPARE(recorder.messages.size(), trays);
    if (trays == 1) {
      QCOMPARE(recorder.messages[0].text, key("/UI_MAIN/UI_MAIN_CONNECT_SUCCESS"));
      QCOMPARE(recorder.messages[0].durationMs, 10000);
    }
    Ui_MainUI* ui = MainUITestAccess::ui(*w);
    QCOMPARE(ui->pb_connect->isHidden(), success);
    QCOMPARE(ui->pb_disConnect->isHidden(), !success);
    QCOMPARE(ui->cb_linkname->isEnabled(), !success);
    QCOMPARE(Util_IsMainWindowHidden(w.get()), success);
    if (success) QCOMPARE(context->getConnectName(), QStringLiteral("office"));
    QCOMPARE(MainUITestAccess::d(*w)->actDisconnect->isEnabled(), success);
    w->stopEventThreads();
  }

  void smallSlots() {
    auto w = start({mainUiSession("office.ini", 1)});
    peer.service.script(kAuth, 8, Reply::answer(0xa0000));
    w->MainUI_SetAutoFlagSlot(true);
    QVERIFY(MainUITestAccess::d(*w)->actCancelAutoLogin->isEnabled());
    w->MainUI_SetAutoFlagSlot(false);
    QVERIFY(!MainUITestAccess::d(*w)->actCancelAutoLogin->isEnabled());
    UIContext* context = UIContext::getInstance();
    context->setLinkType(1);
    for (int round = 0; round < 2; ++round) {
      context->setLoginState(true);
      const size_t before = requestsOf(peer.service, kAuth, 8).size();
      if (round == 0) {
        w->MainUI_FirstLogin_ModifyPSWD();
      } else {
        w->MainUI_ShowSlot(false);
      }
      QCOMPARE(requestsOf(peer.service, kAuth, 8).size(), before + 1);
      QVERIFY(!context->getLoginState());
      QVERIFY(w->isVisible());
    }
    QVERIFY(clientLogHas("[Main ui received the ipsec connect failed singal]"));
    w->stopEventThreads();
  }
};

TRELVIO_GUI_TEST_MAIN(MainUILoginTest)
#include "test_main_ui_login.moc"
