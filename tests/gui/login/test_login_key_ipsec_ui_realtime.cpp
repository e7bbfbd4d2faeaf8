// ctest-labels: realtime
// The IPsec login against a service that falls silent after the request: each status read
// keeps the service client's own 40-second wait before the login gives up.
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>

#include <chrono>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_ipsec_ui.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"
#include "ui_transport_testing.h"

using namespace trelvio::guitest;
using trelvio::peers::Body;

class LoginKeyIPSECUIRealtimeTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;

 private slots:
  void cleanupTestCase() { Process_CloseAllSockets(); }

  void aSilentServiceIsGivenTheFullStatusWait() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    QVERIFY(LanguageSetting::getInstance()->init(1033, app));
    UIContext::getInstance()->setConnectName(QStringLiteral("office"));
    UIContext::getInstance()->setLinkType(2);
    hostSystemTestingSetTrayAvailable(true);
    trelvio::peers::StoredConfig config;
    trelvio::peers::StoredSession session;
    session.connectionType = 2;
    session.profileName = "office.ini";
    config.sessions = {session};
    QVERIFY(peer.service.seedConfig(config));
    Body profile(2732);
    profile.be32(0, 2).text(264, 128, "lns.example.com").be32(392, 0);
    QVERIFY(peer.service.seedProfile("office.ini", 2, profile.bytes()));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[Process send thread][ui send thread start!]"); }, 5000));
    QVERIFY(SystemProfile::getInstance()->init());
    uiTransportTestingSetTimeouts(0, 0, 0);  // the documented waits

    QWidget parent;
    LoginKeyIPSECUI dialog(&parent);
    QStringList heard;
    connect(&dialog, &LoginKeyIPSECUI::signal_setMainShow, [&heard] { heard << "setMainShow"; });
    BoxRecorder boxes;
    dialog.initialize();
    dialog.findChild<QLineEdit*>(QStringLiteral("le_username"))->setText(QStringLiteral("bob"));
    dialog.findChild<QLineEdit*>(QStringLiteral("le_password"))->setText(QStringLiteral("pw"));
    const auto started = std::chrono::steady_clock::now();
    dialog.LoginKeyIPSECUI_Login();
    const auto waited = std::chrono::steady_clock::now() - started;
    QVERIFY(waited >= std::chrono::milliseconds(39000));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, keyNamingText("/UI_LOGINKEYIPSEC/UI_LOGINKEYIPSEC_CONNECT_TIMEOUT"));
    QCOMPARE(heard, QStringList{"setMainShow"});
  }
};

TRELVIO_GUI_TEST_MAIN(LoginKeyIPSECUIRealtimeTest)
#include "test_login_key_ipsec_ui_realtime.moc"
