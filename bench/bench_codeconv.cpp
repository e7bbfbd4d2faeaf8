// UTF-8 to GBK: ours against glibc iconv, opened per call and kept open.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "vos_codeconv.h"
#include "xkr_mem.h"

namespace {

// A 64-byte profile name: Chinese characters with some ASCII.
std::string name64() {
  std::string s = "VPN-\xE5\x8C\x97\xE4\xBA\xAC\xE5\x8A\x9E\xE5\x85\xAC\xE5\xAE\xA4-";  // 4 + 15 + 1
  while (s.size() + 3 <= 64) s += "\xE7\xBD\x91";
  while (s.size() < 64) s += "x";
  return s;
}

// About 4 KB of mixed text: paths, ASCII and Chinese.
std::string mixed4k() {
  std::string s;
  const std::string piece = "C:\\Users\\\xE5\xBC\xA0\xE4\xB8\x89\\AppData\\Roaming\\Trelvio\\"
                            "\xE9\x85\x8D\xE7\xBD\xAE profile.ini ";
  while (s.size() + piece.size() <= 4096) s += piece;
  return s;
}

const std::string& input(int which) {
  static const std::string name = name64();
  static const std::string text = mixed4k();
  return which == 0 ? name : text;
}

size_t iconvOnce(iconv_t cd, const std::string& in, std::string& out) {
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  return out.size() - outLeft;
}

void BM_VosUtf8ToGbk(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    char* out = nullptr;
    uint32_t length = 0;
    if (VOS_Utf8ToGbk(in.data(), static_cast<uint32_t>(in.size()), &out, &length) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out);
    VOS_Free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_IconvOpenedPerCall(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::string out(in.size() * 2 + 1, '\0');
  for (auto _ : state) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    benchmark::DoNotOptimize(iconvOnce(cd, in, out));
    iconv_close(cd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_IconvCached(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  std::string out(in.size() * 2 + 1, '\0');
  iconv_t cd = iconv_open("GBK", "UTF-8");
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconvOnce(cd, in, out));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Argument 0: a 64-byte name; 1: a 4 KB mixed text.
BENCHMARK(BM_VosUtf8ToGbk)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvOpenedPerCall)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvCached)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
