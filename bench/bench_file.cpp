// VOS_CopyFile of 64 MB against std::filesystem::copy_file; the ratio is the report.
// Before timing, each side's first copy is checked to hold the source's bytes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_checks.h"
#include "bench_ratio.h"
#include "vos_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sourceFile() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("trelvio-bench-copy-" + std::to_string(::getpid()));
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    for (int i = 0; i < 64; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return p;
  }();
  return path;
}

fs::path targetFile() { return sourceFile().string() + ".copy"; }

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The copy is removed first, so what the check reads is this side's own copy. Compared
// whole, a differing copy would flood the report: its size and a mismatch note stand in.
bool copiedWhole(benchmark::State& state, const char* side) {
  const std::string copy = contents(targetFile());
  const std::string source = contents(sourceFile());
  const std::string got = copy == source ? std::to_string(copy.size()) + " bytes as the source"
                                         : std::to_string(copy.size()) + " bytes, not the source's";
  return trelvio::bench::expectSame(state, side, got, std::to_string(source.size()) + " bytes as the source");
}

void vos_copy_file(benchmark::State& state) {
  const std::string source = sourceFile().string();
  const std::string target = targetFile().string();
  std::error_code ec;
  fs::remove(targetFile(), ec);
  if (VOS_CopyFile(source.c_str(), target.c_str()) != 0) {
    state.SkipWithError("copy failed");
    return;
  }
  if (!copiedWhole(state, "ours")) return;
  for (auto _ : state) {
    if (VOS_CopyFile(source.c_str(), target.c_str()) != 0) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{64} << 20));
}

void peer_copy_file(benchmark::State& state) {
  const fs::path target = targetFile();
  std::error_code ec;
  fs::remove(target, ec);
  fs::copy_file(sourceFile(), target, fs::copy_options::overwrite_existing);
  if (!copiedWhole(state, "std::filesystem::copy_file")) return;
  for (auto _ : state) {
    fs::copy_file(sourceFile(), target, fs::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{64} << 20));
}

BENCHMARK(vos_copy_file)->Name("vos/copy_file_64MB")->Unit(benchmark::kMillisecond);
BENCHMARK(peer_copy_file)->Name("peer/copy_file_64MB")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  trelvio::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(1.0);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(sourceFile(), ec);
  fs::remove(targetFile(), ec);
  return 0;
}
