// Util_WriteLog beside the peer: the service client's Process_WriteLog with the same line
// already in UTF-8, 1 and 3 threads (goal: at most 1.2 x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QString>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench_ratio.h"
#include "ddm_log.h"
#include "ui_support_wrappers.h"
#include "util_log.h"

namespace {

std::string g_folder;
const QString kLine = QString::fromUtf8("[bench][a line of the GUI log benchmark, 网关 100%]");
const QByteArray kLineUtf8 = kLine.toUtf8();

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  g_folder = std::filesystem::temp_directory_path().string() + "/trelvio-bench-gui-log-" + std::to_string(getpid());
  std::filesystem::create_directories(g_folder);
  std::filesystem::current_path(g_folder);
  DDM_LogInit();
  DDM_SetLogDir(g_folder.c_str());
  DDM_SetUser("bench");
}

void ours(benchmark::State& state) {
  for (auto _ : state) Util_WriteLog(0, 1, kLine);
  state.SetItemsProcessed(state.iterations());
}

void peer(benchmark::State& state) {
  for (auto _ : state) Process_WriteLog(0, 1, kLineUtf8.constData());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  setUp();
  benchmark::RegisterBenchmark("vos/writeLog", ours)->Threads(1)->Threads(3)->UseRealTime();
  benchmark::RegisterBenchmark("peer/writeLog", peer)->Threads(1)->Threads(3)->UseRealTime();
  const int rc = trelvio::bench::runWithRatios(argc, argv, 1.2);
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(g_folder, error);
  return rc;
}
