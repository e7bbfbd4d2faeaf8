// The first contact with the stand-in service, each outcome in a process of its own, and the
// plugin listener that the stand-in plugin reaches.
#include <QtTest>

#include <chrono>

#include "box_recorder.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_plugin.h"
#include "ui_conn_table.h"
#include "ui_handshake_testing.h"
#include "ui_plugin.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;
using trelvio::peers::Reply;

class ServiceStartTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"),
                 captionsFile(2052) +
                     "[UI_MAIN]\nUI_MAIN_PROMOTESSEVICE_CLOSED=service closed\n"
                     "[RETURN_PREF_MSGCODE]\nPREF_MSGCODE_FIRSTCONN_UI_EXIST=another client\n");
    LanguageSetting::getInstance()->init(2052, app);
  }

  void connectedIsTrueWithoutABox() {
    InProcessService stub;
    QVERIFY(stub.start());
    BoxRecorder boxes;
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(stub.service.waitLinks(trelvio::peers::Link::Notification, 1, 3s));
    QVERIFY(stub.service.waitLinks(trelvio::peers::Link::Request, 1, 3s));
  }

  // A refusal names its key: its text, with the caller tag "main".
  void aRefusalShowsItsKeysText() {
    InProcessService stub;
    QVERIFY(stub.start(Reply::answer(0x10007)));
    expectOneWarning(QStringLiteral("another client"), QStringLiteral("main"));
  }

  void anUnreachableServiceShowsServiceClosed() {
    uiHandshakeTestingSetControlPort(freeLoopbackPort());
    QVERIFY(startClientLayer());
    expectOneWarning(QStringLiteral("service closed"), QString());
  }

  void aSilentServiceShowsTheTimeOutCaption() {
    InProcessService stub;
    QVERIFY(stub.start(Reply::silence(), 300));
    expectOneWarning(QStringLiteral("OVERTIMEERROR-2052"), QString());
  }

  void thePluginListenerIsReached() {
    choosePluginPort();
    QVERIFY(startClientLayer());
    QVERIFY(Util_StartPluginThread());
    QVERIFY(QTest::qWaitFor([] { return Support_PluginTable().listenPort.load() != 0; }, 3000));
    trelvio::peers::StubPlugin plugin;
    QVERIFY(plugin.connect(static_cast<uint16_t>(Support_PluginTable().listenPort.load()), 3000ms));
    QVERIFY(QTest::qWaitFor([] { return Support_PluginTable().count.load() == 1; }, 3000));
  }

 private:
  void expectOneWarning(const QString& text, const QString& tag) {
    BoxRecorder boxes;
    QVERIFY(!Util_CheckPromoteService());
    QCOMPARE(boxes.boxes.size(), 1);
    const BoxRecord& box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.text, text);
    QCOMPARE(box.tag, tag);
    QCOMPARE(box.tipCode, 0xFFFFFFFFu);
  }
};

TRELVIO_GUI_TEST_MAIN(ServiceStartTest)
#include "test_service_start.moc"
