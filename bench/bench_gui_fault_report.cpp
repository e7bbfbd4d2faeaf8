// The fault report's archive and preview beside their peers. The archive of a realistic log
// folder (20 log files of 1 MiB, the four information files, a 20 MiB dump) beside Info-ZIP's
// `zip -r -1 -q` of the same folder and raw zlib deflate at level 1 over the same bytes (the
// floor), with read blocks of 16 KiB (the shipped size) and 64 KiB (goal: at most 1.3 x of
// zip). The preview of a 1 MiB log: the view filled once from the built text beside the
// lines inserted one by one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "bench_ratio.h"
#include "dir_files.h"
#include "fault_report_archive.h"
#include "fault_report_archive_testing.h"
#include "fault_report_files.h"

extern char** environ;

namespace {

std::string g_root;
QString g_logs;
QString g_archive;
QString g_previewFile;
QStringList g_files;

// Log-like text: compressible, not trivially so.
QByteArray logText(size_t bytes, std::mt19937& random) {
  static const char* const words[] = {"[Ipsec]", "[connect]", "gateway", "route", "10.0.0.1", "timeout",
                                      "[UI]", "tunnel", "ok", "failed", "retry", "0x1f2e"};
  QByteArray text;
  text.reserve(static_cast<int>(bytes));
  while (static_cast<size_t>(text.size()) < bytes) {
    text += "2024-03-19 13:45:" + QByteArray::number(static_cast<int>(random() % 60)) + " ";
    for (int i = 0; i < 8; ++i) text += QByteArray(words[random() % 12]) + " ";
    text += QByteArray::number(static_cast<unsigned>(random())) + "\n";
  }
  text.truncate(static_cast<int>(bytes));
  return text;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

void setUp() {
  g_root = std::filesystem::temp_directory_path().string() + "/trelvio-bench-fault-report-" + std::to_string(getpid());
  g_logs = QString::fromStdString(g_root) + QStringLiteral("/log");
  QDir().mkpath(g_logs);
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i)
    writeBytes(g_logs + QStringLiteral("/TrelvioUI_%1.log").arg(i), logText(1 << 20, random));
  for (const char* name : {"route_info.txt", "netcard_info.txt", "proxy_info.txt", "operate_system_info.txt"})
    writeBytes(g_logs + QLatin1Char('/') + QLatin1String(name), logText(8192, random));
  // A dump: half structured, half random.
  QByteArray dump = logText(10 << 20, random);
  while (dump.size() < (20 << 20)) dump.append(static_cast<char>(random()));
  writeBytes(g_logs + QStringLiteral("/TrelvioUI.dmp"), dump);
  Util_ListDirFiles({g_logs}, {}, g_files);
  g_archive = QString::fromStdString(g_root) + QStringLiteral("/report.zip");
  g_previewFile = QString::fromStdString(g_root) + QStringLiteral("/preview.log");
  writeBytes(g_previewFile, logText(1 << 20, random));
}

qint64 folderBytes() {
  qint64 total = 0;
  for (const QString& file : g_files) total += QFileInfo(file).size();
  return total;
}

void ours(benchmark::State& state, size_t block) {
  faultReportArchiveTestingSetReadBlock(block);
  for (auto _ : state) {
    if (!FaultReport_WriteArchive(g_files, g_archive).written) state.SkipWithError("archive not written");
  }
  faultReportArchiveTestingSetReadBlock(0);
  state.SetBytesProcessed(state.iterations() * folderBytes());
}

void zipPeer(benchmark::State& state) {
  const std::string archive = g_root + "/peer.zip";
  const std::string folder = g_logs.toStdString();
  for (auto _ : state) {
    std::remove(archive.c_str());
    const char* argv[] = {"zip", "-r", "-1", "-q", archive.c_str(), ".", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zip", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("zip not run (install Debian's zip)");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * folderBytes());
}

// Reading the same files and deflating them raw at level 1: what no archive writer beats.
void zlibFloor(benchmark::State& state) {
  std::vector<unsigned char> in(65536);
  std::vector<unsigned char> out(1 << 17);
  for (auto _ : state) {
    for (const QString& path : g_files) {
      std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
      if (file == nullptr) continue;
      z_stream stream{};
      deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      size_t got;
      int flush = Z_NO_FLUSH;
      do {
        got = std::fread(in.data(), 1, in.size(), file);
        flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
          stream.next_out = out.data();
          stream.avail_out = static_cast<uInt>(out.size());
          deflate(&stream, flush);
          benchmark::DoNotOptimize(out.data());
        } while (stream.avail_out == 0);
      } while (flush != Z_FINISH);
      deflateEnd(&stream);
      std::fclose(file);
    }
  }
  state.SetBytesProcessed(state.iterations() * folderBytes());
}

void previewOurs(benchmark::State& state) {
  QPlainTextEdit view;
  for (auto _ : state) {
    view.clear();
    view.insertPlainText(FaultFile_ReadPreview(g_previewFile).text);
  }
}

// The lines one by one at the cursor, each followed by a line feed.
void previewLineByLine(benchmark::State& state) {
  QPlainTextEdit view;
  for (auto _ : state) {
    view.clear();
    QFile file(g_previewFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
      view.insertPlainText(stream.readLine());
      view.insertPlainText(QStringLiteral("\n"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  setUp();
  benchmark::RegisterBenchmark("vos/compressFolders", ours, size_t{16384})->Unit(benchmark::kMillisecond);
  // The 64 KiB block as a peer of the shipped one: the ratio shows what the larger block buys.
  benchmark::RegisterBenchmark("block64k/compressFolders", ours, size_t{65536})->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("zip/compressFolders", zipPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("zlib/compressFolders", zlibFloor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("vos/preview", previewOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("peer/preview", previewLineByLine)->Unit(benchmark::kMillisecond);
  const int rc = trelvio::bench::runWithRatios(argc, argv, 1.3);
  std::error_code error;
  std::filesystem::remove_all(g_root, error);
  return rc;
}
