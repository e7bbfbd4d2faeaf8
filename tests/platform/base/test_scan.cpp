#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "bounded_input_testing.h"
#include "vos_hook.h"
#include "vos_scan.h"

namespace {

TEST(Scan, IntegerConversions) {
  unsigned v = 0;
  EXPECT_EQ(VOS_sscanf_s("ff", "%x", &v), 1);
  EXPECT_EQ(v, 255u);
  EXPECT_EQ(VOS_sscanf_s("0x1f", "%x", &v), 1);
  EXPECT_EQ(v, 31u);
  EXPECT_EQ(VOS_sscanf_s("012", "%i", &v), 1);
  EXPECT_EQ(v, 10u);
  EXPECT_EQ(VOS_sscanf_s("0x1f", "%i", &v), 1);
  EXPECT_EQ(v, 31u);
  EXPECT_EQ(VOS_sscanf_s("-1", "%u", &v), 1);
  EXPECT_EQ(v, 4294967295u);
  EXPECT_EQ(VOS_sscanf_s("4294967296", "%u", &v), 1);
  EXPECT_EQ(v, 0u);  // wraps
  unsigned long long w = 0;
  EXPECT_EQ(VOS_sscanf_s("18446744073709551615", "%llu", &w), 1);
  EXPECT_EQ(w, ~0ull);
  EXPECT_EQ(VOS_sscanf_s("18446744073709551616", "%llu", &w), 1);
  EXPECT_EQ(w, 0ull);  // 64-bit arithmetic wraps as well
  EXPECT_EQ(VOS_sscanf_s("377", "%I64o", &w), 1);
  EXPECT_EQ(w, 255ull);
}

TEST(Scan, SizePrefixesStoreTheirWidth) {
  // Each store writes exactly its width: the bytes after it keep their fill.
  struct Case {
    const char* format;
    size_t width;
  } cases[] = {{"%hhd", 1}, {"%hd", 2}, {"%d", 4}, {"%I32d", 4}, {"%lld", 8}, {"%I64d", 8}, {"%Lx", 8},
               {"%qd", 8},  {"%ld", sizeof(long)}, {"%zu", sizeof(size_t)}, {"%Id", sizeof(size_t)},
               {"%p", sizeof(void*)}, {"%n", 4}, {"%hhn", 1}, {"%ln", sizeof(long)}};
  for (const Case& c : cases) {
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(VOS_sscanf_s("-1", c.format, out), std::strcmp(c.format + std::strlen(c.format) - 1, "n") == 0 ? 0 : 1)
        << c.format;
    for (size_t i = 0; i < sizeof out; ++i) {
      if (c.format[std::strlen(c.format) - 1] == 'n') {
        EXPECT_EQ(out[i], i < c.width ? 0 : 0xEE) << c.format << " byte " << i;  // nothing read yet
      } else {
        EXPECT_EQ(out[i], i < c.width ? 0xFF : 0xEE) << c.format << " byte " << i;
      }
    }
  }
}

TEST(Scan, ResultRules) {
  int v = 7;
  char s[8];
  EXPECT_EQ(VOS_sscanf_s("", "%d", &v), -1);
  EXPECT_EQ(VOS_sscanf_s("   ", "%d", &v), -1);
  EXPECT_EQ(VOS_sscanf_s("abc", "%d", &v), 0);
  EXPECT_EQ(VOS_sscanf_s(nullptr, "%d", &v), -1);
  EXPECT_EQ(VOS_sscanf_s("1", nullptr), -1);
  EXPECT_EQ(VOS_sscanf_s("5", "%d%%", &v), 1);
  EXPECT_EQ(VOS_sscanf_s("5x", "%d%%", &v), -1);  // literal fault with input left
  EXPECT_EQ(VOS_sscanf_s("5%", "%d%%", &v), 1);
  EXPECT_EQ(VOS_sscanf_s("5", "%*d"), 0);         // completed, nothing assigned
  EXPECT_EQ(VOS_sscanf_s("12abc", "%d%s", &v, s, 8u), 2);
  EXPECT_EQ(v, 12);
  EXPECT_STREQ(s, "abc");
  // A null destination ends the scan; with input left that is a fault.
  EXPECT_EQ(VOS_sscanf_s("1 2", "%d%d", &v, static_cast<int*>(nullptr)), -1);
  EXPECT_EQ(VOS_sscanf_s("1", "%d%d", &v, static_cast<int*>(nullptr)), 1);  // input used up first
  // "%" at the very end of the format is a fault, never a read past it.
  EXPECT_EQ(VOS_sscanf_s("1 2", "%d %", &v), -1);
}

std::string g_reportText;
const void* g_reportEntry = nullptr;
int g_reportResult = 0;
int g_reports = 0;
void recordReport(const void* entry, int result, const char* text, uint32_t length) {
  ++g_reports;
  g_reportEntry = entry;
  g_reportResult = result;
  g_reportText.assign(text, length);
}

TEST(Scan, FailuresAreReportedToTheMisuseHook) {
  VOS_BoundsLogHookReg(&recordReport);
  int v = 0;
  EXPECT_EQ(VOS_sscanf_s("5", "%d", &v), 1);
  EXPECT_EQ(VOS_sscanf_s("abc", "%d", &v), 0);  // no field, but no failure either
  EXPECT_EQ(g_reports, 0);
  EXPECT_EQ(VOS_sscanf_s("", "%d", &v), -1);
  EXPECT_EQ(g_reports, 1);
  EXPECT_EQ(g_reportEntry, reinterpret_cast<const void*>(&VOS_sscanf_s));
  EXPECT_EQ(g_reportResult, -1);
  EXPECT_EQ(g_reportText, "[Zarvo-VOS_sscanf_s]: input invalid!\n");
  vosHookTableReset();
}

TEST(Scan, WidthsAndNextDirective) {
  int a = 0;
  int b = 0;
  EXPECT_EQ(VOS_sscanf_s("12345", "%3d%d", &a, &b), 2);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 45);
  EXPECT_EQ(VOS_sscanf_s("-12", "%1d", &a), 0);  // the sign used the whole width
  EXPECT_EQ(VOS_sscanf_s("05", "%1i%d", &a, &b), 2);  // the octal 0 alone; 5 stays for the next
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
  a = 9;
  EXPECT_EQ(VOS_sscanf_s("5", "%0d", &a), 0);  // width 0 ends the scan at once
  EXPECT_EQ(a, 9);
  int n = -1;
  EXPECT_EQ(VOS_sscanf_s("  42", "%d%n", &a, &n), 1);  // %n right after the end still runs
  EXPECT_EQ(n, 4);
}

