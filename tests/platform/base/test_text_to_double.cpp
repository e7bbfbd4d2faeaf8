#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "text_to_double.h"

namespace {

uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double convert(const std::string& text, size_t* consumed = nullptr) {
  size_t used = 0;
  const double d = vosTextToDouble(text.data(), text.size(), &used);
  if (consumed != nullptr) *consumed = used;
  return d;
}

TEST(TextToDouble, HardCases) {
  struct Case {
    const char* text;
    uint64_t bits;
  } cases[] = {
      {"1e23", 0x44B52D02C7E14AF6ull},
      {"9007199254740993", 0x4340000000000000ull},  // halfway, to even
      {"9007199254740995", 0x4340000000000002ull},
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFull},
      {"1.7976931348623159e308", 0x7FF0000000000000ull},  // rounds to infinity
      {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFull},  // largest subnormal
      {"2.2250738585072012e-308", 0x0010000000000000ull},
      {"4.9406564584124654e-324", 0x0000000000000001ull},
      {"2.4703282292062327e-324", 0x0000000000000000ull},  // below half the smallest subnormal
      {"2.4703282292062328e-324", 0x0000000000000001ull},
      {"0.1", 0x3FB999999999999Aull},
      {"-0", 0x8000000000000000ull},
      {"1e-99999999999", 0},
      {"1e99999999999", 0x7FF0000000000000ull},
      {"0e99999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bitsOf(convert(c.text)), c.bits) << c.text;
  // Exactly halfway between 1 and the next double, then a non-zero digit 800 places on.
  std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(bitsOf(convert(halfway)), 0x3FF0000000000000ull);
  EXPECT_EQ(bitsOf(convert(halfway + std::string(800, '0') + "1")), 0x3FF0000000000001ull);
  // A thousand integer digits.
  EXPECT_EQ(bitsOf(convert("1" + std::string(308, '0'))), bitsOf(1e308));
  EXPECT_EQ(bitsOf(convert("1" + std::string(1000, '0'))), 0x7FF0000000000000ull);
}

TEST(TextToDouble, ConsumesTheNumberOnly) {
  size_t used = 0;
  convert("1.5e", &used);
  EXPECT_EQ(used, 3u);
  convert("1.5e+x", &used);
  EXPECT_EQ(used, 3u);
  convert("-2.5E-3z", &used);
  EXPECT_EQ(used, 7u);
  EXPECT_EQ(convert(".", &used), 0.0);
  EXPECT_EQ(used, 0u);
  convert("1.2.3", &used);
  EXPECT_EQ(used, 3u);
}

// Against the C library's strtod in the "C" locale, which glibc rounds correctly.
TEST(TextToDouble, AgreesWithStrtodInTheCLocale) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the reference is glibc's strtod";
#endif
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  std::mt19937_64 rng(42);
  for (int i = 0; i < 150000; ++i) {
    std::string s;
    if (i % 3 == 0) {  // printed doubles of every magnitude, at every precision
      double d;
      uint64_t bits = rng();
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%.*e", static_cast<int>(rng() % 20), d);
      s = text;
    } else {  // random digit strings with a point and an exponent
      const int digits = 1 + static_cast<int>(rng() % (i % 3 == 1 ? 20 : 60));
      for (int k = 0; k < digits; ++k) s += static_cast<char>('0' + rng() % 10);
      if (rng() % 2) s.insert(rng() % s.size(), ".");
      if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    }
    size_t used = 0;
    const double ours = convert(s, &used);
    char* end = nullptr;
    const double reference = std::strtod(s.c_str(), &end);
    ASSERT_EQ(bitsOf(ours), bitsOf(reference)) << s;
    ASSERT_EQ(used, static_cast<size_t>(end - s.c_str())) << s;
  }
  // Midpoints between neighbouring doubles, written out in full: the hardest roundings.
  for (int i = 0; i < 1000; ++i) {
    const uint64_t bits = (rng() >> 12) | ((1 + rng() % 2000) << 52);
    double a;
    double b;
    const uint64_t next = bits + 1;
    std::memcpy(&a, &bits, sizeof a);
    std::memcpy(&b, &next, sizeof b);
    const long double mid = (static_cast<long double>(a) + static_cast<long double>(b)) / 2;
    char text[1200];
    std::snprintf(text, sizeof text, "%.800Le", mid);
    ASSERT_EQ(bitsOf(convert(text)), bitsOf(std::strtod(text, nullptr))) << text;
  }
}

}  // namespace
