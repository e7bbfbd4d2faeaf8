// The two event threads with the pause after each event at 0, beside their peers: a
// notification from the stand-in service until the main window's slot is entered, against
// the same notification read from "FAST" directly; a plugin request from the stand-in plugin
// until its tip arrives there, against the same request and tip sent directly through the
// service client (goal: at most 1.2 x each).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench_gui_home.h"
#include "bench_ratio.h"
#include "event_thread_testing.h"
#include "main_ui.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "stub_plugin.h"
#include "stub_service.h"
#include "system_profile.h"
#include "ui_conn_table.h"
#include "ui_context.h"
#include "ui_gateway.h"
#include "ui_handshake_testing.h"
#include "ui_plugin.h"
#include "ui_plugin_testing.h"
#include "ui_receive_task.h"
#include "ui_startup.h"
#include "urgent_thread.h"

namespace {

using namespace std::chrono_literals;

trelvio::peers::StubService g_service;
trelvio::peers::StubPlugin g_plugin;
constexpr uint32_t kIgnoredUrgentCode = 0xb0000;
constexpr uint32_t kHostCheckEvent = 5;

uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

bool connectToStandIns() {
  trelvio::peers::StoredConfig config;
  config.clientName = "Trelvio";
  config.languageId = 1033;
  trelvio::peers::StubService::Config ports;
  ports.controlPort = 0;
  if (!g_service.seedConfig(config) || !g_service.start(ports)) return false;
  g_service.script(trelvio::peers::kModuleEps, 12, trelvio::peers::Reply::answer(0x50000));
  uiHandshakeTestingSetControlPort(g_service.controlPort());
  uiPluginTestingSetFirstPort(freePort());
  if (Process_StartUp("TrelvioUI") != 0 || !Util_CheckPromoteService() || !SystemProfile::getInstance()->init()) {
    return false;
  }
  if (!Util_StartPluginThread()) return false;
  if (!QTest::qWaitFor([] { return Support_PluginTable().listenPort.load() != 0; }, 3000)) return false;
  return g_plugin.connect(static_cast<uint16_t>(Support_PluginTable().listenPort.load()), 3000ms) &&
         g_plugin.sendEvent(0) && QTest::qWaitFor([] { return Support_PluginConnectionCount() == 1; }, 3000);
}

// Handles the GUI's events until `done` holds (3 s at most), without the 10 ms naps of
// QTest::qWaitFor, which would be most of what is measured.
template <typename Done>
bool spinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    if (done()) return true;
  }
  return false;
}

void urgentOurs(benchmark::State& state) {
  UrgentThread thread;
  std::atomic<bool> entered{false};
  QObject receiver;
  QObject::connect(&thread, &UrgentThread::signal_UrgentLogout, &receiver, [&entered] { entered = true; });
  thread.start();
  for (auto _ : state) {
    entered = false;
    if (!g_service.notify(kIgnoredUrgentCode)) state.SkipWithError("the notification was not sent");
    if (!spinUntil([&entered] { return entered.load(); })) state.SkipWithError("no slot entry");
  }
  thread.stop();
}

void urgentPeer(benchmark::State& state) {
  for (auto _ : state) {
    if (!g_service.notify(kIgnoredUrgentCode)) state.SkipWithError("the notification was not sent");
    uint32_t type = 0;
    uint32_t showType = 0;
    char text[256] = {0};
    // The stopped thread may have left its wake packet unread: once, it comes first.
    for (int read = 0; read < 2 && type != UIURGENT_TYPE_LOGOUT; ++read) {
      if (Process_UrgentEventProcess(&type, text, &showType) != 0) break;
    }
    if (type != UIURGENT_TYPE_LOGOUT) state.SkipWithError("the notification was not read");
  }
}

// Takes the plugin's packets on a thread of its own and notes when each tip arrived. The
// window's thread goes on after it sent a tip (its log lines), so a poll from there would
// count that too: the measure ends at the tip's arrival.
class TipWatch {
 public:
  TipWatch() : thread_([this] { run(); }) {}
  ~TipWatch() {
    stop_ = true;
    thread_.join();
  }
  uint64_t tips() const { return tips_.load(); }
  std::chrono::steady_clock::time_point lastArrival() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(arrival_.load()));
  }

 private:
  void run() {
    while (!stop_) {
      trelvio::peers::Packet packet;
      if (g_plugin.receive(packet, 20ms) != trelvio::peers::ReadResult::Ok) continue;
      const auto now = std::chrono::steady_clock::now();
      if (!trelvio::peers::decodeTip(packet).has_value()) continue;
      arrival_ = now.time_since_epoch().count();
      ++tips_;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> tips_{0};
  std::atomic<std::chrono::steady_clock::rep> arrival_{0};
  std::thread thread_;
};

// Time from `started` to the next tip's arrival, the GUI's events handled meanwhile without
// any sleep between the polls; negative when none came.
double secondsToNextTip(const TipWatch& watch, uint64_t before, std::chrono::steady_clock::time_point started) {
  if (!spinUntil([&] { return watch.tips() > before; })) return -1;
  return std::chrono::duration<double>(watch.lastArrival() - started).count();
}

void pluginOurs(benchmark::State& state) {
  static std::unique_ptr<MainUI> window = [] {
    UIContext::getInstance()->setStartMode(1);
    auto w = std::make_unique<MainUI>();
    w->initialize();
    return w;
  }();
  TipWatch watch;
  for (auto _ : state) {
    const uint64_t before = watch.tips();
    const auto started = std::chrono::steady_clock::now();
    if (!g_plugin.sendEvent(kHostCheckEvent)) state.SkipWithError("the request was not sent");
    const double seconds = secondsToNextTip(watch, before, started);
    if (seconds < 0) state.SkipWithError("no tip");
    state.SetIterationTime(seconds < 0 ? 0 : seconds);
  }
}

void pluginPeer(benchmark::State& state) {
  TipWatch watch;
  for (auto _ : state) {
    const uint64_t before = watch.tips();
    const auto started = std::chrono::steady_clock::now();
    char key[256] = {0};
    uint32_t done = 0;
    if (Process_SslHostCheck(key, &done) != 0) state.SkipWithError("no host check answer");
    UIPLUGIN_TIP_S tip;
    std::memset(&tip, 0, sizeof tip);
    std::strcpy(tip.szTip, "host check success");
    Process_SendTipToPlugin(kHostCheckEvent, &tip);
    const double seconds = secondsToNextTip(watch, before, started);
    if (seconds < 0) state.SkipWithError("no tip");
    state.SetIterationTime(seconds < 0 ? 0 : seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = trelvio::bench::enterGuiBenchHome("event-threads");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  eventThreadTestingSetPauseMs(0);
  int rc = 1;
  if (connectToStandIns()) {
    // In this order: the window's own urgent thread must not yet read "FAST" for the peer.
    benchmark::RegisterBenchmark("vos/notificationToSlot", urgentOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("peer/notificationToSlot", urgentPeer)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("vos/pluginRequestToTip", pluginOurs)->Unit(benchmark::kMicrosecond)->UseManualTime();
    benchmark::RegisterBenchmark("peer/pluginRequestToTip", pluginPeer)->Unit(benchmark::kMicrosecond)->UseManualTime();
    rc = trelvio::bench::runWithRatios(argc, argv, 1.2);
  }
  trelvio::bench::leaveGuiBenchHome(root);
  std::fflush(stdout);
  // The service client's tasks still run: leave without tearing them down.
  std::_Exit(rc);
}