TEST(Scan, CharactersStringsAndSets) {
  char c[6];
  std::memset(c, '#', sizeof c);
  EXPECT_EQ(VOS_sscanf_s("a b cdef", "%5c", c, 5u), 1);
  EXPECT_EQ(std::string(c, 6), "a b c#");  // no terminator
  char s[8] = "zzzzzzz";
  int v = 0;
  EXPECT_EQ(VOS_sscanf_s("12abc", "%d%s", &v, s, 3u), 1);  // too small: empty, scan ends
  EXPECT_STREQ(s, "");
  EXPECT_EQ(VOS_sscanf_s("ab,c", "%[^,]", s, 8u), 1);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(VOS_sscanf_s("]a-b", "%[]a-]", s, 8u), 1);
  EXPECT_STREQ(s, "]a-");
  EXPECT_EQ(VOS_sscanf_s("zyx", "%[z-x]", s, 8u), 1);  // a range in either order
  EXPECT_STREQ(s, "zyx");
  EXPECT_EQ(VOS_sscanf_s("-az", "%[a-]", s, 8u), 1);  // trailing "-" is literal
  EXPECT_STREQ(s, "-a");
  std::strcpy(s, "keep");
  EXPECT_EQ(VOS_sscanf_s("abc", "%[abc", s, 8u), 0);  // unclosed set: empty text, scan ends
  EXPECT_STREQ(s, "");
  std::strcpy(s, "keep");
  EXPECT_EQ(VOS_sscanf_s("abc", "%s", s, 0u), 0);  // a count of 0 stores nothing
  EXPECT_STREQ(s, "keep");
  EXPECT_EQ(VOS_sscanf_s("abc", "%s", s, 0x80000000u), 0);
  EXPECT_STREQ(s, "keep");
  EXPECT_EQ(VOS_sscanf_s("abc def", "%*s%s", s, 8u), 1);
  EXPECT_STREQ(s, "def");
  EXPECT_EQ(VOS_sscanf_s("abcdef", "%3s", s, 4u), 1);  // width 3 fits 3 + terminator
  EXPECT_STREQ(s, "abc");
}

