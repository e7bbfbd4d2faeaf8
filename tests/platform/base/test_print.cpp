#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "bounded_output_testing.h"
#include "vos_print.h"

namespace {

// The engine's text for one call, "<-1>" for a failure (the buffer then shows as "<-1:text>").
template <typename... Args>
std::string print(const char* format, Args... args) {
  static char buffer[8192];
  std::memset(buffer, 'Q', sizeof buffer);
  const int n = VOS_snprintf_s(buffer, sizeof buffer, sizeof buffer - 1, format, args...);
  if (n < 0) return "<-1:" + std::string(buffer) + ">";
  EXPECT_EQ(buffer[n], '\0') << format;
  return std::string(buffer, static_cast<size_t>(n));
}

const std::string kFailed = "<-1:>";

struct Expected {
  const char* format;
  std::string text;
  std::string got;
};

void expectAll(std::initializer_list<Expected> rows) {
  for (const Expected& row : rows) EXPECT_EQ(row.got, row.text) << "format \"" << row.format << "\"";
}

#define ROW(text, format, ...) Expected{format, text, print(format, ##__VA_ARGS__)}

TEST(PrintTest, RefusesMalformedAndUnsupportedConversions) {
  expectAll({
      ROW(kFailed, "%5%"),
      ROW(kFailed, "abc%"),
      ROW(kFailed, "%a", 1.0),
      ROW(kFailed, "%n", nullptr),
      ROW(kFailed, "%$"),
      ROW(kFailed, "%1$d", 5),
      ROW(kFailed, "%-"),
      ROW(kFailed, "%.5"),
      ROW(kFailed, "%5.*.3d", 1, 2),
      ROW(kFailed, "%*-d", 1, 2),
      ROW("2            ", "%--*3d", 1, 2),  // digits after '*' go on with the width
      ROW(kFailed, "%hk", 1),
      ROW(kFailed, "%\x80", 1),
      ROW("%", "%%"),
      ROW("Is", "%Is"),
      ROW("I6d", "%I6d"),
      ROW("x I", "x %I"),
  });
}

TEST(PrintTest, DiffersFromTheCLibraryWhereTheLibraryDefinesItsOwnText) {
  const std::string zeros19(19, '0');
  expectAll({
      // Pointers: at least eight upper-case digits, no prefix, the zero flag kept.
      ROW("000012AB", "%p", reinterpret_cast<void*>(0x12AB)),
      ROW("00000000", "%p", nullptr),
      ROW("7FFF12345678", "%p", reinterpret_cast<void*>(uintptr_t{0x7FFF12345678})),
      ROW("0X000012AB", "%#p", reinterpret_cast<void*>(0x12AB)),
      ROW("00000012AB", "%010p", reinterpret_cast<void*>(0x12AB)),
      ROW("000012AB", "%.2p", reinterpret_cast<void*>(0x12AB)),
      // Three-digit exponents.
      ROW("1.234560e+002", "%e", 123.456),
      ROW("5.000000E-001", "%E", 0.5),
      ROW("0.000000e+000", "%e", 0.0),
      ROW("1e+006", "%g", 1000000.0),
      ROW("1e-005", "%g", 0.00001),
      ROW("1e+023", "%g", 1e23),
      ROW("4.940656e-324", "%e", 4.9406564584124654e-324),
      // Half-up rounding on the generated digits.
      ROW("0.13", "%.2f", 0.125),
      ROW("3", "%.0f", 2.5),
      ROW("1", "%.0f", 0.5),
      ROW("0.4", "%.1f", 0.35),
      ROW("0.1" + zeros19, "%.20f", 0.1),
      ROW("100000000000000000000000.000000", "%f", 1e23),
      ROW("1.000e+001", "%.3e", 9.9996),
      // No sign on negative zero.
      ROW("0.000000", "%f", -0.0),
      ROW("0e+000", "%.0e", -0.0),
      ROW("-0.000000", "%f", -0.0000001),
      // '#' has no effect on floats.
      ROW("1.500000e+000", "%#e", 1.5),
      ROW("3", "%#.0f", 3.0),
      ROW("1", "%#.3g", 1.0),
      // The zero flag pads every conversion, text included.
      ROW("000ab", "%05s", "ab"),
      ROW("0000x", "%05c", 'x'),
      // A null text is cut by the precision like any other.
      ROW("(nu", "%.3s", static_cast<const char*>(nullptr)),
      // Non-finite values: no zero fill, no sign on NaN.
      ROW("nan", "%f", -std::numeric_limits<double>::quiet_NaN()),
      ROW("   inf", "%06f", HUGE_VAL),
      ROW("-INF", "%E", -HUGE_VAL),
  });
}

TEST(PrintTest, CapsGeneratedDigitsAndPrecisions) {
  // 347 generated digits at most, the rest cut without rounding.
  EXPECT_EQ(print("%.400f", 1.0), "1." + std::string(347, '0'));
  EXPECT_EQ(print("%.400f", 0.5), "0.5" + std::string(346, '0'));
  EXPECT_EQ(print("%.400f", 123.0), "123." + std::string(345, '0'));
  EXPECT_EQ(print("%.400e", 1.0), "1." + std::string(346, '0') + "e+000");
  // A precision above 512 is 512; long doubles take up to 5120, but from 513 only 512.
  EXPECT_EQ(print("%.600f", 1.0), print("%.512f", 1.0));
  EXPECT_EQ(print("%.1000Lf", 1.0L), print("%.512f", 1.0));
  EXPECT_EQ(print("%.6000Lf", 1.0L), print("%.512f", 1.0));
  EXPECT_EQ(print("%.600d", 7), std::string(511, '0') + "7");
  // A double's largest text fits.
  EXPECT_EQ(print("%.0f", DBL_MAX).size(), 309u);
  EXPECT_EQ(print("%.512f", DBL_MAX).size(), 309u + 1 + 39);
  EXPECT_EQ(print("%.163f", -DBL_MAX).size(), 1u + 309 + 1 + 39);
}

TEST(PrintTest, GivesTheDocumentedTextForEachConversion) {
  const char16_t wide[] = u"wide";
  const char16_t notNarrow[] = {u'a', 0x100, 0};
  const VosCountedText narrowRecord{3, 8, "abcdef"};
  const VosCountedText wideRecord{4, 8, u"xyz"};
  const VosCountedText nullText{3, 8, nullptr};
  expectAll({
      ROW("-1", "%hhd", 255),
      ROW("4464", "%hu", 70000),
      ROW("-1", "%lld", -1LL),
      ROW("0", "%#x", 0),
      ROW("0xff", "%#x", 255),
      ROW("0XFF", "%#X", 255),
      ROW("010", "%#o", 8),
      ROW("0", "%#.0o", 0),
      ROW("", "%.0d", 0),
      ROW("-0042", "%05d", -42),
      ROW("  007", "%05.3d", 7),
      ROW("42   |", "%-5d|", 42),
      ROW("-2147483648", "%d", INT_MIN),
      ROW("-9223372036854775808", "%lld", LLONG_MIN),
      ROW("-9223372036854775808", "%I64d", LLONG_MIN),
      ROW("-9223372036854775808", "%jd", INTMAX_MIN),
      ROW("18446744073709551615", "%zu", SIZE_MAX),
      ROW("18446744073709551615", "%Iu", SIZE_MAX),
      ROW("-1", "%I32d", -1),
      ROW("ffffffffffffffff", "%Lx", ~0ULL),
      ROW("ffffffffffffffff", "%qx", ~0ULL),
      ROW(std::to_string(LONG_MIN), "%ld", LONG_MIN),
      ROW("A", "%c", 0x141),
      ROW("  A", "%3C", 'A'),
      ROW("[]", "[%5lc]", 0x100),  // unconvertible: the whole field goes
      ROW("[    \xE9]", "[%5lc]", 0xE9),
      ROW("[a]", "[%hC]", 'a' | ('b' << 8)),  // narrow: the low byte only
      ROW("wide", "%ls", wide),
      ROW("wi", "%.2ls", wide),
      ROW("  wide", "%6S", wide),
      ROW("wide", "%wS", wide),
      ROW("ab", "%hS", "ab"),
      ROW(kFailed, "x%lsy", notNarrow),
      ROW("(null)", "%s", static_cast<const char*>(nullptr)),
      ROW("(null)", "%ls", static_cast<const char16_t*>(nullptr)),
      ROW("abc", "%.3s", "abcdef"),
      ROW("abc", "%Z", &narrowRecord),
      ROW("xy", "%wZ", &wideRecord),
      ROW("(null)", "%Z", &nullText),
      ROW("(null)", "%Z", static_cast<const VosCountedText*>(nullptr)),
      ROW("0.13", "%.2f", 0.125),
      ROW("100000", "%g", 100000.0),
      ROW("0.0001", "%g", 0.0001),
      ROW("0", "%g", 0.0),
      ROW("1.5", "%Lg", 1.5L),
      ROW("+1.50", "%+.2f", 1.5),
      ROW(" 1.50", "% .2f", 1.5),
      ROW("-0001.50", "%08.2f", -1.5),
      ROW("1.50    |", "%-8.2f|", 1.5),
      ROW("10", "%g", 9.9999999),
  });
  // "hh": the second h is read again and also sets 16-bit; 8-bit wins.
  EXPECT_EQ(print("%hhu", 0x1FF), "255");
}

TEST(PrintTest, WidthAndPrecisionSaturateInsteadOfOverflowing) {
  char buffer[16];
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 15, "%*d", INT_MIN, 5), -1);
  EXPECT_EQ(std::string(buffer), "5" + std::string(14, ' '));
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 15, "%99999999999d", 5), -1);
  EXPECT_EQ(std::string(buffer), std::string(15, ' '));
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 15, "%.99999999999s|", "abc"), 4);
  EXPECT_STREQ(buffer, "abc|");
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 15, "%.*s|", -5, "abc"), 4);
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 15, "%-*d|", -3, 1), 4);
  EXPECT_STREQ(buffer, "1  |");
}

