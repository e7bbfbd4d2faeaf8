#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vos_bounds.h"
#include "vos_hook.h"
#include "vos_print.h"
#include "xkr_mem.h"

namespace {

constexpr unsigned char kUntouched = 0xAA;

// One report seen by the misuse-log hook.
struct Report {
  const void* entry;
  int result;
  std::string text;
  uint32_t length;
};
std::vector<Report> g_reports;

void recordReport(const void* entry, int result, const char* text, uint32_t length) {
  g_reports.push_back({entry, result, text, length});
}

// The engine's "%p": at least eight upper-case hexadecimal digits, no prefix.
std::string pointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(p));
  return text;
}

template <typename Fn>
const void* entryOf(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

class BoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vosHookTableReset();
    g_reports.clear();
    std::memset(buffer, kUntouched, sizeof buffer);
  }
  void TearDown() override { vosHookTableReset(); }

  bool untouchedFrom(size_t from) const {
    for (size_t i = from; i < sizeof buffer; ++i) {
      if (buffer[i] != kUntouched) return false;
    }
    return true;
  }
  bool allZero(size_t n) const {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] != 0) return false;
    }
    return true;
  }

  unsigned char buffer[64];
};

// What a core left in the destination.
enum class After { Untouched, Zeroed16, FirstZero, Copied, Filled16 };

enum class Src { Valid, Null, SameAsDest, DestPlus4 };

struct MemCase {
  const char* name;
  char core;  // 'c' memcpy, 'm' memmove, 's' memset
  bool destNull;
  size_t destMax;
  Src src;
  size_t count;
  BoundsCheckResult expected;
  After after;
};

TEST_F(BoundsTest, MemoryCoresCheckInOrderAndLeaveTheDestinationAsDocumented) {
  const MemCase cases[] = {
      {"destMax 0 before dest null", 'c', true, 0, Src::Null, 99, 34, After::Untouched},
      {"destMax top bit", 'c', false, 0x80000000u, Src::Valid, 4, 34, After::Untouched},
      {"destMax above 32 bits", 'c', false, size_t{0x100000010}, Src::Valid, 4, 34, After::Untouched},
      {"dest null before src null", 'c', true, 16, Src::Null, 4, 22, After::Untouched},
      {"src null before count", 'c', false, 16, Src::Null, 17, 150, After::Zeroed16},
      {"count above destMax before overlap", 'c', false, 16, Src::DestPlus4, 17, 162, After::Zeroed16},
      {"same pointer before overlap", 'c', false, 16, Src::SameAsDest, 8, 0, After::Untouched},
      {"overlap", 'c', false, 16, Src::DestPlus4, 8, 182, After::Zeroed16},
      {"copy", 'c', false, 16, Src::Valid, 16, 0, After::Copied},
      {"move destMax 0", 'm', false, 0, Src::Valid, 4, 34, After::Untouched},
      {"move dest null", 'm', true, 16, Src::Valid, 4, 22, After::Untouched},
      {"move src null", 'm', false, 16, Src::Null, 4, 150, After::Zeroed16},
      {"move count above destMax", 'm', false, 16, Src::Valid, 17, 162, After::Zeroed16},
      {"move overlapping", 'm', false, 16, Src::DestPlus4, 8, 0, After::Copied},
      {"move count 0", 'm', false, 16, Src::Valid, 0, 0, After::Untouched},
      {"set destMax top bit", 's', false, 0x80000000u, Src::Valid, 4, 34, After::Untouched},
      {"set dest null", 's', true, 16, Src::Valid, 4, 22, After::Untouched},
      {"set count above destMax fills", 's', false, 16, Src::Valid, 17, 162, After::Filled16},
      {"set", 's', false, 16, Src::Valid, 16, 0, After::Filled16},
  };
  for (const MemCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    unsigned char source[32];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>('a' + i % 26);
    void* dest = c.destNull ? nullptr : buffer;
    const void* src = c.src == Src::Null ? nullptr
                      : c.src == Src::SameAsDest ? static_cast<const void*>(buffer)
                      : c.src == Src::DestPlus4 ? static_cast<const void*>(buffer + 4)
                                                : static_cast<const void*>(source);
    if (c.src == Src::DestPlus4) std::memcpy(buffer, source, 32);
    unsigned char expectedCopy[16];
    std::memcpy(expectedCopy, src != nullptr ? src : source, sizeof expectedCopy);
    BoundsCheckResult result = 0;
    switch (c.core) {
      case 'c': result = VOS_memcpy_s(dest, c.destMax, src, c.count); break;
      case 'm': result = VOS_memmove_s(dest, c.destMax, src, c.count); break;
      default: result = VOS_memset_s(dest, c.destMax, 'A', c.count); break;
    }
    EXPECT_EQ(result, c.expected);
    switch (c.after) {
      case After::Untouched:
        if (c.src != Src::DestPlus4) {
          EXPECT_TRUE(untouchedFrom(0));
        }
        break;
      case After::Zeroed16: EXPECT_TRUE(allZero(16)); break;
      case After::Copied: EXPECT_EQ(std::memcmp(buffer, expectedCopy, c.count), 0); break;
      case After::Filled16:
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], 'A');
        break;
      case After::FirstZero: break;
    }
    if (c.src != Src::DestPlus4) {
      EXPECT_TRUE(untouchedFrom(c.after == After::Copied ? c.count : 16));
    }
  }
}

