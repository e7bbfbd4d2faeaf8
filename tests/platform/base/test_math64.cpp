#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "vos_math64.h"

namespace {
uint64_t join(uint32_t high, uint32_t low) { return static_cast<uint64_t>(high) << 32 | low; }
}  // namespace

TEST(Math64, AddAndSubCarryBorrowAndWrap) {
  uint32_t high = 0, low = 0xFFFFFFFFu;
  EXPECT_EQ(VOS_64Add(0, 1, &high, &low), 0u);
  EXPECT_EQ(join(high, low), 0x100000000ull);
  high = 0xFFFFFFFFu, low = 0xFFFFFFFFu;
  EXPECT_EQ(VOS_64Add(0, 2, &high, &low), 0u);
  EXPECT_EQ(join(high, low), 1ull);  // wraps without notice
  EXPECT_EQ(VOS_64Sub(0, 2, &high, &low), 0u);
  EXPECT_EQ(join(high, low), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(VOS_64Add(0, 1, nullptr, &low), 22u);
  EXPECT_EQ(VOS_64Sub(0, 1, &high, nullptr), 22u);

  uint32_t oh = 7, ol = 7;
  EXPECT_EQ(VOS_U64Add(0, 0xFFFFFFFFu, 0, 1, &oh, &ol), 0u);
  EXPECT_EQ(join(oh, ol), 0x100000000ull);
  EXPECT_EQ(VOS_U64Sub(1, 0, 0, 1, &oh, &ol), 0u);
  EXPECT_EQ(join(oh, ol), 0xFFFFFFFFull);
  EXPECT_EQ(VOS_U64Sub(5, 5, 5, 5, &oh, &ol), 0u);
  EXPECT_EQ(join(oh, ol), 0ull);
  oh = ol = 9;
  EXPECT_EQ(VOS_U64Sub(0, 1, 0, 2, &oh, &ol), VOS_U64_NEGATIVE);
  EXPECT_EQ(oh, 9u);  // untouched
  EXPECT_EQ(ol, 9u);
  EXPECT_EQ(VOS_U64Add(0, 0, 0, 0, nullptr, &ol), 22u);
  EXPECT_EQ(VOS_U64Sub(0, 0, 0, 0, &oh, nullptr), 22u);
  VOS_U64AddTo(nullptr, &oh, 1, 1);  // absent word: nothing happens
  VOS_U64SubFrom(&ol, nullptr, 1, 1);
}

TEST(Math64, MultiplyFlagsProductsBeyond64Bits) {
  struct Case {
    uint32_t high, low, factor;
    VosResult result;
    uint64_t product;
  } cases[] = {
      {0x1, 0, 0x80000000u, 0, 0x8000000000000000ull},
      {0x2, 0, 0x80000000u, 74, 0},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFE00000001ull},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, 0xFFFFFFFFFFFFFFFFull},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 2, 74, 0},
      {0x7FFFFFFFu, 0xFFFFFFFFu, 2, 0, 0xFFFFFFFFFFFFFFFEull},
      {0, 0x80000000u, 0, 0, 0},
      {0x12345678u, 0x9ABCDEF0u, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t oh = 5, ol = 5;
    EXPECT_EQ(VOS_64Multi32(c.high, c.low, c.factor, &oh, &ol), c.result) << c.high << " " << c.low;
    EXPECT_EQ(join(oh, ol), c.product);
  }
  uint32_t o = 0;
  EXPECT_EQ(VOS_64Multi32(1, 1, 1, nullptr, &o), 22u);
}

