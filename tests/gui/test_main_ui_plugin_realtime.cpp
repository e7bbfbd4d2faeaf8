// ctest-labels: realtime
// The plugin's requests against a service that never answers, with the service client's own
// waits: a request's tip comes after the 40-second answer wait, the logout after a refused
// tunnel start gives up after its 90 seconds. Each case is a test of its own, so they can run
// side by side.
#include <QtTest>

#include <chrono>

#include "client_log_reader.h"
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
#include "ui_transport_testing.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;
using trelvio::peers::Packet;
using trelvio::peers::ReadResult;
using trelvio::peers::Reply;
using trelvio::test::stretched;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kCnem = trelvio::peers::kModuleCnem;
constexpr uint32_t kEps = trelvio::peers::kModuleEps;
constexpr auto kEarlyMargin = 1s;  // the wait may end this much before its length, not more
constexpr auto kLateMargin = 5s;

QString key(const char* k) { return keyNamingText(QLatin1String(k)); }

struct Tip {
  uint32_t head = 0xFFFFFFFFu;
  uint32_t code = 0xFFFFFFFFu;
  QString text;
  Clock::duration after{};
};

}  // namespace

class MainUIPluginRealtimeTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  trelvio::peers::StubPlugin* plugin = nullptr;

  std::unique_ptr<MainUI> start() {
    [&] {
      QVERIFY(peer.service.seedConfig(mainUiConfig({}, "")));
      QVERIFY(peer.start());
      QVERIFY(Util_CheckPromoteService());
      QVERIFY(SystemProfile::getInstance()->init());
    }();
    UIContext* context = UIContext::getInstance();
    context->setStartMode(1);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    context->setLinkType(1);
    plugin = connectedPluginPastInfo();
    uiTransportTestingSetTimeouts(0, 0, 0);  // the documented waits
    return w;
  }

  // The next tip, and how long after `since` it came.
  Tip nextTip(Clock::time_point since, std::chrono::milliseconds wait) {
    Tip tip;
    Packet packet;
    if (receiveSpinning(*plugin, packet, static_cast<int>(wait.count())) != ReadResult::Ok) return tip;
    tip.after = Clock::now() - since;
    const auto decoded = trelvio::peers::decodeTip(packet);
    if (!decoded) return tip;
    tip.head = packet.head.code;
    tip.code = decoded->tipCode;
    tip.text = QString::fromStdString(decoded->text);
    return tip;
  }

 private slots:
  void init() {
    prepareMainUiTest();
  }

  void anUnansweredRequestTipsAfterTheFullAnswerWait() {
    auto w = start();
    peer.service.script(kEps, 12, Reply::silence());
    const auto sent = Clock::now();
    QVERIFY(plugin->sendEvent(5));
    const Tip tip = nextTip(sent, stretched(40s + kLateMargin));
    QCOMPARE(tip.head, 5u);
    QCOMPARE(tip.code, 1u);
    QCOMPARE(tip.text, key("/GLOBAL/OVERTIMEERROR"));
    QVERIFY2(tip.after >= 40s - kEarlyMargin, qPrintable(QString::number(tip.after / 1ms)));
    QVERIFY2(tip.after <= stretched(40s + kLateMargin), qPrintable(QString::number(tip.after / 1ms)));
    w->stopEventThreads();
  }

  void anUnansweredLogoutAfterARefusedStartGivesUpAfterItsLongerWait() {
    auto w = start();
    peer.service.script(kCnem, 10, Reply::answer(0x70001));
    peer.service.script(kAuth, 8, Reply::silence());
    const auto sent = Clock::now();
    QVERIFY(plugin->sendEvent(3));
    // Both tips leave the window's thread in one go, the logout's after its wait.
    const Tip refused = nextTip(sent, stretched(90s + kLateMargin));
    QCOMPARE(refused.head, 3u);
    QCOMPARE(refused.code, 1u);
    QCOMPARE(refused.text, key("/RETURN_CNEM_MSGCODE/CNEM_MSGCODE_START_FAIL"));
    const Tip overtime = nextTip(sent, 1s);
    QCOMPARE(overtime.head, 3u);
    QCOMPARE(overtime.text, key("/GLOBAL/OVERTIMEERROR"));
    QVERIFY2(overtime.after >= 90s - kEarlyMargin, qPrintable(QString::number(overtime.after / 1ms)));
    QVERIFY2(overtime.after <= stretched(90s + kLateMargin), qPrintable(QString::number(overtime.after / 1ms)));
    QCOMPARE(requestsOf(peer.service, kAuth, 8).size(), size_t{1});
    w->stopEventThreads();
  }
};

TRELVIO_GUI_TEST_MAIN(MainUIPluginRealtimeTest)
#include "test_main_ui_plugin_realtime.moc"
