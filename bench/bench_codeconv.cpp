// UTF-8 to GBK: ours against glibc iconv, opened per call and kept open; kept open both
// into one reused buffer and into an output allocated and freed per call, as ours must.
// Before timing, each side's bytes are checked against iconv's.
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "bench_checks.h"
#include "bench_ratio.h"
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

size_t iconvInto(iconv_t cd, const std::string& in, char* out, size_t size) {
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = size;
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  return size - outLeft;
}

size_t iconvOnce(iconv_t cd, const std::string& in, std::string& out) { return iconvInto(cd, in, out.data(), out.size()); }

// The GBK text of `in` as iconv gives it.
std::string wanted(const std::string& in) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(in.size() * 2 + 1, '\0');
  out.resize(iconvOnce(cd, in, out));
  iconv_close(cd);
  return out;
}

bool checked(benchmark::State& state, const char* side, const std::string& got, const std::string& in) {
  return trelvio::bench::expectSame(state, side, got, wanted(in));
}

void BM_VosUtf8ToGbk(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  {
    char* out = nullptr;
    uint32_t length = 0;
    const bool done = VOS_Utf8ToGbk(in.data(), static_cast<uint32_t>(in.size()), &out, &length) == 0;
    const std::string got = done ? std::string(out, length) : std::string("(failed)");
    if (done) VOS_Free(out);
    if (!checked(state, "ours", got, in)) return;
  }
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
  {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    const size_t length = iconvOnce(cd, in, out);
    iconv_close(cd);
    if (!checked(state, "iconv", out.substr(0, length), in)) return;
  }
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
  if (!checked(state, "iconv", out.substr(0, iconvOnce(cd, in, out)), in)) return;
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconvOnce(cd, in, out));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Kept open, into an output of the size ours allocates, allocated and freed per call.
void BM_IconvCachedAllocating(benchmark::State& state) {
  const std::string& in = input(static_cast<int>(state.range(0)));
  const size_t size = in.size() * 2 + 1;
  iconv_t cd = iconv_open("GBK", "UTF-8");
  {
    std::string out(size, '\0');
    if (!checked(state, "iconv", out.substr(0, iconvOnce(cd, in, out)), in)) return;
  }
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* out = static_cast<char*>(std::malloc(size));
    benchmark::DoNotOptimize(iconvInto(cd, in, out, size));
    std::free(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Argument 0: a 64-byte name; 1: a 4 KB mixed text.
BENCHMARK(BM_VosUtf8ToGbk)->Name("vos/utf8_to_gbk")->Arg(0)->Arg(1);
BENCHMARK(BM_IconvOpenedPerCall)->Name("iconv_opened_per_call/utf8_to_gbk")->Arg(0)->Arg(1);
BENCHMARK(BM_IconvCached)->Name("iconv_cached/utf8_to_gbk")->Arg(0)->Arg(1);
BENCHMARK(BM_IconvCachedAllocating)->Name("iconv_cached_allocating/utf8_to_gbk")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return trelvio::bench::runWithRatios(argc, argv, 1.0); }
