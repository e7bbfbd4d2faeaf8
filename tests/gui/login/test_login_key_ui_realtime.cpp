// ctest-labels: realtime
// The SSL login's answer wait at its real length: a login the service never answers ends
// after 40 seconds with the time-out box, and both windows come back.
#include <QtTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "host_system_testing.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "login_key_fixture.h"
#include "login_key_ui.h"
#include "login_sequence_support.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_handshake.h"

using namespace trelvio::guitest;
using trelvio::peers::Reply;

class LoginRealtimeTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;

 private slots:
  void cleanupTestCase() { Process_CloseAllSockets(); }

  void anUnansweredLoginWaitsFortySeconds() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    QVERIFY(LanguageSetting::getInstance()->init(1033, app));
    UIContext::getInstance()->setConnectName(QStringLiteral("office"));
    UIContext::getInstance()->setStartMode(0);
    UIContext::getInstance()->setSystemType(1);
    UIContext::getInstance()->setAuthKind(0);
    hostSystemTestingSetTrayAvailable(true);
    trelvio::peers::StoredConfig config;
    config.clientLogLevel = 0;
    config.sessions = {session(1, 0, "Pw-0ld!x")};
    QVERIFY(peer.service.seedConfig(config));
    QVERIFY(peer.service.seedProfile("office.ini", 1, profileWire(ProfileSeed{"10.1.1.2", 443, 30, 0, 0, -1, {}, 0})));
    peer.service.script(kPref, 18, linkSelected("10.8.8.8", 8443));
    peer.service.script(kAuth, 5, Reply::silence());
    // The documented answer wait.
    QVERIFY(peer.start(Reply::corePort(), 40000));
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[Process send thread][ui send thread start!]"); }, 5000));
    QVERIFY(SystemProfile::getInstance()->init());

    FakeParent parent;
    BoxRecorder boxes;
    LoginKeyUI dialog(&parent);
    dialog.initialize();
    parent.show();
    dialog.show();
    QElapsedTimer waited;
    waited.start();
    dialog.findChild<QPushButton*>(QStringLiteral("pb_login_SSL"))->click();
    QVERIFY2(waited.elapsed() >= 39500, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("/GLOBAL/OVERTIMEERROR"));
    QVERIFY(!parent.isHidden());
    QVERIFY(!dialog.isHidden());
  }
};

TRELVIO_GUI_TEST_MAIN(LoginRealtimeTest)
#include "test_login_key_ui_realtime.moc"
#include "moc_login_key_fixture.cpp"
