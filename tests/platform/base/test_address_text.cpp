// IPv4 and IPv6 address texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vos_socket.h"

namespace {

TEST(AddressTextTest, Ipv4Texts) {
  char buffer[VOS_IPV4_TEXT_SIZE];
  EXPECT_EQ(VOS_IpAddrToStr(0xC0A80001u, buffer), buffer);
  EXPECT_STREQ(buffer, "192.168.0.1");
  EXPECT_STREQ(VOS_IpAddrToStr(0xFFFFFFFFu, buffer), "255.255.255.255");
  EXPECT_EQ(VOS_IpAddrToStr(1, nullptr), nullptr);

  EXPECT_EQ(VOS_inet_addr("127.0.0.1"), htonl(0x7F000001u));
  EXPECT_EQ(VOS_inet_addr(nullptr), 0u);

  // Only the text and its terminator are written; the rest of the buffer is untouched.
  std::memset(buffer, 'X', sizeof buffer);
  VOS_inet_ntoa(htonl(0x0A000001u), buffer);
  EXPECT_STREQ(buffer, "10.0.0.1");
  for (size_t i = std::strlen("10.0.0.1") + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'X') << i;
  VOS_inet_ntoa(htonl(0xFFFFFFFFu), buffer);
  EXPECT_STREQ(buffer, "255.255.255.255");
  VOS_inet_ntoa(1, nullptr);
}

TEST(AddressTextTest, Ipv6Texts) {
  struct Case {
    const char* text;
    int result;
    uint16_t groups[8];
  };
  const Case cases[] = {
      {"::1", 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {" ::1 ", 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"\t::1\t", 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::2", 0, {1, 0, 0, 0, 0, 0, 0, 2}},
      {"1:2::3:4", 0, {1, 2, 0, 0, 0, 0, 3, 4}},
      {"::", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"fe80::abcd:EF01", 0, {0xFE80, 0, 0, 0, 0, 0, 0xABCD, 0xEF01}},
      {"1::", 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:7:8", 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ffff:2:3:4:5::8", 0, {0xFFFF, 2, 3, 4, 5, 0, 0, 8}},
      {":1", -1, {}},
      {"1:::2", -1, {}},
      {"1::2::3", -1, {}},
      {"1:2:3:4:5:6:7:8:9", -1, {}},
      {"1:2:", -1, {}},
      {"1:2:3:4:5:6:7::", -1, {}},
      {"::ffff:1.2.3.4", -1, {}},
      {"1.2", -1, {}},
      {"12345::1", -1, {}},
      {"1:2", -1, {}},
      {"g::1", -1, {}},
      {":", -1, {}},
      {"", -1, {}},
      {"  ", -1, {}},
  };
  for (const Case& c : cases) {
    uint16_t groups[8];
    std::memset(groups, 0xAB, sizeof groups);
    EXPECT_EQ(VOS_Ipv6StrToAddr(c.text, groups), c.result) << "'" << c.text << "'";
    if (c.result == 0) {
      for (int i = 0; i < 8; ++i) EXPECT_EQ(groups[i], c.groups[i]) << "'" << c.text << "' group " << i;
    }
  }
  // The length counts before trimming: 39 characters pass, 40 are refused even when
  // blanks make up the excess.
  uint16_t groups[8];
  const std::string padded39 = std::string(36, ' ') + "::1";
  EXPECT_EQ(VOS_Ipv6StrToAddr(padded39.c_str(), groups), 0);
  EXPECT_EQ(VOS_Ipv6StrToAddr((" " + padded39).c_str(), groups), -1);
  const std::string longText(4096, '1');
  EXPECT_EQ(VOS_Ipv6StrToAddr(longText.c_str(), groups), -1);
  EXPECT_EQ(VOS_Ipv6StrToAddr(nullptr, groups), -1);
  EXPECT_EQ(VOS_Ipv6StrToAddr("::1", nullptr), -1);
}

TEST(AddressTextTest, ParserPieces) {
  for (char c : std::string("0123456789abcdefABCDEF")) EXPECT_EQ(Ipv6_IsHexChar(c), 1) << c;
  for (char c : std::string("gG:. x\t")) EXPECT_EQ(Ipv6_IsHexChar(c), 0) << c;
  uint32_t value = 7;
  EXPECT_EQ(Ipv6_HexToU32("fe80", &value), 0);
  EXPECT_EQ(value, 0xFE80u);
  EXPECT_EQ(Ipv6_HexToU32("", &value), -1);
  EXPECT_EQ(value, 0u);
  char text[] = " \t a b \t ";
  EXPECT_STREQ(Ipv6_TrimBlanks(text), "a b");
}

}  // namespace
