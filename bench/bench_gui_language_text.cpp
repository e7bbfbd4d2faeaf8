// LanguageSetting::getText beside the peer: a QHash of the same texts filled once, looked up
// by the same keys (goal: at most 3 x). The file has the size of the client's own: 26
// sections, about 460 keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench_ratio.h"
#include "language_setting.h"

namespace {

std::string g_folder;
QStringList g_keys;
QHash<QString, QString> g_peer;

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  g_folder = std::filesystem::temp_directory_path().string() + "/trelvio-bench-language-" + std::to_string(getpid());
  std::filesystem::create_directories(g_folder + "/language/1033");
  // Start-up failure texts of the log land in the current folder.
  std::filesystem::current_path(g_folder);
  QByteArray text;
  for (int section = 0; section < 26; ++section) {
    text += "[UI_SECTION_" + QByteArray::number(section) + "]\n";
    for (int key = 0; key < 18; ++key) {
      text += "UI_SECTION_" + QByteArray::number(section) + "_KEY_" + QByteArray::number(key) +
              "=\"A text of some length, for section " + QByteArray::number(section) + "\"\n";
      g_keys << QStringLiteral("/UI_SECTION_%1/UI_SECTION_%1_KEY_%2").arg(section).arg(key);
    }
  }
  QFile file(QString::fromStdString(g_folder + "/language/1033/l_UILabel.ini"));
  if (file.open(QIODevice::WriteOnly)) file.write(text);
  file.close();
  LanguageSetting::getInstance()->init(1033, QString::fromStdString(g_folder + "/"));
  QSettings settings(file.fileName(), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  for (const QString& key : settings.allKeys()) g_peer.insert(QLatin1Char('/') + key, settings.value(key).toString());
}

void ours(benchmark::State& state) {
  setUp();
  LanguageSetting* language = LanguageSetting::getInstance();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(language->getText(g_keys.at(i++ % g_keys.size())));
}

void peer(benchmark::State& state) {
  setUp();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(g_peer.value(g_keys.at(i++ % g_keys.size())));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("vos/getText", ours);
  benchmark::RegisterBenchmark("peer/getText", peer);
  const int rc = trelvio::bench::runWithRatios(argc, argv, 3.0);
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(g_folder, error);
  return rc;
}