struct StrCase {
  const char* name;
  char core;  // 'p' strcpy, 'n' strncpy, 'a' strcat
  const char* initial;  // destination text before the call; null: no terminator at all
  bool destNull;
  size_t destMax;
  const char* src;  // "@1": the destination plus one, "@=": the destination itself
  size_t count;
  BoundsCheckResult expected;
  const char* result;  // destination text afterwards; null: untouched
};

TEST_F(BoundsTest, StringCoresCheckInOrderAndLeaveATerminatedDestination) {
  const StrCase cases[] = {
      {"copy fits", 'p', "", false, 4, "abc", 0, 0, "abc"},
      {"copy one short", 'p', "xyz", false, 3, "abc", 0, 162, ""},
      {"copy destMax 0 before dest null", 'p', "", true, 0, "abc", 0, 34, nullptr},
      {"copy destMax top bit", 'p', "xyz", false, 0x80000000u, "abc", 0, 34, nullptr},
      {"copy dest null", 'p', "", true, 4, "abc", 0, 22, nullptr},
      {"copy src null", 'p', "xyz", false, 4, nullptr, 0, 150, ""},
      {"copy onto itself", 'p', "abc", false, 4, "@=", 0, 0, "abc"},
      {"copy overlapping", 'p', "abcdef", false, 16, "@1", 0, 182, ""},
      {"copy long text", 'p', "", false, 64, "a text longer than twelve bytes", 0, 0, "a text longer than twelve bytes"},
      {"ncopy cut", 'n', "", false, 4, "abcdef", 3, 0, "abc"},
      {"ncopy count 0", 'n', "xyz", false, 4, "abcdef", 0, 0, ""},
      {"ncopy count 4 does not fit", 'n', "xyz", false, 4, "abcdef", 4, 162, ""},
      {"ncopy short source", 'n', "", false, 4, "ab", 10, 0, "ab"},
      {"ncopy count top bit", 'n', "xyz", false, 4, "ab", 0x80000000u, 162, ""},
      {"ncopy src null", 'n', "xyz", false, 4, nullptr, 2, 150, ""},
      {"ncopy destMax 0", 'n', "xyz", false, 0, "ab", 2, 34, nullptr},
      {"ncopy onto itself cuts", 'n', "abcdef", false, 16, "@=", 3, 0, "abc"},
      {"ncopy overlapping", 'n', "abcdef", false, 16, "@1", 3, 182, ""},
      {"cat", 'a', "ab", false, 5, "cd", 0, 0, "abcd"},
      {"cat no room for the terminator", 'a', "ab", false, 4, "cd", 0, 162, ""},
      {"cat without terminator", 'a', nullptr, false, 8, "cd", 0, 150, ""},
      {"cat src null", 'a', "ab", false, 8, nullptr, 0, 150, ""},
      {"cat dest null", 'a', "ab", true, 8, "cd", 0, 22, nullptr},
      {"cat source inside the destination", 'a', "abcdef", false, 16, "@1", 0, 182, ""},
      {"cat onto itself", 'a', "ab", false, 16, "@=", 0, 182, ""},
  };
  for (const StrCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    char* dest = reinterpret_cast<char*>(buffer);
    if (c.initial != nullptr) {
      std::strcpy(dest, c.initial);
    } else {
      std::memset(dest, 'x', c.destMax);
    }
    const std::string before(dest, sizeof buffer);
    const char* src = c.src;
    if (src != nullptr && std::strcmp(src, "@1") == 0) src = dest + 1;
    if (src != nullptr && std::strcmp(src, "@=") == 0) src = dest;
    char* target = c.destNull ? nullptr : dest;
    BoundsCheckResult result = 0;
    switch (c.core) {
      case 'p': result = VOS_strcpy_s(target, c.destMax, src); break;
      case 'n': result = VOS_strncpy_s(target, c.destMax, src, c.count); break;
      default: result = VOS_strcat_s(target, c.destMax, src); break;
    }
    EXPECT_EQ(result, c.expected);
    if (c.result == nullptr) {
      EXPECT_EQ(std::string(dest, sizeof buffer), before);
    } else {
      EXPECT_STREQ(dest, c.result);
    }
  }
}

