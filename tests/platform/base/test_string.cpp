/*
 * Pins down the exact answers of the string helpers, including those where they differ from the C
 * library, such as null input, saturation and refused number forms. Most tests stand alone and
 * call a helper with fixed input, and the parser tests mainly walk tables of text and expected
 * result. The bounded-copy tests share a fixture and three globals: hook() sets the grant and
 * registers a callback, the copy under test calls it when the text does not fit, and the test then
 * reads what was asked. The fixture resets the hook table after each test, so no callback carries
 * over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "vos_hook.h"
#include "vos_string.h"

namespace {

TEST(String, NullPointersGetFixedAnswers) {
  char buf[8] = "ab";
  EXPECT_EQ(VOS_StrLen(nullptr), 0u);
  EXPECT_EQ(VOS_StrNLen(nullptr, 5), 0u);
  EXPECT_EQ(VOS_StrNLen("abcdef", 3), 3u);
  EXPECT_EQ(VOS_StrNLen("ab", 3), 2u);
  EXPECT_EQ(VOS_StrCat(buf, nullptr), buf);
  EXPECT_EQ(VOS_StrCat(nullptr, "x"), nullptr);
  EXPECT_EQ(VOS_StrNCat(buf, nullptr, 3), buf);
  EXPECT_EQ(VOS_StrCpy(buf, nullptr), buf);
  EXPECT_EQ(VOS_StrNCpy(buf, nullptr, 3), buf);
  EXPECT_STREQ(buf, "ab");  // nothing appended or copied
  EXPECT_EQ(VOS_StrCmp(nullptr, nullptr), 0);
  // One null gives 1 on whichever side it stands, so the result tells equal from different but
  // gives no order.
  EXPECT_EQ(VOS_StrCmp(nullptr, "a"), 1);
  EXPECT_EQ(VOS_StrCmp("a", nullptr), 1);
  EXPECT_EQ(VOS_StrNCmp(nullptr, nullptr, 3), 0);
  EXPECT_EQ(VOS_StrNCmp("a", nullptr, 3), 1);
  EXPECT_EQ(VOS_StrNCmp(nullptr, "a", 3), 1);
  EXPECT_EQ(VOS_StrChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(VOS_StrRChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(VOS_StrStr(nullptr, "a"), nullptr);
  EXPECT_EQ(VOS_StrStr("a", nullptr), nullptr);
  EXPECT_EQ(VOS_Strpbrk(nullptr, "a"), nullptr);
  EXPECT_EQ(VOS_Strpbrk("a", nullptr), nullptr);
  EXPECT_EQ(VOS_StrSpn(nullptr, "a"), 0u);
  EXPECT_EQ(VOS_StrSpn("a", nullptr), 0u);
  // Otherwise the standard answers.
  const char* text = "abcabc";
  EXPECT_EQ(VOS_StrRChr(text, 'b'), text + 4);
  EXPECT_EQ(VOS_StrStr(text, "ca"), text + 2);
  // The second argument is a set of characters: 'a' and 'b' match in any order and 'c' stops the
  // count at 2.
  EXPECT_EQ(VOS_StrSpn(text, "ba"), 2u);
  EXPECT_EQ(VOS_StrCat(buf, "cd"), buf);
  EXPECT_STREQ(buf, "abcd");
}

TEST(String, CharactersAreAsciiLettersOnly) {
  // Covers all 256 byte values. The results are widened through unsigned char, because a plain
  // char of 128 or more may be negative and would not match c.
  for (int c = 0; c < 256; ++c) {
    const char b = static_cast<char>(c);
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(VOS_CharIsLower(b), lower ? 1 : 0) << c;
    EXPECT_EQ(VOS_CharIsUpper(b), upper ? 1 : 0) << c;
    // Upper and lower case lie 32 apart in ASCII: 'A' is 65 and 'a' is 97.
    EXPECT_EQ(static_cast<unsigned char>(VOS_CharToLower(b)), upper ? c + 32 : c) << c;
    EXPECT_EQ(static_cast<unsigned char>(VOS_CharToUpper(b)), lower ? c - 32 : c) << c;
  }
  // 0xC4 and 0xE4 also lie 32 apart and are a case pair in Latin-1, yet both must stay as they
  // are. The text is an array because the conversion works in place.
  char text[] = "aZ\xC4\xE4-q";
  VOS_StrToUpper(text);
  EXPECT_STREQ(text, "AZ\xC4\xE4-Q");
  VOS_StrToLower(text);
  EXPECT_STREQ(text, "az\xC4\xE4-q");
  VOS_StrToLower(nullptr);
  VOS_StrToUpper(nullptr);
}

TEST(String, CaseInsensitiveComparisons) {
  EXPECT_EQ(VOS_StrICmp(nullptr, nullptr), 0);
  // Here null sorts before any string, unlike in VOS_StrCmp, where a single null gives 1 on either
  // side.
  EXPECT_LT(VOS_StrICmp(nullptr, "a"), 0);
  EXPECT_GT(VOS_StrICmp("a", nullptr), 0);
  const char* same = "x";
  EXPECT_EQ(VOS_StrICmp(same, same), 0);
  EXPECT_EQ(VOS_StrICmp("HeLLo", "hello"), 0);
  EXPECT_LT(VOS_StrICmp("abc", "ABD"), 0);
  EXPECT_GT(VOS_StrICmp("abcd", "ABC"), 0);
  // Bytes are compared as signed values: 0x80 and above sort below ASCII.
  EXPECT_LT(VOS_StrICmp("\x80", "a"), 0);
  EXPECT_GT(VOS_StrICmp("a", "\xE9"), 0);
  // The result is the plain difference of the signed bytes, -60 - (-28) = -32, so these two are
  // not folded together.
  EXPECT_EQ(VOS_StrICmp("\xC4", "\xE4"), static_cast<signed char>(0xC4) - static_cast<signed char>(0xE4));

  EXPECT_EQ(VOS_StrNiCmp("ABC", "abd", 2), 0);
  EXPECT_LT(VOS_StrNiCmp("ABC", "abd", 3), 0);
  // A null on either side counts as equal here, so a 0 from this function does not mean that two
  // strings were compared.
  EXPECT_EQ(VOS_StrNiCmp(nullptr, "x", 5), 0);
  EXPECT_EQ(VOS_StrNiCmp("x", nullptr, 5), 0);
  EXPECT_EQ(VOS_StrNiCmp("a", "b", 0), 0);
  EXPECT_EQ(VOS_StrNiCmp("Ab", "aB", 10), 0);
  // The shorter string ends first, so the result is its zero terminator minus 'c', or -99.
  EXPECT_EQ(VOS_StrNiCmp("ab", "abc", 10), -'c');
  // Unsigned bytes here: 0x80 and above sort above ASCII.
  EXPECT_EQ(VOS_StrNiCmp("\x80", "a", 1), 0x80 - 'a');
  // Bytes that differ are folded before they are compared and returned.
  EXPECT_EQ(VOS_StrNiCmp("B", "[", 1), 'b' - '[');
}

TEST(String, TrimCutsSpacesOnly) {
  char a[] = "  ab  ";
  char* t = VOS_StrTrim(a);
  // Leading spaces are skipped by moving the returned pointer, and trailing ones are cut in the
  // buffer. A caller that owns the memory must keep the original pointer.
  EXPECT_EQ(t, a + 2);
  EXPECT_STREQ(t, "ab");
  char b[] = "    ";
  // When only spaces are given, the result is the start of the buffer, now empty, and not a
  // pointer to its end.
  EXPECT_EQ(VOS_StrTrim(b), b);
  EXPECT_STREQ(b, "");
  char c[] = "\tab\t ";
  EXPECT_STREQ(VOS_StrTrim(c), "\tab\t");
  char d[] = "x";
  EXPECT_EQ(VOS_StrTrim(d), d);
  EXPECT_EQ(VOS_StrTrim(nullptr), nullptr);
  // This one address must be answered like null before anything is read through it. The unsigned
  // literal and uintptr_t keep the upper half zero on 64-bit builds.
  EXPECT_EQ(VOS_StrTrim(reinterpret_cast<char*>(static_cast<uintptr_t>(0xCCCCCCCCu))), nullptr);
}

TEST(String, Tokens) {
  char text[] = " a,,b ";
  char* context = nullptr;
  // The scan position lives in context, so later calls pass null as the text. A run of delimiters
  // counts as one, so ",," gives no empty token, and text itself is modified.
  EXPECT_STREQ(VOS_StrTok(text, " ,", &context), "a");
  EXPECT_STREQ(VOS_StrTok(nullptr, " ,", &context), "b");
  EXPECT_EQ(VOS_StrTok(nullptr, " ,", &context), nullptr);
  char* empty = nullptr;
  // With neither a text nor a saved position there is nothing to go on with, so the answer is
  // null.
  EXPECT_EQ(VOS_StrTok(nullptr, ",", &empty), nullptr);
  EXPECT_EQ(VOS_StrTok(text, nullptr, &context), nullptr);
  EXPECT_EQ(VOS_StrTok(text, ",", nullptr), nullptr);
}

// The copy-overflow hook: answers a fixed grant and records what it was asked.
uint32_t g_grant = 0;
// Holds the size from the latest call of the hook. hook() does not reset it, so it is only
// meaningful after a copy that did ask.
uint32_t g_asked = 0;
int g_calls = 0;
// The answer replaces the destination size the caller gave, and 0 refuses the copy. The first
// three arguments are ignored.
uint32_t grantFixed(const void*, void*, uint32_t, uint32_t needed) {
  ++g_calls;
  g_asked = needed;
  return g_grant;
}

class SafeCopies : public ::testing::Test {
 protected:
  void TearDown() override { vosHookTableReset(); }
  // Also sets the call counter to zero, so g_calls covers only what follows the latest hook().
  void hook(uint32_t grant) {
    g_grant = grant;
    g_calls = 0;
    VOS_CopyOverflowHookReg(&grantFixed);
  }
};

TEST_F(SafeCopies, CopyWithoutHookCutsAndTerminates) {
  char buf[8];
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 4, "abcdef"), buf);
  EXPECT_STREQ(buf, "abc");
  // Size 4 leaves room for three characters and the terminator, and the byte after them must keep
  // its filler.
  EXPECT_EQ(buf[4], 'Q');
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 8, "abc"), buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 0, "abc"), nullptr);
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 8, nullptr), buf);
  EXPECT_EQ(VOS_StrCpy_Safe(nullptr, 8, "a"), nullptr);
}

TEST_F(SafeCopies, CopyAsksTheHook) {
  char buf[16];
  hook(0);
  std::strcpy(buf, "keep");
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 4, "abcdef"), nullptr);  // refused: untouched
  EXPECT_STREQ(buf, "keep");
  // The hook is asked for six characters plus the terminator.
  EXPECT_EQ(g_asked, 7u);
  // The buffer really has 16 bytes, so this grant is true. The copy writes by the grant and not by
  // the stated 4, so a hook must not grant more than the memory holds.
  hook(16);
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 4, "abcdef"), buf);  // granted more than needed
  EXPECT_STREQ(buf, "abcdef");
  // A grant below the 7 needed still cuts: 3 bytes hold "ab" and the terminator.
  hook(3);
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 2, "abcdef"), buf);
  EXPECT_STREQ(buf, "ab");
  hook(1);
  EXPECT_EQ(VOS_StrCpy_Safe(buf, 8, "abc"), buf);  // fits: the hook is not asked
  EXPECT_EQ(g_calls, 0);
}

TEST_F(SafeCopies, Concatenation) {
  char buf[8] = "abc";
  EXPECT_EQ(VOS_StrCat_Safe(buf, 8, "de"), buf);
  EXPECT_STREQ(buf, "abcde");
  // Five of the 8 bytes hold text, which leaves room for two characters and the terminator.
  EXPECT_EQ(VOS_StrCat_Safe(buf, 8, "fghij"), buf);  // cut to the room left
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(VOS_StrCat_Safe(buf, 8, "z"), buf);  // already full: unchanged
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(VOS_StrCat_Safe(buf, 7, "z"), nullptr);  // its length reaches destSize
  EXPECT_EQ(VOS_StrCat_Safe(buf, 0, "z"), nullptr);
  EXPECT_EQ(VOS_StrCat_Safe(buf, 8, nullptr), buf);
  // No terminator within the size: refused without reading past it.
  char raw[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(VOS_StrCat_Safe(raw, 4, "a"), nullptr);
  hook(64);
  EXPECT_EQ(VOS_StrCat_Safe(raw, 4, "a"), nullptr);  // the hook cannot widen that
  EXPECT_EQ(g_calls, 0);

  char n[8] = "ab";
  // Takes the hook away, so the next calls run under the plain size rules.
  vosHookTableReset();
  EXPECT_EQ(VOS_StrNCat_Safe(n, 8, "cdefgh", 2), n);
  EXPECT_STREQ(n, "abcd");
  EXPECT_EQ(VOS_StrNCat_Safe(n, 8, "xyz", 0), n);
  EXPECT_STREQ(n, "abcd");
  hook(0);
  EXPECT_EQ(VOS_StrNCat_Safe(n, 6, "xyz", 3), nullptr);
  // Counts 4 characters present, 3 to add and the terminator, which is more than the stated size
  // of 6.
  EXPECT_EQ(g_asked, 8u);
  EXPECT_STREQ(n, "abcd");
  // Seven bytes hold the 4 characters present, 2 of the 3 new ones and the terminator.
  hook(7);
  EXPECT_EQ(VOS_StrNCat_Safe(n, 6, "xyz", 3), n);
  EXPECT_STREQ(n, "abcdxy");
  hook(6);
  EXPECT_EQ(VOS_StrNCat_Safe(n, 4, "q", 3), nullptr);  // granted no more than its length
}

TEST_F(SafeCopies, BoundedCopyFollowsStrncpy) {
  char buf[8];
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 8, "ab", 5), buf);
  // Compares all 8 bytes, because a string comparison would stop at the first zero and miss the
  // fill and the untouched tail.
  EXPECT_EQ(std::memcmp(buf, "ab\0\0\0QQQ", 8), 0);  // zero-filled to count
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 8, "abcdef", 3), buf);
  // Just three bytes are written this time; the two zeros are left over from the previous call.
  EXPECT_EQ(std::memcmp(buf, "abc\0\0QQQ", 8), 0);  // no terminator
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 4, "abcdef", 6), buf);  // lowered to the size
  EXPECT_EQ(std::memcmp(buf, "abcdQQQQ", 8), 0);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 0, "a", 1), nullptr);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 8, "a", 0), buf);
  hook(0);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 4, "abcdef", 6), nullptr);
  // The grant lowers the count from 7 to 6, and all 6 bytes go to text with none kept for a
  // terminator.
  hook(6);
  EXPECT_EQ(VOS_StrNCpy_Safe(buf, 4, "abcdefgh", 7), buf);
  EXPECT_EQ(std::memcmp(buf, "abcdefQQ", 8), 0);
}

TEST(String, UrlEncodeAndDecode) {
  char out[32];
  uint32_t length = 99;
  EXPECT_EQ(VOS_urlEncode("a b", 3, out, sizeof out, &length), 0u);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string(out, length), "a%20b");
  // Room is judged by the worst case of three output bytes for each input byte, before the text is
  // looked at. Ten characters need 30 and pass; for the same reason "abc" is refused with 8 bytes
  // below, though it would encode to 3.
  EXPECT_EQ(VOS_urlEncode("Az09'()*-._~!/\xE9", 15, out, sizeof out, &length), 1u);  // 45 > 32
  EXPECT_EQ(VOS_urlEncode("Az09'()*-._~!/\xE9", 10, out, sizeof out, &length), 0u);
  EXPECT_EQ(std::string(out, length), "Az09'()*-.");
  char wide[64];
  EXPECT_EQ(VOS_urlEncode("~!/\xE9", 4, wide, sizeof wide, &length), 0u);
  // Escapes use upper-case hex digits. '!' is escaped although the quote, brackets and star above
  // are not.
  EXPECT_EQ(std::string(wide, length), "~%21%2F%E9");
  EXPECT_EQ(VOS_urlEncode("ab\0cd", 5, out, sizeof out, &length), 0u);  // stops at the zero
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(VOS_urlEncode("abc", 3, out, 8, &length), 1u);
  EXPECT_EQ(VOS_urlEncode(nullptr, 3, out, 9, &length), 1u);
  EXPECT_EQ(VOS_urlEncode("abc", 3, out, 9, nullptr), 1u);

  char decoded[16];
  VOS_urlDecode("a%41+%zz", decoded);
  // A plus turns into a space, and an escape without two hex digits is copied as it stands. The
  // decoder is given no size, so the caller must provide enough room.
  EXPECT_STREQ(decoded, "aA %zz");
  VOS_urlDecode("%e9%2f%4", decoded);
  EXPECT_STREQ(decoded, "\xE9/%4");
  VOS_urlDecode(nullptr, decoded);
  VOS_urlDecode("x", nullptr);
}

TEST(String, UnsignedParsers) {
  // Some rows differ from the C library: "0x" without a digit consumes nothing, and a vertical tab
  // is not skipped as space. A minus wraps within 32 bits, so "-1" gives 4294967295, while a
  // number too large gives the maximum whatever its sign.
  struct Case {
    const char* text;
    int base;
    uint32_t value;
    size_t end;  // offset of the end pointer
  } cases[] = {
      {"0x1A", 0, 26, 4},       {"012", 0, 10, 3},           {"-1", 10, 4294967295u, 2},
      {"4294967296", 10, 4294967295u, 10},                   {" +7z", 10, 7, 3},
      {"z", 10, 0, 0},          {"0x", 16, 0, 0},            {"  0xg", 0, 0, 0},
      {"\t\r\n 42", 10, 42, 6}, {"\v42", 10, 0, 0},          {"-4294967296", 10, 4294967295u, 11},
      {"zz", 36, 1295, 2},      {"19", 8, 1, 1},             {"ff", 16, 255, 2},
      {"0", 0, 0, 1},           {"\xB1", 36, 0, 0},          {"-0x10", 0, 0xFFFFFFF0u, 5},
  };
  for (const Case& c : cases) {
    char* end = nullptr;
    EXPECT_EQ(VOS_strtoul(c.text, &end, c.base), c.value) << c.text;
    // When nothing was parsed, the end pointer must come back at the start of the text, which is
    // offset 0.
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
  }
  EXPECT_EQ(VOS_strtoul("123", nullptr, 10), 123u);
  // Holds its own address as a marker, so the check below shows that null text leaves the end
  // pointer unwritten.
  char* untouched = reinterpret_cast<char*>(&untouched);
  EXPECT_EQ(VOS_strtoul(nullptr, &untouched, 10), 0u);
  EXPECT_EQ(untouched, reinterpret_cast<char*>(&untouched));
  char* end = nullptr;
  EXPECT_EQ(VOS_strtoull("18446744073709551615", &end, 10), ~0ull);
  EXPECT_EQ(VOS_strtoull("18446744073709551616", &end, 10), ~0ull);
  // The largest value and an overflow give the same result, but the digits are consumed to the end
  // even after saturation.
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(VOS_strtoull("-1", nullptr, 0), ~0ull);
  EXPECT_EQ(VOS_strtoull("0x7fffffffffffffff", nullptr, 0), 0x7FFFFFFFFFFFFFFFull);
}

TEST(String, SignedParsersKeepThe32BitLong) {
  char* end = nullptr;
  EXPECT_EQ(VOS_strtol("2147483648", &end, 10), 2147483647);
  EXPECT_EQ(VOS_strtol("-2147483649", &end, 10), INT32_MIN);
  EXPECT_EQ(VOS_strtol("-2147483648", &end, 10), INT32_MIN);
  // The signed parser does skip a vertical tab, and base 0 picks hex from the prefix: 0x1f is 31.
  EXPECT_EQ(VOS_strtol(" \v-0x1f!", &end, 0), -31);
  EXPECT_EQ(*end, '!');
  EXPECT_EQ(VOS_strtol("0xg", &end, 16), 0);  // the 0 is the number
  EXPECT_EQ(*end, 'x');
  // Without an end pointer the signed parser answers 0 and does not parse, while VOS_strtoul above
  // accepts null there.
  EXPECT_EQ(VOS_strtol("5", nullptr, 10), 0);
  EXPECT_EQ(VOS_strtol(nullptr, &end, 10), 0);

  int32_t v = 5;
  EXPECT_EQ(VOS_StrToInt(" -42abc", &v), 0u);
  EXPECT_EQ(v, -42);
  // Overflow saturates and still reports success, so the status alone does not tell that the value
  // was cut.
  EXPECT_EQ(VOS_StrToInt("99999999999", &v), 0u);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(VOS_StrToInt("abc", &v), 22u);
  // Text without digits sets the output to 0, whereas null text leaves it alone.
  EXPECT_EQ(v, 0);
  v = 5;
  EXPECT_EQ(VOS_StrToInt(nullptr, &v), 22u);
  EXPECT_EQ(v, 5);  // untouched
  EXPECT_EQ(VOS_StrToInt("1", nullptr), 22u);
}

TEST(String, ParsersThroughTheScanEngine) {
  uint32_t u = 5;
  EXPECT_EQ(VOS_StrToUint(" 42x", &u), 0u);
  EXPECT_EQ(u, 42u);
  EXPECT_EQ(VOS_StrToUint("-1", &u), 0u);
  EXPECT_EQ(u, 4294967295u);
  // 4294967297 is 2^32 + 1 and keeps its low 32 bits, unlike VOS_StrToInt, which stops at its
  // limit.
  EXPECT_EQ(VOS_StrToUint("4294967297", &u), 0u);
  EXPECT_EQ(u, 1u);  // wraps
  EXPECT_EQ(VOS_StrToUint("x", &u), 22u);
  EXPECT_EQ(u, 0u);
  u = 5;
  EXPECT_EQ(VOS_StrToUint("", &u), 22u);
  EXPECT_EQ(u, 0u);
  u = 5;
  EXPECT_EQ(VOS_StrToUint(nullptr, &u), 22u);
  EXPECT_EQ(u, 5u);

  // The 64-bit result is written across both words. All bits are set, so the check holds for
  // either word order.
  uint32_t words[2] = {7, 7};
  EXPECT_EQ(VOS_StrToUint64("18446744073709551615", words), 0u);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0xFFFFFFFFu);
  uint64_t big = 7;
  EXPECT_EQ(VOS_StrToUint64("4294967296", &big), 0u);
  EXPECT_EQ(big, 4294967296ull);
  EXPECT_EQ(VOS_StrToUint64("-", &big), 22u);
  EXPECT_EQ(big, 0u);
  big = 7;
  EXPECT_EQ(VOS_StrToUint64(nullptr, &big), 22u);
  EXPECT_EQ(big, 7u);
}

TEST(String, StrToDouble) {
  // An exponent needs an explicit sign, so "1.5e+2" is 150 but "1.5e2" fails, and 'd' works like
  // 'e'. A point must be followed by a digit, while other trailing text is ignored.
  struct Case {
    const char* text;
    int32_t result;
    double value;
  } cases[] = {
      {"1.5e+2", 0, 150.0}, {"1.5e2", -1, 0},    {"5.", -1, 0},       {".5", 0, 0.5},
      {"2.5xyz", 0, 2.5},   {" -3.25", 0, -3.25}, {"+4", 0, 4.0},     {"1.5E-1", 0, 0.15},
      {"2d+3", 0, 2000.0},  {"2D-1", 0, 0.2},     {"", -1, 0},        {".", -1, 0},
      {"-", -1, 0},         {"1e+", -1, 0},       {"1e+x", -1, 0},    {"0.000", 0, 0.0},
  };
  for (const Case& c : cases) {
    // A value no row expects, to show that a failed parse leaves the output untouched.
    double d = -99;
    EXPECT_EQ(VOS_StrToDouble(c.text, &d), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    } else {
      EXPECT_EQ(d, -99) << c.text;
    }
  }
  double d = 0;
  // Huge exponents end as soon as the value is infinite or zero.
  EXPECT_EQ(VOS_StrToDouble("1e+2147483647", &d), 0);
  EXPECT_EQ(d, HUGE_VAL);
  EXPECT_EQ(VOS_StrToDouble("1e-2147483648", &d), 0);
  EXPECT_EQ(d, 0.0);
  // Zero times any power of ten must stay zero and not turn into infinity or NaN.
  EXPECT_EQ(VOS_StrToDouble("0e+2147483647", &d), 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(VOS_StrToDouble("1e+99999999999", &d), 0);  // the exponent saturates at 32 bits
  EXPECT_EQ(d, HUGE_VAL);
  EXPECT_EQ(VOS_StrToDouble(nullptr, &d), -1);
  EXPECT_EQ(VOS_StrToDouble("1", nullptr), -1);
}

TEST(String, StrToIpAddr) {
  struct Case {
    const char* text;
    int32_t result;
    uint32_t value;
  } cases[] = {
      {"192.168.1.1", 0, 0xC0A80101u}, {"1.2.3.4", 0, 0x01020304u}, {"001.002.003.004", 0, 0x01020304u},
      {"255.255.255.255", 0, 0xFFFFFFFFu}, {"0.0.0.0", 0, 0},     {"1..2.3", -1, 0},
      {"1.2.3", -1, 0},                 {"1.2.3.4.5", -1, 0},      {"256.1.1.1", -1, 0},
      {"1.2.3.4 ", -1, 0},              {" 1.2.3.4", -1, 0},       {"", -1, 0},
      {".1.2.3", -1, 0},                {"1.2.3.", -1, 0},         {"1.2.3.0004", 0, 0x01020304u},
      {"1.2.3.2560", -1, 0},            {"1.2.3.a", -1, 0},
  };
  for (const Case& c : cases) {
    // The marker must survive a failure, even when earlier parts were already read.
    uint32_t a = 0xDEAD;
    EXPECT_EQ(VOS_StrToIpAddr(c.text, &a), c.result) << c.text;
    EXPECT_EQ(a, c.result == 0 ? c.value : 0xDEADu) << c.text;
  }
  uint32_t a = 0;
  EXPECT_EQ(VOS_StrToIpAddr(nullptr, &a), -1);
  EXPECT_EQ(VOS_StrToIpAddr("1.2.3.4", nullptr), -1);
}

TEST(String, IntToStr) {
  // Exactly fits the longest result: a minus, ten digits and the terminator.
  char buf[12];
  // Written as a subtraction because 2147483648 does not fit in an int. Negating this value would
  // overflow too, so it is the hardest input for the conversion.
  EXPECT_EQ(VOS_IntToStr(-2147483647 - 1, buf), 0u);
  EXPECT_STREQ(buf, "-2147483648");
  EXPECT_EQ(VOS_IntToStr(0, buf), 0u);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(VOS_IntToStr(1, nullptr), 22u);
}

}  // namespace
