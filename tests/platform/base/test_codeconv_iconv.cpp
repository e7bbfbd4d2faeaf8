// ctest-labels: host-only
// The conversions against the host's iconv: every code iconv "GBK" knows, and whole texts.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "vos_codeconv.h"
#include "xkr_mem.h"

namespace {

bool iconvConvert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src = in;
  std::string buffer(in.size() * 4 + 16, '\0');
  char* inPtr = src.data();
  size_t inLeft = src.size();
  char* outPtr = buffer.data();
  size_t outLeft = buffer.size();
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (ok) out->assign(buffer.data(), buffer.size() - outLeft);
  return ok;
}

TEST(CodeConvIconvTest, EveryGbkCodeMatchesIconv) {
  int gbkCodes = 0;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      std::string expected;
      if (!iconvConvert("UTF-16LE", "GBK", gbk, &expected)) continue;
      ++gbkCodes;
      char units[4];
      uint32_t written = 0;
      ASSERT_EQ(VOS_GbkToUnicode(gbk.data(), 2, units, sizeof units, &written), 0u) << std::hex << (lead << 8 | trail);
      ASSERT_EQ(std::string(units, written), expected) << std::hex << (lead << 8 | trail);
      char back[2];
      ASSERT_EQ(VOS_UnicodeToGbk(units, written, back, sizeof back, &written), 0u);
      ASSERT_EQ(std::string(back, written), gbk);
    }
  }
  EXPECT_EQ(gbkCodes, 21791);
}

TEST(CodeConvIconvTest, MixedTextMatchesIconv) {
  const std::string utf8 =
      "Profile \xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE7\xA7\xB0 C:\\Users\\\xE5\xBC\xA0\xE4\xB8\x89\\"
      "AppData \xC2\xA7\xC3\x97\xE2\x80\x94\xE2\x80\xA6\xE3\x80\x81\xEF\xBC\x88x\xEF\xBC\x89";
  std::string expected;
  ASSERT_TRUE(iconvConvert("GBK", "UTF-8", utf8, &expected));
  char* gbk = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(VOS_Utf8ToGbk(utf8.data(), static_cast<uint32_t>(utf8.size()), &gbk, &length), 0u);
  EXPECT_EQ(std::string(gbk, length), expected);
  char* back = nullptr;
  uint32_t backLength = 0;
  ASSERT_EQ(VOS_GbkToUnicodeAlloc(gbk, length, &back, &backLength), 0u);
  EXPECT_EQ(std::string(back, backLength), utf8);
  VOS_Free(gbk);
  VOS_Free(back);
}

}  // namespace