TEST_F(BoundsTest, ConcatenationStopsWhereItWouldRunIntoItsSource) {
  char* dest = reinterpret_cast<char*>(buffer);
  // The source lies behind the destination's text: appending would overwrite it.
  std::memcpy(dest, "ab\0\0\0xyz", 9);
  EXPECT_EQ(bounded_strcat(dest, 16, dest + 5), 182u);
  EXPECT_EQ(dest[0], '\0');
  // The source's text runs on into the destination.
  std::strcpy(dest, "abcdef");
  EXPECT_EQ(bounded_strcat(dest + 3, 8, dest), 182u);
  EXPECT_EQ(dest[3], '\0');
  // Far enough apart in one buffer: fine.
  std::memcpy(dest, "ab\0\0\0\0\0\0xy", 11);
  EXPECT_EQ(bounded_strcat(dest, 8, dest + 8), 0u);
  EXPECT_STREQ(dest, "abxy");
  EXPECT_EQ(bounded_strcat(dest + 8, 8, dest), 0u);
  EXPECT_STREQ(dest + 8, "xyabxy");
}

// The copies read their source in aligned blocks: every alignment, length and room must
// still give exactly the text, its terminator, and nothing after it.
TEST_F(BoundsTest, CopiesAreExactAtEveryAlignmentLengthAndRoom) {
  std::vector<char> source(1024);
  std::vector<char> target(1024);
  const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 63, 64, 65, 127, 128, 129, 200, 300};
  for (size_t offset = 0; offset < 64; offset += 3) {
    for (size_t length : lengths) {
      char* src = source.data() + offset;
      std::memset(source.data(), 'x', source.size());
      for (size_t i = 0; i < length; ++i) src[i] = static_cast<char>('a' + i % 26);
      src[length] = '\0';
      const std::string text(src);
      for (size_t destMax : {length, length + 1, length + 2, size_t{400}}) {
        if (destMax == 0) continue;
        SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << length << " destMax " << destMax);
        char* dest = target.data() + 64 - offset % 16;
        std::memset(target.data(), '#', target.size());
        const BoundsCheckResult copied = VOS_strcpy_s(dest, destMax, src);
        if (length < destMax) {
          EXPECT_EQ(copied, 0u);
          EXPECT_EQ(std::string(dest), text);
          EXPECT_EQ(dest[length + 1], '#');
        } else {
          EXPECT_EQ(copied, 162u);
          EXPECT_EQ(dest[0], '\0');
        }
        EXPECT_EQ(dest[destMax], '#');

        std::memset(target.data(), '#', target.size());
        const size_t count = length / 2 + 1;
        const size_t kept = count < length ? count : length;
        const BoundsCheckResult cut = VOS_strncpy_s(dest, destMax, src, count);
        if (kept < destMax) {
          EXPECT_EQ(cut, 0u);
          EXPECT_EQ(std::string(dest), text.substr(0, kept));
          EXPECT_EQ(dest[kept + 1], '#');
        } else {
          EXPECT_EQ(cut, 162u);
        }
        EXPECT_EQ(dest[destMax], '#');

        if (destMax < 3) continue;  // "12" and its terminator must fit first
        std::memset(target.data(), '#', target.size());
        std::memcpy(dest, "12", 3);
        const BoundsCheckResult joined = VOS_strcat_s(dest, destMax, src);
        if (length + 2 < destMax) {
          EXPECT_EQ(joined, 0u);
          EXPECT_EQ(std::string(dest), "12" + text);
          EXPECT_EQ(dest[length + 3], '#');
        } else {
          EXPECT_EQ(joined, 162u);
          EXPECT_EQ(dest[0], '\0');
        }
        EXPECT_EQ(dest[destMax], '#');
      }
    }
  }
}

