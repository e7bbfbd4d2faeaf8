#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui_record_io.h"

namespace {

TEST(RecordIo, WordsAreTakenOnlyWhenTheBodyHoldsAllTheirBytes) {
  const char body[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  uint32_t word = 7;
  EXPECT_TRUE(Support_BodyBe32(body, 6, 0, &word));
  EXPECT_EQ(0x01020304u, word);
  EXPECT_TRUE(Support_BodyLe32(body, 6, 2, &word));
  EXPECT_EQ(0x06050403u, word);
  word = 7;
  EXPECT_FALSE(Support_BodyBe32(body, 6, 3, &word));
  EXPECT_FALSE(Support_BodyLe32(body, 6, 0xFFFFFFFEu, &word));
  EXPECT_EQ(7u, word);
  uint16_t half = 9;
  EXPECT_TRUE(Support_BodyBe16(body, 6, 4, &half));
  EXPECT_EQ(0x0506, half);
  EXPECT_FALSE(Support_BodyBe16(body, 6, 5, &half));
}

TEST(RecordIo, CopyTakesTheBytesTheBodyHolds) {
  const char body[5] = {'a', 'b', 'c', 'd', 'e'};
  char dest[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(2u, Support_BodyCopy(body, 5, 3, dest, 4));
  EXPECT_EQ(std::string("dexx"), std::string(dest, 4));
  EXPECT_EQ(0u, Support_BodyCopy(body, 5, 5, dest, 4));
}

TEST(RecordIo, TextFieldsAreTerminatedOrCleared) {
  char body[12] = "abc";
  std::memcpy(body + 4, "01234567", 8);  // a full field of 8 without its terminator
  char dest[8];

  std::memset(dest, 'x', sizeof dest);
  EXPECT_TRUE(Support_BodyText(body, 12, 0, dest, 4));
  EXPECT_STREQ("abc", dest);
  EXPECT_EQ('x', dest[4]);  // only the text and its terminator

  std::memset(dest, 'x', sizeof dest);
  EXPECT_TRUE(Support_BodyText(body, 12, 4, dest, 8));
  EXPECT_EQ(std::string(8, '\0'), std::string(dest, 8));

  // Cut short: taken when the terminator came, left alone when it did not.
  std::memset(dest, 'x', sizeof dest);
  EXPECT_TRUE(Support_BodyText(body, 4, 0, dest, 8));
  EXPECT_STREQ("abc", dest);
  std::memset(dest, 'x', sizeof dest);
  EXPECT_FALSE(Support_BodyText(body, 10, 4, dest, 8));
  EXPECT_EQ(std::string(8, 'x'), std::string(dest, 8));
}

TEST(RecordIo, PutTextClearsAFieldTheTextDoesNotFit) {
  char field[4];
  std::memset(field, 'x', sizeof field);
  EXPECT_EQ(0u, Support_PutText(field, 4, "abc"));
  EXPECT_STREQ("abc", field);
  EXPECT_EQ(1u, Support_PutText(field, 4, "abcd"));
  EXPECT_EQ(std::string(4, '\0'), std::string(field, 4));

  char out[5];
  const char unterminated[4] = {'w', 'x', 'y', 'z'};
  EXPECT_STREQ("wxyz", Support_FieldText(unterminated, 4, out));

  char be[4];
  Support_PutBe32(be, 0x0A0B0C0Du);
  EXPECT_EQ(std::string("\x0A\x0B\x0C\x0D", 4), std::string(be, 4));
}

}  // namespace
