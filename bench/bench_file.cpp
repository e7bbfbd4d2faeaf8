// VOS_CopyFile of 64 MB against std::filesystem::copy_file; the ratio is the report.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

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

void BM_VosCopyFile64MB(benchmark::State& state) {
  const std::string source = sourceFile().string();
  const std::string target = targetFile().string();
  for (auto _ : state) {
    if (VOS_CopyFile(source.c_str(), target.c_str()) != 0) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{64} << 20));
}

void BM_FilesystemCopyFile64MB(benchmark::State& state) {
  const fs::path target = targetFile();
  for (auto _ : state) {
    fs::copy_file(sourceFile(), target, fs::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{64} << 20));
}

BENCHMARK(BM_VosCopyFile64MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesystemCopyFile64MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(sourceFile(), ec);
  fs::remove(targetFile(), ec);
  return 0;
}