TEST_F(BoundsTest, WrappersReportMisuseWithTheirOwnNameAndEntry) {
  ASSERT_EQ(VOS_BoundsLogHookReg(&recordReport), 0u);
  char text[16];
  const char* src = "abcdef";
  const std::string d = pointerText(buffer);
  const std::string s = pointerText(src);
  const std::string t = pointerText(text);
  struct Row {
    std::function<int()> call;
    const void* entry;
    int result;
    std::string report;
  };
  const Row rows[] = {
      {[&] { return static_cast<int>(VOS_memcpy_s(buffer, 16, src, 17)); }, entryOf(&VOS_memcpy_s), 162,
       "[Zarvo-VOS_memcpy_s]: input invalid: dest: " + d + ", destMax: 16, src: " + s + ", count: 17!\n"},
      {[&] { return static_cast<int>(VOS_memmove_s(buffer, 16, nullptr, 3)); }, entryOf(&VOS_memmove_s), 150,
       "[Zarvo-VOS_memmove_s]: input invalid: dest: " + d + ", destMax: 16, src: 00000000, count: 3!\n"},
      {[&] { return static_cast<int>(VOS_memset_s(buffer, 16, 65, 17)); }, entryOf(&VOS_memset_s), 162,
       "[Zarvo-VOS_memset_s]: input invalid: dest: " + d + ", destMax: 16, c: 65, count: 17!\n"},
      {[&] { return static_cast<int>(VOS_strcpy_s(text, 3, src)); }, entryOf(&VOS_strcpy_s), 162,
       "[Zarvo-VOS_strcpy_s]: input invalid: strDest: " + t + ", destMax: 3, strSrc: " + s + "!\n"},
      {[&] { return static_cast<int>(VOS_strcat_s(text, 0, src)); }, entryOf(&VOS_strcat_s), 34,
       "[Zarvo-VOS_strcat_s]: input invalid: strDest: " + t + ", destMax: 0, strSrc: " + s + "!\n"},
      {[&] { return static_cast<int>(VOS_strncpy_s(text, 4, src, 4)); }, entryOf(&VOS_strncpy_s), 162,
       "[Zarvo-VOS_strncpy_s]: input invalid: strDest: " + t + ", destMax: 4, strSrc: " + s + ", count: 4!\n"},
      // A cut text is reported exactly like an argument fault.
      {[&] { return VOS_snprintf_s(text, 10, 5, "%s", "abcdefgh"); }, entryOf(&VOS_snprintf_s), -1,
       "[Zarvo-VOS_snprintf_s]: input invalid: strDest: " + t + ", destMax: 10, count: 5!\n"},
      {[&] { return VOS_sprintf_s(text, 4, "%d", 1234); }, entryOf(&VOS_sprintf_s), -1,
       "[Zarvo-VOS_sprintf_s]: input invalid: strDest: " + t + ", destMax: 4!\n"},
  };
  for (const Row& row : rows) {
    g_reports.clear();
    EXPECT_EQ(row.call(), row.result);
    ASSERT_EQ(g_reports.size(), 1u) << row.report;
    EXPECT_EQ(g_reports[0].entry, row.entry);
    EXPECT_EQ(g_reports[0].result, row.result);
    EXPECT_EQ(g_reports[0].text, row.report);
    EXPECT_EQ(g_reports[0].length, row.report.size());
  }
  g_reports.clear();
  EXPECT_EQ(VOS_memcpy_s(buffer, 16, src, 4), 0u);
  EXPECT_EQ(VOS_snprintf_s(text, sizeof text, sizeof text - 1, "%s", "ok"), 2);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(BoundsTest, ReportTooLongForItsBufferIsDropped) {
  ASSERT_EQ(VOS_BoundsLogHookReg(&recordReport), 0u);
  const std::string fits(511, 'x');
  const std::string tooLong(512, 'x');
  vosBoundsLog(nullptr, 1, "%s", fits.c_str());
  vosBoundsLog(nullptr, 1, "%s", tooLong.c_str());
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].length, 511u);
}

