// The main window from the configuration read to the window exposed, the stand-in service
// answering at once, beside the peer: a bare 400 x 270 QDialog shown until exposed
// (goal: at most 1.5 x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_gui_home.h"
#include "bench_ratio.h"
#include "main_ui.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "stub_service.h"
#include "system_profile.h"
#include "ui_handshake_testing.h"
#include "ui_startup.h"

namespace {

trelvio::peers::StubService g_service;

bool connectToStandIn() {
  trelvio::peers::StoredConfig config;
  config.clientName = "Trelvio";
  config.languageId = 1033;
  config.lastAccessSession = "office.ini";
  trelvio::peers::StoredSession office;
  office.connectionType = 1;
  office.profileName = "office.ini";
  trelvio::peers::StoredSession branch;
  branch.connectionType = 2;
  branch.profileName = "branch.ini";
  config.sessions = {office, branch};
  trelvio::peers::StubService::Config ports;
  ports.controlPort = 0;
  if (!g_service.seedConfig(config) || !g_service.start(ports)) return false;
  uiHandshakeTestingSetControlPort(g_service.controlPort());
  return Process_StartUp("TrelvioUI") == 0 && Util_CheckPromoteService();
}

void ours(benchmark::State& state) {
  for (auto _ : state) {
    SystemProfile::getInstance()->init();
    auto window = std::make_unique<MainUI>();
    window->initialize();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) state.SkipWithError("the main window was not exposed");
  }
}

void peer(benchmark::State& state) {
  for (auto _ : state) {
    auto dialog = std::make_unique<QDialog>();
    dialog->resize(400, 270);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) state.SkipWithError("the dialog was not exposed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = trelvio::bench::enterGuiBenchHome("main-window");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  int rc = 1;
  if (connectToStandIn()) {
    benchmark::RegisterBenchmark("vos/mainWindowShown", ours)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("peer/mainWindowShown", peer)->Unit(benchmark::kMillisecond)->UseRealTime();
    rc = trelvio::bench::runWithRatios(argc, argv, 1.5);
  }
  trelvio::bench::leaveGuiBenchHome(root);
  std::fflush(stdout);
  // The service client's tasks still run: leave without tearing them down.
  std::_Exit(rc);
}