TEST(Math64, DivisionIsExactAndRoundsAtHalfTheDivisorRoundedDown) {
  uint32_t qh, ql, rh, rl, r32;
  EXPECT_EQ(VOS_64Div64(0, 5, 0, 5, &qh, &ql, &rh, &rl), 0u);
  EXPECT_EQ(join(qh, ql), 1u);
  EXPECT_EQ(join(rh, rl), 0u);
  EXPECT_EQ(VOS_64Div64(0, 4, 0, 5, &qh, &ql, &rh, &rl), 0u);
  EXPECT_EQ(join(qh, ql), 0u);
  EXPECT_EQ(join(rh, rl), 4u);
  EXPECT_EQ(VOS_64Div64(0xFFFFFFFFu, 0xFFFFFFFFu, 0x1, 0x1, &qh, &ql, nullptr, nullptr), 0u);
  EXPECT_EQ(join(qh, ql), 0xFFFFFFFFFFFFFFFFull / 0x100000001ull);
  EXPECT_EQ(VOS_64Div64(0x12345678u, 0x9ABCDEF0u, 0, 1, &qh, &ql, &rh, &rl), 0u);
  EXPECT_EQ(join(qh, ql), 0x123456789ABCDEF0ull);
  EXPECT_EQ(VOS_64Div64(0, 1, 0, 0, &qh, &ql, &rh, &rl), 22u);
  EXPECT_EQ(VOS_64Div64(0, 1, 0, 1, nullptr, &ql, &rh, &rl), 22u);
  EXPECT_EQ(VOS_64Div32(0x1, 0x5, 0x10, &qh, &ql, &r32), 0u);
  EXPECT_EQ(join(qh, ql), 0x100000005ull / 16);
  EXPECT_EQ(r32, 5u);
  EXPECT_EQ(VOS_64Div32(0, 1, 0, &qh, &ql, nullptr), 22u);

  struct Case {
    uint32_t dividend, divisor;
    uint64_t rounded;
  } cases[] = {{10, 4, 3}, {9, 4, 2}, {7, 3, 3}, {5, 1, 5}, {0, 7, 0}, {1, 2, 1}, {1, 3, 1}, {2, 5, 1}, {1, 5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VOS_64Div32Round(0, c.dividend, c.divisor, &qh, &ql), 0u);
    EXPECT_EQ(join(qh, ql), c.rounded) << c.dividend << "/" << c.divisor;
  }
  EXPECT_EQ(VOS_64Div32Round(0xFFFFFFFFu, 0xFFFFFFFFu, 2, &qh, &ql), 0u);
  EXPECT_EQ(join(qh, ql), 0x8000000000000000ull);  // the carry reaches the high word
  EXPECT_EQ(VOS_64Div32Round(0, 1, 0, &qh, &ql), 22u);
}

TEST(Math64, Ucs2ToUtf8EncodesOneToThreeBytes) {
  const uint16_t units[] = {0x41, 0x20AC, 0x7FF, 0xD800};
  uint8_t out[12];
  uint32_t written = 0;
  EXPECT_EQ(VOS_Ucs2ToUtf8(units, 4, out, sizeof out, &written), 0u);
  const uint8_t expected[] = {0x41, 0xE2, 0x82, 0xAC, 0xDF, 0xBF, 0xED, 0xA0, 0x80};
  ASSERT_EQ(written, sizeof expected);
  EXPECT_EQ(std::memcmp(out, expected, written), 0);
  EXPECT_EQ(VOS_Ucs2ToUtf8(units, 2, out, 5, &written), 1u);
  EXPECT_EQ(VOS_Ucs2ToUtf8(nullptr, 1, out, 5, &written), 1u);
  EXPECT_EQ(VOS_Ucs2ToUtf8(units, 1, out, 5, nullptr), 1u);
  EXPECT_EQ(VOS_Ucs2ToUtf8(units, 0x60000000u, out, 0xFFFFFFFFu, &written), 1u);  // 3 × count beyond 32 bits
}

TEST(Math64, UintToStrWritesUpperCaseDigitsInBases2To16) {
  char buffer[40];
  VOS_UintToStr(255, buffer, 16);
  EXPECT_STREQ(buffer, "FF");
  VOS_UintToStr(0, buffer, 10);
  EXPECT_STREQ(buffer, "0");
  VOS_UintToStr(0xFFFFFFFFu, buffer, 2);
  EXPECT_STREQ(buffer, std::string(32, '1').c_str());
  VOS_UintToStr(4294967295u, buffer, 10);
  EXPECT_STREQ(buffer, "4294967295");
  std::strcpy(buffer, "keep");
  VOS_UintToStr(5, buffer, 1);
  VOS_UintToStr(5, buffer, 17);
  EXPECT_STREQ(buffer, "keep");
  VOS_UintToStr(5, nullptr, 10);
}

TEST(Random, StaysBelowTheRangeAndRepeatsForOneSeed) {
  EXPECT_EQ(VOS_Random(0), 0u);
  EXPECT_NE(VOS_SetRandomSeed(1234), 0u);  // the mutex release succeeded
  uint32_t first[200];
  for (uint32_t& v : first) v = VOS_Random(1000);
  VOS_SetRandomSeed(1234);
  std::set<uint32_t> seen;
  for (uint32_t v : first) {
    EXPECT_EQ(VOS_Random(1000), v);
    EXPECT_LT(v, 1000u);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 100u);
  for (uint32_t n : {1u, 2u, 0x10000u, 0x12345678u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 300; ++i) EXPECT_LT(VOS_Random(n), n);
  }
}

TEST(Random, LargeRangesReachTheirUpperHalf) {
  // With the product's carry lost, answers for ranges above 16 bits fall short.
  VOS_SetRandomSeed(99);
  uint32_t highest = 0;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = VOS_Random(0xFFFFFFFFu);
    if (v > highest) highest = v;
  }
  EXPECT_GT(highest, 0xF0000000u);
}