TEST(Scan, WideDestinationsTakeOneUnitPerByte) {
  char16_t w[8];
  std::memset(w, 0x55, sizeof w);
  EXPECT_EQ(VOS_sscanf_s("a\xE9z q", "%ls", w, 8u), 1);
  EXPECT_EQ(w[0], u'a');
  EXPECT_EQ(w[1], char16_t{0xE9});
  EXPECT_EQ(w[2], u'z');
  EXPECT_EQ(w[3], char16_t{0});
  EXPECT_EQ(VOS_sscanf_s("xy", "%S", w, 8u), 1);
  EXPECT_EQ(std::u16string(w), u"xy");
  EXPECT_EQ(VOS_sscanf_s("xy", "%C", w, 1u), 1);
  EXPECT_EQ(w[0], u'x');
  EXPECT_EQ(VOS_sscanf_s("ab]", "%l[ab]", w, 8u), 1);
  EXPECT_EQ(std::u16string(w), u"ab");
  EXPECT_EQ(VOS_sscanf_s("xy", "%hS", reinterpret_cast<char*>(w), 8u), 1);  // h makes S narrow
  EXPECT_STREQ(reinterpret_cast<char*>(w), "xy");
  EXPECT_EQ(VOS_sscanf_s("abc", "%ls", w, 0x40000000u), 0);  // above the wide limit
}

TEST(Scan, FloatingPoint) {
  float f = 0;
  double d = 0;
  long double ld = 0;
  char rest[8] = "";
  EXPECT_EQ(VOS_sscanf_s("1.5e", "%f%s", &f, rest, 8u), 1);  // the e is consumed
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(VOS_sscanf_s("0.1", "%lf", &d), 1);
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(VOS_sscanf_s("0.1", "%f", &f), 1);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(VOS_sscanf_s("-2.5E+3", "%le", &d), 1);
  EXPECT_EQ(d, -2500.0);
  EXPECT_EQ(VOS_sscanf_s("1e400 -1e-400", "%lg%lg", &d, &d), 2);
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(std::signbit(d));
  EXPECT_EQ(VOS_sscanf_s("0.1", "%Lf", &ld), 1);
  EXPECT_EQ(ld, static_cast<long double>(0.1));  // through the double
  double d2 = 0;
  EXPECT_EQ(VOS_sscanf_s("12345", "%3lf%lf", &d, &d2), 2);
  EXPECT_EQ(d, 123.0);
  EXPECT_EQ(d2, 45.0);
  EXPECT_EQ(VOS_sscanf_s(".", "%lf", &d), -1);  // no digit
  EXPECT_EQ(VOS_sscanf_s("-x", "%lf", &d), 0);
  // The decimal point is always ".", whatever the locale says.
  EXPECT_EQ(VOS_sscanf_s("1,5", "%lf%s", &d, rest, 8u), 2);
  EXPECT_EQ(d, 1.0);
  EXPECT_STREQ(rest, ",5");
}

