/*
 * Checks the conversions between GBK, UTF-8 and 16-bit units, along with the two lookup tables
 * behind the single-code lookups. The fixture compares the count of live memory blocks before and
 * after a test, so a leaked or doubly counted buffer fails the test that caused it. Table-driven
 * tests send their input through convert(), which checks the out parameters, copies the text and
 * frees it. Other tests call the conversions directly to pin down argument checks, buffer room and
 * units of length. Allocation failures are injected through a budget shared by the whole process,
 * which has to be switched off again after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vos_codeconv.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {

// Every test proves that what a conversion hands out is all the caller has to free.
class CodeConvTest : public testing::Test {
 protected:
  // The baseline is taken per test, so blocks that were already live beforehand do not count as
  // leaks.
  void SetUp() override { liveBefore_ = vosMemTestingLiveBlocks(); }
  void TearDown() override {
    // A test may end with a failure budget still armed, as FailedAllocationsHandOutNothing does;
    // clearing it here keeps it from reaching the next test.
    vosMemTestingFailAfter(-1);
    EXPECT_EQ(vosMemTestingLiveBlocks(), liveBefore_) << "a conversion leaked a block";
  }

  // Runs an allocating conversion; on success frees the text and returns it as a string.
  static bool convert(uint32_t (*fn)(const char*, uint32_t, char**, uint32_t*), const std::string& in,
                      std::string* out) {
    // The pointer has to start null, because the conversions refuse an out pointer that already
    // holds a buffer.
    char* text = nullptr;
    // A marker no test input produces as a length, so a write on the failure path shows up.
    uint32_t length = 0xDEAD;
    const uint32_t rc = fn(in.data(), static_cast<uint32_t>(in.size()), &text, &length);
    if (rc != 0) {
      EXPECT_EQ(text, nullptr) << "a failed conversion handed out a buffer";
      EXPECT_EQ(length, 0xDEADu) << "a failed conversion wrote the out length";
      return false;
    }
    // Success without a buffer counts as empty text; VOS_GbkToUnicodeAlloc answers zero-length
    // input this way. There is nothing to free and the length is not looked at.
    if (text == nullptr) {
      out->clear();
      return true;
    }
    // The terminator lies just past the reported length, so the buffer must hold length + 1 bytes.
    EXPECT_EQ(text[length], '\0') << "the text handed out is not terminated";
    out->assign(text, length);
    VOS_Free(text);
    return true;
  }

  long liveBefore_ = 0;
};

TEST_F(CodeConvTest, TablesAreSortedExactInversesWithoutZero) {
  for (uint32_t i = 0; i < VOS_GBK_TABLE_SIZE; ++i) {
    const VosCodePair& forward = GbkToUnicodeTable[i];
    const VosCodePair& inverse = UnicodeToGbkTable[i];
    if (i > 0) {
      // Strictly less, so a duplicate key fails as well as a misplaced one.
      ASSERT_LT(GbkToUnicodeTable[i - 1].key, forward.key);
      ASSERT_LT(UnicodeToGbkTable[i - 1].key, inverse.key);
    }
    // Zero is what the lookups return for an unknown key, so a zero value could not be told from a
    // miss.
    ASSERT_NE(forward.value, 0u);
    // Looking up a value in the opposite direction must lead back to its key. Doing this from both
    // tables shows that neither holds a pair the other lacks.
    ASSERT_EQ(VOS_GetGbkByUnicode(forward.value), forward.key) << std::hex << forward.key;
    ASSERT_EQ(VOS_GetUnicodeByGbk(inverse.value), inverse.key) << std::hex << inverse.key;
  }
  // The whole two-byte space, first and last entries included.
  EXPECT_EQ(GbkToUnicodeTable[0].key, 0x8140u);
  EXPECT_EQ(GbkToUnicodeTable[VOS_GBK_TABLE_SIZE - 1].key, 0xFEFEu);
}

TEST_F(CodeConvTest, LookupsOfKnownAndUnknownKeys) {
  struct Case {
    uint32_t gbk;
    uint32_t unicode;
  };
  const Case known[] = {
      {0xA2E3, 0x20AC},  // the euro sign
      {0xA8BC, 0xE7C7},  // GB 18030-2000's private-use value, not the later edition's
      {0xFE51, 0xE816},  {0xFE52, 0xE817}, {0xFE90, 0xE854}, {0xFEA0, 0xE864},
      {0xA6D9, 0xE78D},  {0xA6F3, 0xE796}, {0xB0A1, 0x554A}, {0x8140, 0x4E02},
  };
  for (const Case& c : known) {
    EXPECT_EQ(VOS_GetUnicodeByGbk(c.gbk), c.unicode) << std::hex << c.gbk;
    EXPECT_EQ(VOS_GetGbkByUnicode(c.unicode), c.gbk) << std::hex << c.unicode;
  }
  // Codes just outside the two-byte ranges: lead bytes 80 and FF, trail bytes 00, 7F and FF, and
  // plain ASCII, which the tables leave out. 0x1A2E3 has the euro's A2E3 in its low 16 bits, so a
  // lookup that cut the key to 16 bits would wrongly find it.
  for (uint32_t code : {0u, 0x41u, 0x8040u, 0x80FFu, 0x8100u, 0x817Fu, 0xFF40u, 0xFFFFu, 0x1A2E3u})
    EXPECT_EQ(VOS_GetUnicodeByGbk(code), 0u) << std::hex << code;
  // 0xE865 comes right after 0xE864, the value of FEA0, and 0x120AC would become the euro's 0x20AC
  // if cut to 16 bits.
  for (uint32_t cp : {0u, 0x41u, 0xA0u, 0xD800u, 0xE865u, 0xFFFFu, 0x120ACu})
    EXPECT_EQ(VOS_GetGbkByUnicode(cp), 0u) << std::hex << cp;
}

TEST_F(CodeConvTest, Utf8ToGbkCases) {
  struct Case {
    const char* name;
    std::string utf8;
    bool ok;
    std::string gbk;
  };
  // A character cut off by the end of the input is dropped, but a malformed sequence before the
  // end fails the whole text. For the euro, E2 82 AC decodes to 0x2000 + 0x80 + 0x2C = 0x20AC,
  // which maps to A2 E3. Strings with a zero byte need an explicit length, and literals are split
  // where a following letter such as b would be read as part of the hex escape.
  const Case cases[] = {
      {"ascii unchanged", "abc", true, "abc"},
      {"every ascii byte", std::string("\x01\x7F !/.~", 7), true, std::string("\x01\x7F !/.~", 7)},
      {"euro", "\xE2\x82\xAC", true, "\xA2\xE3"},
      {"A8BC private use", "\xEE\x9F\x87", true, "\xA8\xBC"},
      {"FE51 private use", "\xEE\xA0\x96", true, "\xFE\x51"},
      {"chinese and ascii", "a\xE4\xB8\xAD\xE6\x96\x87/b", true, "a\xD6\xD0\xCE\xC4/b"},
      {"two-byte utf-8", "\xC2\xA7", true, "\xA1\xEC"},
      {"zero byte dropped", std::string("a\0b", 3), true, "ab"},
      {"only a zero byte", std::string("\0", 1), true, ""},
      {"cut three-byte character dropped", "ab\xE4\xB8", true, "ab"},
      {"cut two-byte character dropped", "ab\xC2", true, "ab"},
      {"stray continuation", "a\x80" "b", false, ""},
      {"continuation missing", "\xE4\x41\x41", false, ""},
      {"lead F8", "\xF8\x88\x80\x80\x80", false, ""},
      {"lead FF", "\xFF", false, ""},
      {"four-byte character", "\xF0\x9F\x98\x80", false, ""},
      {"no GBK code (U+00A0)", "x\xC2\xA0", false, ""},
      {"overlong slash C0 AF", "a\xC0\xAF" "b", false, ""},
      {"overlong dot C0 AE", "\xC0\xAE\xC0\xAE", false, ""},
      {"overlong C1 BF", "\xC1\xBF", false, ""},
      {"overlong three-byte slash", "\xE0\x80\xAF", false, ""},
      {"overlong through F0", "\xF0\x80\xAF", false, ""},
      {"encoded surrogate", "\xED\xA0\x80", false, ""},
      {"last before surrogates", "\xED\x9F\xBF", false, ""},  // U+D7FF has no GBK code
      // Long ASCII runs, which the conversions take several bytes at a time.
      {"zero byte inside a long run", std::string("abcdefg\0hijklmnopq", 18), true, "abcdefghijklmnopq"},
      {"character between long runs", "abcdefghi\xE2\x82\xAC" "jklmnopqr", true, "abcdefghi\xA2\xE3" "jklmnopqr"},
      {"stray continuation after a long run", "abcdefghijklmnop\x80", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(convert(VOS_Utf8ToGbk, c.utf8, &out), c.ok) << c.name;
    // On failure convert() leaves out untouched, so there is no text to compare.
    if (c.ok) {
      EXPECT_EQ(out, c.gbk) << c.name;
    }
  }
}

// The allocating conversion against its two steps run one after the other (UTF-8 to
// units, units to GBK), over texts made of pieces that each take a different path: the
// same result, the same bytes, and the second allocation made exactly when the first
// step succeeds.
TEST_F(CodeConvTest, Utf8ToGbkAgreesWithItsTwoSteps) {
  // Pieces can also join: E4 B8 followed by 80 forms the valid U+4E00, while E4 B8 is dropped at
  // the end of a text and an error before a letter. C2 A0 decodes but has no GBK code, so it fails
  // only in the second step.
  const std::string pieces[] = {
      "a", "abcdefghij", std::string("\0", 1), "\xC2\xA7", "\xC2\xA0", "\xE4\xB8\xAD",
      "\xE7\xBD\x91\xE7\xBD\x91\xE7\xBD\x91", "\xEE\x9F\x87", "\xEF\xBF\xBF", "\xED\xA0\x80",
      "\xED\x9F\xBF", "\xE0\x80\xAF", "\xE0\xA0\x80", "\x80", "\xC0\xAF", "\xF0\x9F\x98\x80", "\xE4\xB8", "\xC2",
  };
  // Allocations a call makes, told apart by whether one more fits a budget of two.
  const auto allocationsOf = [](const std::function<void()>& call) {
    // If the call used up both allocations the probe fails; otherwise the probe succeeds and must
    // be freed for the leak check. A result of 2 therefore means at least two, and 1 means at most
    // one.
    vosMemTestingFailAfter(2);
    call();
    void* probe = VOS_Malloc(0, 8);
    vosMemTestingFailAfter(-1);
    if (probe == nullptr) return 2;
    VOS_Free(probe);
    return 1;
  };
  // A fixed seed gives the same texts on each run, so a failure can be reproduced.
  uint32_t seed = 12345;
  const auto random = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a generator repeat after short periods.
    return (seed >> 16) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string utf8;
    // One to eight pieces, so the text is never empty; VOS_Utf8ToGbk refuses empty input.
    for (uint32_t n = 1 + random(8); n > 0; --n) utf8 += pieces[random(std::size(pieces))];
    const auto size = static_cast<uint32_t>(utf8.size());

    // A unit takes at least one byte of UTF-8, so one unit per input byte is always enough room.
    std::vector<uint16_t> units(size);
    uint32_t unitCount = 0;
    const bool unitsOk = VOS_Utf8ToUcs2(utf8.data(), size, units.data(), size, &unitCount) == 0;
    // A unit becomes at most two GBK bytes. VOS_UnicodeToGbk also counts its input in bytes, hence
    // the doubled unit count in both places below.
    std::string wanted(2 * unitCount, '\0');
    uint32_t wantedLength = 0;
    const bool gbkOk = unitsOk && VOS_UnicodeToGbk(units.data(), 2 * unitCount, wanted.data(), 2 * unitCount,
                                                   &wantedLength) == 0;

    std::string got;
    bool ok = false;
    const int allocations = allocationsOf([&] { ok = convert(VOS_Utf8ToGbk, utf8, &got); });
    ASSERT_EQ(ok, gbkOk) << testing::PrintToString(utf8);
    EXPECT_EQ(allocations, unitsOk ? 2 : 1) << testing::PrintToString(utf8);
    if (ok) {
      // ASCII fills one byte of the two reserved per unit, so the buffer may be longer than the
      // result: "a" and the euro reserve 4 bytes and use 3.
      ASSERT_EQ(got, wanted.substr(0, wantedLength)) << testing::PrintToString(utf8);
    }
  }
}

// VOS_GbkToUnicodeAlloc hands out UTF-8, not 16-bit units. Unlike the opposite direction, it
// rejects a character cut off at the end instead of dropping it.
TEST_F(CodeConvTest, GbkToUtf8Cases) {
  struct Case {
    const char* name;
    std::string gbk;
    bool ok;
    std::string utf8;
  };
  const Case cases[] = {
      {"ascii", "abc", true, "abc"},
      {"euro", "\xA2\xE3", true, "\xE2\x82\xAC"},
      {"mixed", "a\xD6\xD0\xCE\xC4/b", true, "a\xE4\xB8\xAD\xE6\x96\x87/b"},
      {"A8BC", "\xA8\xBC", true, "\xEE\x9F\x87"},
      {"lone lead at the end", "ab\xB0", false, ""},
      {"byte 0x80", "a\x80" "b", false, ""},
      {"byte 0xFF", "\xFF\xA1", false, ""},
      {"trail 0x7F", "\xB0\x7F", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(convert(VOS_GbkToUnicodeAlloc, c.gbk, &out), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(out, c.utf8) << c.name;
    }
  }
}

TEST_F(CodeConvTest, EveryTableEntryRoundTripsThroughTheTextConversions) {
  std::string gbk;
  for (const VosCodePair& pair : GbkToUnicodeTable) {
    // GBK text stores the lead byte first, so key 0xA2E3 is appended as A2 E3.
    gbk.push_back(static_cast<char>(pair.key >> 8));
    gbk.push_back(static_cast<char>(pair.key & 0xFF));
  }
  std::string utf8;
  ASSERT_TRUE(convert(VOS_GbkToUnicodeAlloc, gbk, &utf8));
  std::string back;
  ASSERT_TRUE(convert(VOS_Utf8ToGbk, utf8, &back));
  EXPECT_EQ(back, gbk);
}

TEST_F(CodeConvTest, EmptyInputAndOutPointerRules) {
  char* text = nullptr;
  uint32_t length = 77;
  // The two conversions differ on empty input: this one reports an error, the other succeeds
  // without a buffer. Neither touches the length, which stays 77.
  EXPECT_EQ(VOS_Utf8ToGbk("abc", 0, &text, &length), 1u);
  EXPECT_EQ(VOS_GbkToUnicodeAlloc("abc", 0, &text, &length), 0u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 77u);

  // A buffer the caller already holds is neither freed nor overwritten.
  char callerBuffer[4] = "old";
  text = callerBuffer;
  EXPECT_EQ(VOS_Utf8ToGbk("abc", 3, &text, &length), 1u);
  EXPECT_EQ(VOS_GbkToUnicodeAlloc("abc", 3, &text, &length), 1u);
  EXPECT_EQ(text, callerBuffer);
  EXPECT_STREQ(callerBuffer, "old");

  // Back to null, or the calls below would be refused for the held buffer rather than for the null
  // argument under test.
  text = nullptr;
  EXPECT_EQ(VOS_Utf8ToGbk(nullptr, 3, &text, &length), 1u);
  EXPECT_EQ(VOS_Utf8ToGbk("abc", 3, nullptr, &length), 1u);
  EXPECT_EQ(VOS_Utf8ToGbk("abc", 3, &text, nullptr), 1u);
  EXPECT_EQ(VOS_GbkToUnicodeAlloc(nullptr, 3, &text, &length), 1u);
  EXPECT_EQ(VOS_GbkToUnicodeAlloc("abc", 3, nullptr, &length), 1u);
  EXPECT_EQ(VOS_GbkToUnicodeAlloc("abc", 3, &text, nullptr), 1u);
  EXPECT_EQ(text, nullptr);
}

TEST_F(CodeConvTest, FailedAllocationsHandOutNothing) {
  // Budget 0 fails the first allocation. Budget 1 lets the first through and fails the second, and
  // TearDown then shows whether the first block was released.
  for (long budget : {0L, 1L}) {
    vosMemTestingFailAfter(budget);
    std::string out;
    EXPECT_FALSE(convert(VOS_Utf8ToGbk, "a\xE2\x82\xAC", &out)) << budget;
    // The call above has used up the budget, so it is armed again.
    vosMemTestingFailAfter(budget);
    EXPECT_FALSE(convert(VOS_GbkToUnicodeAlloc, "a\xA2\xE3", &out)) << budget;
  }
}

TEST_F(CodeConvTest, FixedBufferConversionsCheckTheirRoom) {
  uint8_t units[8];
  uint32_t written = 99;
  // Room and written length are in bytes here: two units need 4, and room for 3 is refused.
  EXPECT_EQ(VOS_GbkToUnicode("a\xA2\xE3", 3, units, 4, &written), 0u);
  EXPECT_EQ(written, 4u);
  // Units are stored low byte first, so U+20AC appears as AC 20.
  EXPECT_EQ(std::memcmp(units, "a\0\xAC\x20", 4), 0);
  EXPECT_EQ(VOS_GbkToUnicode("a\xA2\xE3", 3, units, 3, &written), 1u);
  EXPECT_EQ(VOS_GbkToUnicode(nullptr, 3, units, 8, &written), 1u);
  EXPECT_EQ(VOS_GbkToUnicode("a", 1, nullptr, 8, &written), 1u);
  EXPECT_EQ(VOS_GbkToUnicode("a", 1, units, 8, nullptr), 1u);

  char gbk[4];
  const uint8_t euroAndA[] = {0xAC, 0x20, 'a', 0};
  EXPECT_EQ(VOS_UnicodeToGbk(euroAndA, 4, gbk, 3, &written), 0u);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(std::memcmp(gbk, "\xA2\xE3" "a", 3), 0);
  // The euro alone fills the 2 bytes, leaving no room for the letter.
  EXPECT_EQ(VOS_UnicodeToGbk(euroAndA, 4, gbk, 2, &written), 1u);
  EXPECT_EQ(VOS_UnicodeToGbk(euroAndA, 3, gbk, 4, &written), 1u);  // half a unit
  // U+00A0 in low-byte-first order, a character without a GBK code.
  const uint8_t nbsp[] = {0xA0, 0x00};
  EXPECT_EQ(VOS_UnicodeToGbk(nbsp, 2, gbk, 4, &written), 1u);

  const uint8_t eightAscii[] = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0};
  char gbkLong[8];
  EXPECT_EQ(VOS_UnicodeToGbk(eightAscii, 16, gbkLong, 7, &written), 1u) << "no room for the eighth";
  EXPECT_EQ(VOS_UnicodeToGbk(eightAscii, 16, gbkLong, 8, &written), 0u);
  EXPECT_EQ(std::string(gbkLong, written), "abcdefgh");

  uint16_t ucsLong[10];
  // The maximum counts units, not bytes. Input longer than twice the maximum is refused; here 20
  // is not above 2 x 10, so the call succeeds with the first ten letters.
  EXPECT_EQ(VOS_Utf8ToUcs2("abcdefghijklmnopqrst", 20, ucsLong, 10, &written), 0u) << "stops at its maximum";
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(ucsLong[9], u'j');

  uint16_t ucs[4];
  EXPECT_EQ(VOS_Utf8ToUcs2("abcde", 5, ucs, 2, &written), 1u);  // 2 x 2 < 5
  EXPECT_EQ(VOS_Utf8ToUcs2("abcd", 4, ucs, 2, &written), 0u);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(VOS_Utf8ToUcs2("\xE2\x82\xAC" "a", 4, ucs, 4, &written), 0u);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(ucs[0], 0x20ACu);
  EXPECT_EQ(ucs[1], u'a');
  EXPECT_EQ(VOS_Utf8ToUcs2(nullptr, 1, ucs, 4, &written), 1u);
}

}  // namespace