TEST_F(BoundsTest, ByteFunctionsAnswerNullsAndEdgesAsDocumented) {
  const char text[] = "abcabc";
  EXPECT_EQ(VOS_MemChr(nullptr, 'a', 3), nullptr);
  EXPECT_EQ(VOS_MemChr(text, 'c', 6), text + 2);
  EXPECT_EQ(VOS_MemChr(text, 'c' + 256, 6), text + 2);  // the byte value of c
  EXPECT_EQ(VOS_MemChr(text, 'z', 6), nullptr);
  EXPECT_EQ(VOS_MemScan(nullptr, 'a', 3), nullptr);
  EXPECT_EQ(VOS_MemScan(text, 'c', 6), text + 2);
  EXPECT_EQ(VOS_MemScan(text, 'c', 2), nullptr);
  EXPECT_EQ(VOS_MemCmp(nullptr, text, 3), 0);
  EXPECT_LT(VOS_MemCmp("abc", "abd", 3), 0);
  EXPECT_EQ(VOS_MemCpy(nullptr, text, 0), nullptr);
  EXPECT_EQ(VOS_MemCpy(buffer, nullptr, 0), buffer);
  EXPECT_EQ(VOS_MemCpy(buffer, nullptr, 3), nullptr);
  EXPECT_EQ(VOS_MemCpy(buffer, text, 3), buffer);
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
  EXPECT_EQ(VOS_MemMove(nullptr, text, 3), nullptr);
  EXPECT_EQ(VOS_MemMove(buffer + 1, buffer, 3), buffer + 1);
  EXPECT_EQ(std::memcmp(buffer, "aabc", 4), 0);
  EXPECT_EQ(VOS_MemSet(nullptr, 0, 3), nullptr);
  EXPECT_EQ(VOS_MemSet(buffer, 'z', 2), buffer);
  EXPECT_EQ(std::memcmp(buffer, "zzbc", 4), 0);

  int cmp = 99;
  EXPECT_EQ(VOS_MemCmpEx("abc", "abc", 3, nullptr), -1);
  EXPECT_EQ(VOS_MemCmpEx(nullptr, "abc", 3, &cmp), -1);
  EXPECT_EQ(VOS_MemCmpEx("abd", "abc", 3, &cmp), 0);
  EXPECT_GT(cmp, 0);
  EXPECT_EQ(VOS_MemCpyEx(nullptr, nullptr, 0), 0);
  EXPECT_EQ(VOS_MemCpyEx(nullptr, text, 3), -1);
  EXPECT_EQ(VOS_MemCpyEx(buffer, text, 3), 0);
  EXPECT_EQ(VOS_MemSetEx(buffer, 0, 0), -1);  // the zero size reaches VOS_memset_s as destMax 0
  EXPECT_EQ(VOS_MemSetEx(buffer, 'q', 4), 0);
  EXPECT_EQ(buffer[3], 'q');
  EXPECT_EQ(VOS_MemZeroEx(nullptr, 4), -1);
  EXPECT_EQ(VOS_MemZeroEx(buffer, 0), 0);  // the fill's failure is not looked at
  EXPECT_EQ(VOS_MemZeroEx(buffer, 4), 0);
  EXPECT_TRUE(allZero(4));

  // vosByteCopy handles both directions of overlap.
  char shift[] = "0123456789";
  EXPECT_EQ(vosByteCopy(shift + 2, shift, 5), 0);
  EXPECT_STREQ(shift, "0101234789");
  char back[] = "0123456789";
  EXPECT_EQ(vosByteCopy(back, back + 2, 5), 0);
  EXPECT_STREQ(back, "2345656789");
}

