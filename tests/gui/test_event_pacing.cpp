// ctest-labels: realtime
// The two event threads at their real pace: notifications and plugin requests queued at
// once reach the main window about one second apart.
#include <QtTest>

#include <QElapsedTimer>

#include "box_recorder.h"
#include "event_thread_testing.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "main_ui.h"
#include "main_ui_fixture.h"
#include "service_helpers.h"
#include "service_start.h"
#include "system_profile.h"
#include "test_timing.h"
#include "ui_context.h"

using namespace trelvio::guitest;
using trelvio::peers::Reply;

class EventPacingTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;

  std::unique_ptr<MainUI> start(int startMode) {
    [&] {
      QVERIFY(peer.service.seedConfig(mainUiConfig({mainUiSession("office.ini", 1)}, "")));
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
    eventThreadTestingRestorePause();
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    LanguageSetting::getInstance()->init(1033, app);
    UIContext::getInstance()->setAppPath(app);
    UIContext::getInstance()->setSystemType(1);
    mainUiTestingSetExit([](int) {});
  }

  void twoNotificationsAboutASecondApart() {
    auto w = start(0);
    peer.service.script(trelvio::peers::kModuleAuth, 8, Reply::answer(0xa0000));
    QElapsedTimer clock;
    QVector<qint64> at;
    uiBoxTestingSetAnswerer([&](const BoxRecord&) {
      at.append(clock.elapsed());
      return BoxAnswer::close();
    });
    clock.start();
    QVERIFY(peer.service.notify(0xb0003));
    QVERIFY(peer.service.notify(0xb0004));
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 2, 5000 * trelvio::test::kSlowdown);
    QVERIFY2(at[1] - at[0] >= 900, qPrintable(QString::number(at[1] - at[0])));
    QVERIFY2(at[1] - at[0] <= 1600 * trelvio::test::kSlowdown, qPrintable(QString::number(at[1] - at[0])));
    uiBoxTestingSetAnswerer(nullptr);
    w->stopEventThreads();
  }

  void twoPluginRequestsAboutASecondApart() {
    auto w = start(1);
    peer.service.script(trelvio::peers::kModuleEps, 12, Reply::answer(0x50000));
    trelvio::peers::StubPlugin* plugin = connectedStubPlugin();
    QVERIFY(plugin != nullptr);
    trelvio::peers::Packet packet;
    QCOMPARE(receiveSpinning(*plugin, packet, 3000 * trelvio::test::kSlowdown), trelvio::peers::ReadResult::Ok);
    QVERIFY(plugin->sendEvent(5));
    QVERIFY(plugin->sendEvent(5));
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> at;
    while (at.size() < 2 && clock.elapsed() < 5000 * trelvio::test::kSlowdown) {
      if (receiveSpinning(*plugin, packet, 100) == trelvio::peers::ReadResult::Ok &&
          trelvio::peers::decodeTip(packet).has_value()) {
        at.append(clock.elapsed());
      }
    }
    QCOMPARE(at.size(), 2);
    QVERIFY2(at[1] - at[0] >= 900, qPrintable(QString::number(at[1] - at[0])));
    w->stopEventThreads();
  }
};

TRELVIO_GUI_TEST_MAIN(EventPacingTest)
#include "test_event_pacing.moc"
