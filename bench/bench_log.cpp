// Lines per second through DDM_LogWrite (open, append, close per line, rolling as the
// module does) beside the peer: glibc fprintf of the same line to one FILE kept open
// under a std::mutex and flushed per line. 1 and 4 threads; the ratio is printed last.
// Before the one-thread runs time anything, each side's first line is checked to be the
// same line, the time apart.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>

#include "bench_checks.h"
#include "ddm_log.h"

namespace {

std::string g_folder;
std::FILE* g_peerFile = nullptr;
std::mutex g_peerLock;

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  g_folder = std::filesystem::temp_directory_path().string() + "/trelvio-bench-log-" + std::to_string(getpid());
  std::filesystem::create_directories(g_folder);
  // Start-up failure texts land in the current folder while the log folder is empty.
  std::filesystem::current_path(g_folder);
  DDM_LogInit();
  DDM_SetLogDir(g_folder.c_str());
  DDM_SetUser("bench");
  g_peerFile = std::fopen((g_folder + "/peer.log").c_str(), "ab");
}

// The file's last line, its time replaced by "<time>".
std::string lastLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})");
  return std::regex_replace(last, time, "<time>");
}

// The module's file: the most recently written one of the folder but the peer's.
std::filesystem::path newestLogFile() {
  std::filesystem::path newest;
  std::filesystem::file_time_type newestTime{};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == "peer.log") continue;
    if (newest.empty() || entry.last_write_time() > newestTime) {
      newest = entry.path();
      newestTime = entry.last_write_time();
    }
  }
  return newest;
}

// The line both sides write for line 0, as the file holds it (getline leaves the \r).
const char kWantedLine[] = "[ UI     INFO   <time> ][bench] [bench][line 0 of the log benchmark]\r";

void BM_DdmLogWrite(benchmark::State& state) {
  setUp();
  if (state.threads() == 1) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[bench][line %d of the log benchmark]", 0);
    if (!trelvio::bench::expectSame(state, "DDM_LogWrite", lastLine(newestLogFile()), kWantedLine)) return;
  }
  int i = 0;
  for (auto _ : state) DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[bench][line %d of the log benchmark]", ++i);
  state.SetItemsProcessed(state.iterations());
}

// The same head, time, user and text, formatted and written by the C library.
void writePeerLine(int number) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  char time[64];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d.%06ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
  std::lock_guard<std::mutex> guard(g_peerLock);
  std::fprintf(g_peerFile, "[ %-6s %-6s %s ][%s] [bench][line %d of the log benchmark]\r\n", "UI", "INFO", time,
               "bench", number);
  std::fflush(g_peerFile);
}

void BM_FprintfPeer(benchmark::State& state) {
  setUp();
  if (state.threads() == 1) {
    writePeerLine(0);
    if (!trelvio::bench::expectSame(state, "fprintf", lastLine(g_folder + "/peer.log"), kWantedLine)) return;
  }
  int i = 0;
  for (auto _ : state) writePeerLine(++i);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DdmLogWrite)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_FprintfPeer)->Threads(1)->Threads(4)->UseRealTime();

// Remembers each run's lines per second to print the ratio of the two.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("items_per_second");
      if (found != run.counters.end()) rates_[run.benchmark_name()] = found->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (const char* threads : {"threads:1", "threads:4"}) {
      const double ours = rate("BM_DdmLogWrite/real_time/", threads);
      const double peer = rate("BM_FprintfPeer/real_time/", threads);
      if (ours > 0 && peer > 0) {
        std::printf("DDM_LogWrite / fprintf peer, %s: %.3f (%.0f vs %.0f lines/s)\n", threads, ours / peer, ours, peer);
      }
    }
  }

 private:
  double rate(const std::string& prefix, const char* threads) const {
    const auto found = rates_.find(prefix + threads);
    return found != rates_.end() ? found->second : 0;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  if (g_peerFile != nullptr) std::fclose(g_peerFile);
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(g_folder, error);
  return 0;
}