TEST(Scan, LongFloatTextGrowsOnTheHeapAndIsReleased) {
  // 1000 digits: the stack buffer of 350 doubles twice.
  std::string text = "0." + std::string(997, '3') + "e1";
  double d = 0;
  EXPECT_EQ(VOS_sscanf_s(text.c_str(), "%lf", &d), 1);
  EXPECT_EQ(d, 10.0 / 3.0);
  EXPECT_EQ(boundedInputTestingLiveBuffers(), 0);
  // Around each growth: the text fills the buffer exactly, or by one more.
  for (size_t length : {349u, 350u, 351u, 699u, 700u, 701u, 1401u}) {
    std::string digits = "2" + std::string(length - 1, '0');
    d = 0;
    EXPECT_EQ(VOS_sscanf_s((digits + "e-" + std::to_string(length - 1)).c_str(), "%lf", &d), 1) << length;
    EXPECT_EQ(d, 2.0) << length;
  }
  // A refused growth ends the scan with the count so far, and nothing stays allocated.
  int before = 0;
  d = -1;
  boundedInputTestingFailGrowthAfter(1);
  EXPECT_EQ(VOS_sscanf_s(("7 " + text).c_str(), "%d%lf", &before, &d), 1);
  boundedInputTestingFailGrowthAfter(-1);
  EXPECT_EQ(before, 7);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(boundedInputTestingLiveBuffers(), 0);
}

// Where this engine means something else than the C library's sscanf. Each row is what
// this engine does; the comment says what glibc does.
struct Difference {
  const char* input;
  const char* format;
  int result;
  bool stored;     // whether the first destination was written
  uint64_t value;  // the destination's 8 bytes (zeroed before) when written
};

TEST(Scan, DifferencesFromTheCLibrary) {
  const Difference table[] = {
      {"5x", "%d%%", -1, true, 5},        // glibc: 1 (a literal mismatch is no fault there)
      {"5", "%0d", 0, false, 0},          // glibc: width 0 means no width, 1
      {"12u", "%Iu", 1, true, 12},        // I ends the prefix: %i, then a literal u
      {"0x1f", "%p", 1, true, 0},         // no "0x" handling; glibc reads 0x1f
      {"0xg", "%x", 0, false, 0},         // "0x" without a digit fails; glibc: 0, result 1
      {"18446744073709551616", "%llu", 1, true, 0},  // wraps; glibc saturates
      {"123456789012345678901", "%lld", 1, true, 0xB14E9F812F366C35ull},  // wraps; glibc saturates
      {"5d", "%td", -1, false, 0},        // t and j are no size prefixes but literals
      {"5", "%jd", -1, false, 0},
      {"12", "%D", 1, true, 12},          // upper-case letters act as lower-case; glibc: invalid
      {"-12", "%U", 1, true, 0xFFFFFFF4u},
      {"inf", "%lf", 0, false, 0},        // no inf, nan or hexadecimal floats; glibc reads them
      {"0x0f", "%2x", 0, false, 0},       // the prefix uses the width, no digit is left; glibc: 0
      {"-", "%d", -1, false, 0},          // a sign, then the end: -1; glibc: 0
      {"5", "%*d%d", 0, false, 0},        // a completed suppressed field counts; glibc: -1
      {" ", "%n%d", 0, true, 0},          // so does %n; glibc: -1
      {"1.5ex", "%lf", 1, true, 0x3FF8000000000000ull},  // "1.5e" gives 1.5; glibc: 0
  };
  for (const Difference& row : table) {
    uint64_t value = 0;
    EXPECT_EQ(VOS_sscanf_s(row.input, row.format, &value), row.result) << row.input << " / " << row.format;
    EXPECT_EQ(value, row.stored ? row.value : 0) << row.input << " / " << row.format;
  }
  int n = -1;
  int v = 0;
  EXPECT_EQ(VOS_sscanf_s("5", "%d %n", &v, &n), 1);  // glibc stores 1
  EXPECT_EQ(n, -1);
  long double ld = 0;
  EXPECT_EQ(VOS_sscanf_s("0.1", "%Lf", &ld), 1);  // through the double; glibc: strtold
  EXPECT_EQ(ld, static_cast<long double>(0.1));
  double d = -1;
  EXPECT_EQ(VOS_sscanf_s("0x1p3", "%lf", &d), 1);  // the 0 only; glibc: 8
  EXPECT_EQ(d, 0.0);
  // %f stores the double narrowed to float: two roundings. Just above the midpoint between
  // 1 and the next float, the double is the midpoint itself, which then ties to even.
  float f = 0;
  EXPECT_EQ(VOS_sscanf_s("1.00000005960464477539062500001", "%f", &f), 1);
  EXPECT_EQ(f, 1.0f);  // glibc (strtof): 1.00000012
}

}  // namespace