TEST(PrintTest, EntryRulesKeepOrEmptyTheBufferAsDocumented) {
  char buffer[16];
  struct Row {
    const char* name;
    size_t destMax;
    size_t count;
    const char* format;
    int result;
    const char* left;
  };
  const Row rows[] = {
      {"count below destMax, cut", 10, 5, "abcdefgh", -1, "abcde"},
      {"destMax below count, emptied", 5, 10, "abcdefgh", -1, ""},
      {"count fits exactly", 10, 3, "abc", 3, "abc"},
      {"count filled, terminator would not fit: cut", 10, 3, "abcd", -1, "abc"},
      {"destMax fits with terminator", 4, 10, "abc", 3, "abc"},
      {"destMax one short", 4, 10, "abcd", -1, ""},
      {"count 0", 10, 0, "", 0, ""},
      {"count 0, text", 10, 0, "a", -1, ""},
      {"format fault empties a cut", 10, 5, "ab%n", -1, ""},
  };
  for (const Row& row : rows) {
    std::memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(VOS_snprintf_s(buffer, row.destMax, row.count, row.format, nullptr), row.result) << row.name;
    EXPECT_STREQ(buffer, row.left) << row.name;
    for (size_t i = row.destMax; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Q') << row.name;
  }

  EXPECT_EQ(VOS_sprintf_s(buffer, 4, "%d", 1234), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(VOS_sprintf_s(buffer, 4, "%d", 123), 3);
  EXPECT_STREQ(buffer, "123");

  // Argument faults: -1, and an empty text wherever a buffer is given with a size.
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 5, nullptr), -1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(VOS_snprintf_s(nullptr, sizeof buffer, 5, "x"), -1);
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(VOS_snprintf_s(buffer, 0, 5, "x"), -1);
  EXPECT_EQ(buffer[0], 'Q');
  EXPECT_EQ(VOS_snprintf_s(buffer, 0x80000000u, 5, "x"), -1);
  EXPECT_EQ(buffer[0], '\0');
  buffer[0] = 'Q';
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 0x7FFFFFFF, "x"), -1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(VOS_snprintf_s(buffer, sizeof buffer, 0x7FFFFFFE, "x"), 1);
  buffer[0] = 'Q';
  EXPECT_EQ(VOS_sprintf_s(buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(buffer[0], '\0');
  buffer[0] = 'Q';
  EXPECT_EQ(VOS_sprintf_s(buffer, 0, "x"), -1);
  EXPECT_EQ(buffer[0], 'Q');
  EXPECT_EQ(VOS_sprintf_s(buffer, sizeof buffer, "%"), -1);
  EXPECT_EQ(buffer[0], '\0');
}

int callVsnprintf(char* buffer, size_t destMax, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VOS_vsnprintf_s(buffer, destMax, count, format, args);
  va_end(args);
  return n;
}

int callVsprintf(char* buffer, size_t destMax, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VOS_vsprintf_s(buffer, destMax, format, args);
  va_end(args);
  return n;
}

TEST(PrintTest, ListFormsKeepTheLogRuleOfCuttingTo1023Characters) {
  const std::string line(1500, 'L');
  char text[1024];
  EXPECT_EQ(callVsnprintf(text, sizeof text, sizeof text - 1, "%s", line.c_str()), -1);
  EXPECT_EQ(std::strlen(text), 1023u);
  EXPECT_EQ(callVsnprintf(text, sizeof text, sizeof text - 1, "%.1023s", line.c_str()), 1023);
  EXPECT_EQ(callVsnprintf(text, sizeof text, sizeof text, "%s", line.c_str()), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(callVsprintf(text, sizeof text, "%d-%s", 7, "x"), 3);
  EXPECT_STREQ(text, "7-x");
}

class PrintHeapTest : public ::testing::Test {
 protected:
  void TearDown() override {
    boundedOutputTestingFailAfter(-1);
    EXPECT_EQ(boundedOutputTestingLiveBuffers(), 0);
  }
};

TEST_F(PrintHeapTest, FloatPathFallsBackWhenTheHeapFails) {
  // A large precision's text buffer fails: the precision becomes 163 on the stack buffer.
  boundedOutputTestingFailAfter(0);
  EXPECT_EQ(print("%.200f", 1.5), "1.5" + std::string(162, '0'));
  // The text buffer succeeds but the digit buffer fails: the value's text is empty.
  boundedOutputTestingFailAfter(1);
  EXPECT_EQ(print("[%.200f]", 1.5), "[]");
  boundedOutputTestingFailAfter(0);
  EXPECT_EQ(print("[%6.2f]", 1.5), "[      ]");
  // A long double's text buffer fails: a small precision stays as asked.
  boundedOutputTestingFailAfter(0);
  EXPECT_EQ(print("%.2Lf", 1.5L), "1.50");
  boundedOutputTestingFailAfter(-1);
  EXPECT_EQ(print("%.2Lf|%.300e", 1.5L, 2.0), "1.50|2." + std::string(300, '0') + "e+000");
}

TEST_F(PrintHeapTest, IntegerAndTextConversionsNeedNoHeap) {
  boundedOutputTestingFailAfter(0);
  EXPECT_EQ(print("%d %s %x %p %c %ls", -5, "t", 255u, nullptr, 'c', u"w"), "-5 t ff 00000000 c w");
  // The pending failure is still unused: the next float meets it.
  EXPECT_EQ(print("[%f]", 1.0), "[]");
}

}  // namespace