struct OverflowCall {
  const void* entry;
  void* dest;
  uint32_t destSize;
  uint32_t needed;
};
std::vector<OverflowCall> g_overflowCalls;
uint32_t g_grant = 0;
uint32_t grantFixed(const void* entry, void* dest, uint32_t destSize, uint32_t needed) {
  g_overflowCalls.push_back({entry, dest, destSize, needed});
  return g_grant;
}

TEST_F(BoundsTest, SafeFunctionsFollowTheCopyOverflowProtocol) {
  unsigned char source[32];
  std::memset(source, 'S', sizeof source);
  // No hook: the destination size given.
  EXPECT_EQ(VOS_MemCpySafe(buffer, 8, source, 20), buffer);
  EXPECT_EQ(buffer[7], 'S');
  EXPECT_EQ(buffer[8], kUntouched);

  ASSERT_EQ(VOS_CopyOverflowHookReg(&grantFixed), 0u);
  SetUp();
  ASSERT_EQ(VOS_CopyOverflowHookReg(&grantFixed), 0u);
  g_overflowCalls.clear();
  g_grant = 0;  // refuses
  EXPECT_EQ(VOS_MemCpySafe(buffer, 8, source, 20), nullptr);
  EXPECT_EQ(VOS_MemMoveSafe(buffer, 8, source, 20), nullptr);
  EXPECT_EQ(VOS_MemSetSafe(buffer, 8, 'x', 20), nullptr);
  EXPECT_EQ(VOS_MemCpySafeEx(buffer, 8, source, 20), -1);
  EXPECT_EQ(VOS_MemMoveSafeEx(buffer, 8, source, 20), -1);
  EXPECT_EQ(VOS_MemSetSafeEx(buffer, 8, 'x', 20), -1);
  EXPECT_TRUE(untouchedFrom(0));
  ASSERT_EQ(g_overflowCalls.size(), 6u);
  EXPECT_EQ(g_overflowCalls[0].entry, entryOf(&VOS_MemCpySafe));
  EXPECT_EQ(g_overflowCalls[0].dest, buffer);
  EXPECT_EQ(g_overflowCalls[0].destSize, 8u);
  EXPECT_EQ(g_overflowCalls[0].needed, 20u);
  EXPECT_EQ(g_overflowCalls[5].entry, entryOf(&VOS_MemSetSafeEx));

  g_grant = 32;  // the hook's contract: more than needed means all of it
  EXPECT_EQ(VOS_MemCpySafe(buffer, 8, source, 20), buffer);
  EXPECT_EQ(buffer[19], 'S');
  EXPECT_EQ(buffer[20], kUntouched);
  g_grant = 12;
  EXPECT_EQ(VOS_MemSetSafeEx(buffer, 8, 'x', 20), 0);
  EXPECT_EQ(buffer[11], 'x');
  EXPECT_EQ(buffer[12], 'S');

  // Fits: no question asked.
  g_overflowCalls.clear();
  EXPECT_EQ(VOS_MemMoveSafeEx(buffer, 8, source, 8), 0);
  EXPECT_TRUE(g_overflowCalls.empty());

  // Null and zero-size answers.
  EXPECT_EQ(VOS_MemCpySafe(nullptr, 8, source, 0), nullptr);
  EXPECT_EQ(VOS_MemCpySafe(buffer, 0, source, 0), buffer);
  EXPECT_EQ(VOS_MemCpySafe(buffer, 0, source, 4), nullptr);
  EXPECT_EQ(VOS_MemSetSafe(buffer, 8, 'x', 0), buffer);
  EXPECT_EQ(VOS_MemSetSafe(nullptr, 8, 'x', 4), nullptr);
  EXPECT_EQ(VOS_MemCpySafeEx(nullptr, 8, nullptr, 0), 0);
  EXPECT_EQ(VOS_MemCpySafeEx(buffer, 8, nullptr, 4), -1);
  EXPECT_EQ(VOS_MemMoveSafeEx(buffer, 8, source, 0), 0);
  EXPECT_EQ(VOS_MemMoveSafeEx(nullptr, 8, source, 0), -1);
  EXPECT_EQ(VOS_MemSetSafeEx(buffer, 0, 'x', 4), -1);
}

