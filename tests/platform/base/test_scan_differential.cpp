// The scan engine against the C library's sscanf over generated (format, input) pairs,
// restricted to what both mean the same way (test_scan.cpp pins the differences). On the
// host the peer is glibc's sscanf, on Windows mingw-w64's C99 sscanf.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vos_scan.h"

namespace {

enum class Token { Decimal, Hex, Octal, Float, Word, Punct };

struct Kind {
  const char* directive;
  bool text;    // takes an element count in our engine
  bool stores;  // takes a destination
  Token token;  // the input that usually meets it
};

const Kind kKinds[] = {
    {"%d", false, true, Token::Decimal},     {"%u", false, true, Token::Decimal},
    {"%x", false, true, Token::Hex},         {"%X", false, true, Token::Hex},
    {"%o", false, true, Token::Octal},       {"%i", false, true, Token::Hex},
    {"%i", false, true, Token::Octal},       {"%hd", false, true, Token::Decimal},
    {"%hhu", false, true, Token::Decimal},   {"%lld", false, true, Token::Decimal},
    {"%llu", false, true, Token::Decimal},   {"%llx", false, true, Token::Hex},
    {"%lli", false, true, Token::Decimal},   {"%ld", false, true, Token::Decimal},
    {"%zu", false, true, Token::Decimal},    {"%3d", false, true, Token::Decimal},
    {"%6x", false, true, Token::Hex},        {"%4llu", false, true, Token::Decimal},
    {"%lf", false, true, Token::Float},      {"%le", false, true, Token::Float},
    {"%lg", false, true, Token::Float},      {"%f", false, true, Token::Float},
    {"%e", false, true, Token::Float},       {"%5lf", false, true, Token::Float},
    {"%s", true, true, Token::Word},         {"%5s", true, true, Token::Word},
    {"%c", true, true, Token::Word},         {"%3c", true, true, Token::Word},
    {"%[a-z]", true, true, Token::Word},     {"%[^,]", true, true, Token::Word},
    {"%[0-9a-f]", true, true, Token::Hex},   {"%[]a-c-]", true, true, Token::Word},
    {"%*d", false, false, Token::Decimal},   {"%*s", false, false, Token::Word},
    {"%*[a-z]", false, false, Token::Word},  {"%n", false, true, Token::Punct},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr size_t kMaxDirectives = 4;
#ifdef _WIN32
constexpr uint32_t kRun = 7;  // longest digit run: 28 bits as hexadecimal
#else
constexpr uint32_t kRun = 15;  // 60 bits
#endif
constexpr unsigned kSlot = 256;  // above any generated input: the C library has no bound

struct Dest {
  void* ptr;
  unsigned count;
  bool text;
  bool stores;
};

// Builds our engine's argument list from the directives: a pointer, and for c, s and [ the
// element count after it.
template <typename... A>
int callOurs(const char* input, const char* format, const Dest* d, size_t n, A... args) {
  if constexpr (sizeof...(A) >= 2 * kMaxDirectives) {
    return VOS_sscanf_s(input, format, args...);
  } else {
    if (n == 0) return VOS_sscanf_s(input, format, args..., 0);
    if (!d->stores) return callOurs(input, format, d + 1, n - 1, args...);
    if (d->text) return callOurs(input, format, d + 1, n - 1, args..., d->ptr, d->count);
    return callOurs(input, format, d + 1, n - 1, args..., d->ptr);
  }
}

int callLibrary(const char* input, const char* format, const std::vector<void*>& p) {
  void* q[kMaxDirectives + 1] = {};
  for (size_t i = 0; i < p.size(); ++i) q[i] = p[i];
  // One spare argument keeps the call well-formed when no directive stores.
  return std::sscanf(input, format, q[0], q[1], q[2], q[3], q[4]);
}

// Equal destinations; on Windows a float may be one unit in the last place off, as
// mingw-w64's reading of decimals is not always correctly rounded (ours is: see
// test_text_to_double.cpp).
bool sameSlot(const Kind& kind, const unsigned char* ours, const unsigned char* lib) {
#ifdef _WIN32
  if (kind.token == Token::Float && kind.stores) {
    const bool isDouble = std::strchr(kind.directive, 'l') != nullptr;
    int64_t a = 0;
    int64_t b = 0;
    std::memcpy(&a, ours, isDouble ? 8 : 4);
    std::memcpy(&b, lib, isDouble ? 8 : 4);
    if (a - b > 1 || b - a > 1) return false;
    return std::memcmp(ours + (isDouble ? 8 : 4), lib + (isDouble ? 8 : 4), kSlot - (isDouble ? 8 : 4)) == 0;
  }
#else
  (void)kind;
#endif
  return std::memcmp(ours, lib, kSlot) == 0;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  std::string digits(const char* alphabet, uint32_t most) {
    std::string s;
    const uint32_t n = 1 + below(most);
    for (uint32_t i = 0; i < n; ++i) s += alphabet[below(static_cast<uint32_t>(std::strlen(alphabet)))];
    return s;
  }
  std::string sign() {
    const uint32_t r = below(6);
    return r == 0 ? "-" : r == 1 ? "+" : "";
  }
  std::string token(Token t, bool allowHexPrefix) {
    switch (t) {
      // Digit runs stay short enough that, read in any radix up to 16, they fit the C
      // library's long (64 bits on the host, 32 on Windows), where wrapping and its
      // saturation agree.
      case Token::Decimal:
        return sign() + digits("0123456789", kRun);
      case Token::Hex:
        return sign() + (allowHexPrefix && below(2) == 0 ? (below(2) ? "0x" : "0X") : "") +
               digits("0123456789abcdefABCDEF", kRun);
      case Token::Octal:
        return sign() + "0" + digits("01234567", kRun - 1);
      case Token::Float: {
        std::string s = sign();
        const uint32_t shape = below(4);
        const bool exponent = below(3) == 0;
        // With "e" and 3 digits either part still fits as hexadecimal digits.
        if (shape != 1) s += digits("0123456789", exponent ? kRun - 4 : kRun);
        if (shape != 0) s += "." + digits("0123456789", exponent ? kRun - 4 : kRun);
        if (exponent) s += std::string(below(2) ? "e" : "E") + sign() + digits("0123456789", 3);
        return s;
      }
      case Token::Word: {
        // No e (a dangling exponent), no i, n, x or p (inf, nan, hexadecimal floats); no
        // "-" at the end (a sign alone before the end of the input is pinned elsewhere).
        std::string w = digits("abcdfghjklmoqrstuvwyz]-", 8);
        if (w.back() == '-') w += 'k';
        return w;
      }
      case Token::Punct:
        return std::string(1, ",;:"[below(3)]);
    }
    return "";
  }
  const char* separator() {
    static const char* const kSeparators[] = {"", "", " ", ",", ":", "  "};
    return kSeparators[below(6)];
  }

 private:
  std::mt19937 rng_;
};

TEST(ScanDifferential, AgreesWithTheCLibrary) {
  Generator gen(20261221);
  int compared = 0;
  for (int round = 0; round < 100000; ++round) {
    const size_t n = 1 + gen.below(kMaxDirectives);
    std::vector<const Kind*> kinds;
    bool anyFloat = false;
    for (size_t i = 0; i < n; ++i) {
      kinds.push_back(&kKinds[gen.below(kKindCount)]);
      anyFloat = anyFloat || kinds.back()->token == Token::Float;
    }
    std::string format;
    std::string input;
    for (size_t i = 0; i < n; ++i) {
      // "%n" only right after the directive before it: after a separator at the end of
      // the input the two mean different things (pinned in test_scan.cpp).
      const char* sep = std::strcmp(kinds[i]->directive, "%n") == 0 ? "" : gen.separator();
      format += sep;
      format += kinds[i]->directive;
      const uint32_t r = gen.below(10);
      // Tokens never touch: two digit runs in a row would overflow 64 bits.
      const char* inputSep = *sep != '\0' ? sep : " ";
      if (r < 7) {
        input += inputSep;
        input += gen.token(kinds[i]->token, !anyFloat);
      } else if (r < 9) {
        input += inputSep;
        input += gen.token(static_cast<Token>(gen.below(6)), !anyFloat);
      }
      if (gen.below(4) == 0) input += gen.separator();
    }
    if (input.empty()) continue;  // ours: -1 before anything is read (pinned elsewhere)
    ASSERT_LT(input.size(), kSlot);

    unsigned char ours[kMaxDirectives][kSlot];
    unsigned char lib[kMaxDirectives][kSlot];
    std::memset(ours, 0xA5, sizeof ours);
    std::memset(lib, 0xA5, sizeof lib);
    Dest dests[kMaxDirectives];
    std::vector<void*> libPtrs;
    for (size_t i = 0; i < n; ++i) {
      dests[i] = {ours[i], kSlot, kinds[i]->text, kinds[i]->stores};
      if (kinds[i]->stores) libPtrs.push_back(lib[i]);
    }
    const int expected = callLibrary(input.c_str(), format.c_str(), libPtrs);
    const int got = callOurs(input.c_str(), format.c_str(), dests, n);
    // A completed suppressed directive or %n counts here, so the end of the input then
    // gives 0 where the C library answers -1 (pinned in test_scan.cpp).
    const bool completedThenEnd = got == 0 && expected == -1 &&
                                  (format.find("%*") != std::string::npos || format.find("%n") != std::string::npos);
    if (!completedThenEnd) {
      EXPECT_EQ(got, expected) << "input \"" << input << "\" format \"" << format << "\"";
    }
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(sameSlot(*kinds[i], ours[i], lib[i])) << "input \"" << input << "\" format \"" << format << "\"";
    }
    ++compared;
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, 90000);
}

}  // namespace