TEST_F(BoundsTest, StrtokSplitsAtAnyDelimiterAndKeepsItsPlace) {
  char text[] = " a,,b ";
  char* context = nullptr;
  EXPECT_STREQ(VOS_strtok_s(text, " ,", &context), "a");
  EXPECT_STREQ(VOS_strtok_s(nullptr, " ,", &context), "b");
  EXPECT_EQ(VOS_strtok_s(nullptr, " ,", &context), nullptr);
  EXPECT_EQ(VOS_strtok_s(nullptr, " ,", &context), nullptr);
  EXPECT_EQ(*context, '\0');

  char last[] = "x;y";
  EXPECT_STREQ(VOS_strtok_s(last, ";", &context), "x");
  EXPECT_STREQ(VOS_strtok_s(nullptr, ";", &context), "y");
  EXPECT_EQ(*context, '\0');

  char* none = nullptr;
  EXPECT_EQ(VOS_strtok_s(nullptr, ";", &none), nullptr);
  EXPECT_EQ(VOS_strtok_s(last, nullptr, &context), nullptr);
  EXPECT_EQ(VOS_strtok_s(last, ";", nullptr), nullptr);
}

int g_refCalls = 0;
uint32_t g_refAnswer = 0;
uint32_t refGetOverride(void*, uint32_t* count) {
  ++g_refCalls;
  if (count != nullptr) *count = 7;
  return g_refAnswer;
}
uint32_t refIncOverride(void*) {
  ++g_refCalls;
  return g_refAnswer;
}

TEST_F(BoundsTest, ReferenceCountWrappersAskTheirOverridesFirst) {
  uint32_t count = 0;
  // A stack buffer is no block: the block module answers as for a foreign address.
  EXPECT_EQ(VOS_MemRefGetHooked(buffer, &count), 22u);
  EXPECT_EQ(VOS_MemRefIncHooked(buffer), 22u);
  ASSERT_EQ(VOS_RefGetHookReg(&refGetOverride), 0u);
  ASSERT_EQ(VOS_RefIncHookReg(&refIncOverride), 0u);
  g_refCalls = 0;
  g_refAnswer = 0;
  EXPECT_EQ(VOS_MemRefGetHooked(buffer, &count), 0u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(VOS_MemRefIncHooked(buffer), 0u);
  EXPECT_EQ(g_refCalls, 2);
  g_refAnswer = 5;  // anything else lets the block module answer
  EXPECT_EQ(VOS_MemRefGetHooked(buffer, &count), 22u);
  EXPECT_EQ(VOS_MemRefIncHooked(buffer), 22u);
  g_refCalls = 0;
  g_refAnswer = 0;
  EXPECT_EQ(VOS_MemRefGetDirect(buffer, &count), 22u);
  EXPECT_EQ(VOS_MemRefIncDirect(buffer), 22u);
  EXPECT_EQ(g_refCalls, 0);
}

TEST_F(BoundsTest, ReferenceCountWrappersReachTheBlockModule) {
  void* block = VOS_Malloc(0x1234, 32);
  ASSERT_NE(block, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(VOS_MemRefGetDirect(block, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(VOS_MemRefIncDirect(block), 0u);
  EXPECT_EQ(VOS_MemRefGetHooked(block, &count), 0u);
  EXPECT_EQ(count, 2u);
  VOS_Free(block);  // drops the extra reference
  VOS_Free(block);
}

TEST_F(BoundsTest, VersionGivesTheBannerAndNumber) {
  char banner[32];
  uint16_t version = 0;
  bounds_version_get(banner, sizeof banner, &version);
  EXPECT_EQ(std::strlen(banner), 19u);
  EXPECT_EQ(version, 0x0201);
  char small[8];
  std::memset(small, 'x', sizeof small);
  bounds_version_get(small, sizeof small, nullptr);
  for (char c : small) EXPECT_EQ(c, '\0');
  bounds_version_get(nullptr, 0, nullptr);
}

}  // namespace
