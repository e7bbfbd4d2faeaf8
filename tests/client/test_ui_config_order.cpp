#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "client_log_capture.h"
#include "ui_config_order.h"
#include "ui_record_io.h"

namespace {

// Every byte of a record different, so any swapped word shows.
template <typename Record>
Record patterned() {
  Record record;
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return record;
}

// Offsets of the 4-byte words that `after` holds byte-reversed; any other change is
// reported as the offset with 1 added, which no expected list holds.
template <typename Record>
std::vector<size_t> swappedWords(const Record& before, const Record& after) {
  static_assert(sizeof(Record) % 4 == 0, "whole words");
  const auto* b = reinterpret_cast<const unsigned char*>(&before);
  const auto* a = reinterpret_cast<const unsigned char*>(&after);
  std::vector<size_t> offsets;
  for (size_t o = 0; o < sizeof(Record); o += 4) {
    if (std::memcmp(a + o, b + o, 4) == 0) continue;
    const bool reversed = a[o] == b[o + 3] && a[o + 1] == b[o + 2] && a[o + 2] == b[o + 1] && a[o + 3] == b[o];
    offsets.push_back(reversed ? o : o + 1);
  }
  return offsets;
}

// A word that reads the same both ways (0, all ones) shows no swap.
std::vector<size_t> without(std::vector<size_t> words, size_t offset, uint32_t value) {
  const uint32_t reversed = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
  if (reversed == value) words.erase(std::find(words.begin(), words.end(), offset));
  return words;
}

std::vector<size_t> sslWords(uint32_t gateways, bool trailing = true) {
  std::vector<size_t> words = {0, 4, 8, 532, 536, 540, 544, 548, 552, 556};
  for (uint32_t i = 0; i < gateways; ++i) {
    for (size_t field : {128u, 132u, 136u}) words.push_back(560 + 140 * i + field);
  }
  if (trailing) {
    words.push_back(2800);
    words.push_back(2932);
  }
  return words;
}

std::vector<size_t> ipsecWords(uint32_t routes, bool trailing = true) {
  std::vector<size_t> words = {0, 4, 392, 396, 784, 788, 920, 988};
  for (uint32_t i = 0; i < routes; ++i) {
    words.push_back(992 + 8 * i);
    words.push_back(996 + 8 * i);
  }
  if (trailing) {
    for (size_t i = 0; i < 6; ++i) words.push_back(1632 + 4 * i);
    for (size_t i = 0; i < 13; ++i) words.push_back(2680 + 4 * i);
  }
  return words;
}

TEST(ConfigOrder, HeaderAndSessionWordsAloneAreSwapped) {
  const auto config = patterned<UISYSCONFIG_S>();
  for (auto convert : {Support_SysConfigHton, Support_SysConfigNtoh}) {
    UISYSCONFIG_S copy = config;
    EXPECT_EQ(0u, convert(&copy));
    EXPECT_EQ((std::vector<size_t>{64, 76, 224, 356}), swappedWords(config, copy));
    EXPECT_EQ(0u, convert(&copy));
    EXPECT_EQ(0, std::memcmp(&copy, &config, sizeof copy));
  }
  const auto session = patterned<UISESSION_S>();
  for (auto convert : {Support_SessionHton, Support_SessionNtoh}) {
    UISESSION_S copy = session;
    EXPECT_EQ(0u, convert(&copy));
    EXPECT_EQ((std::vector<size_t>{0, 4, 8}), swappedWords(session, copy));
  }
}

TEST(ConfigOrder, LanguageTravelsBigEndianAndAutoBootAsStored) {
  UISYSCONFIG_S config = {};
  config.LanguageID = 2052;
  config.AutoBoot = 1;
  Support_SysConfigHton(&config);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&config);
  EXPECT_EQ(0, std::memcmp(bytes + 76, "\x00\x00\x08\x04", 4));
  EXPECT_EQ(0, std::memcmp(bytes + 72, "\x01\x00\x00\x00", 4));
}

// The send side counts the gateways before swapping the count, and never past 16.
TEST(ConfigOrder, SslProfileSendSideWalksTheCountedGatewaysOnly) {
  struct Case {
    uint32_t count;
    uint32_t converted;
  };
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{16, 16}, Case{17, 16}, Case{0xFFFFFFFFu, 16}}) {
    SCOPED_TRACE(c.count);
    auto profile = patterned<UISSL_PROFILE_S>();
    profile.BestNum = c.count;
    UISSL_PROFILE_S sent = profile;
    EXPECT_EQ(0u, Support_SslProfileHton(&sent));
    EXPECT_EQ(without(sslWords(c.converted), 552, c.count), swappedWords(profile, sent));
  }
}

TEST(ConfigOrder, SslProfileReceiveSideRefusesMoreThanSixteenGateways) {
  for (uint32_t count : {0u, 16u}) {
    auto profile = patterned<UISSL_PROFILE_S>();
    profile.BestNum = count;
    UISSL_PROFILE_S wire = profile;
    Support_SslProfileHton(&wire);
    UISSL_PROFILE_S back = wire;
    EXPECT_EQ(0u, Support_SslProfileNtoh(&back)) << count;
    EXPECT_EQ(0, std::memcmp(&back, &profile, sizeof back)) << count;  // the round trip holds
  }
  ClientLogCapture log;
  auto wire = patterned<UISSL_PROFILE_S>();
  Support_PutBe32(reinterpret_cast<char*>(&wire.BestNum), 17);
  UISSL_PROFILE_S back = wire;
  EXPECT_EQ(1u, Support_SslProfileNtoh(&back));
  EXPECT_EQ(17u, back.BestNum);  // the count in host order, the entries and later words as they came
  EXPECT_EQ(sslWords(0, false), swappedWords(wire, back));
  EXPECT_TRUE(log.contains("best gateway num error"));
}

TEST(ConfigOrder, IpsecProfileRoutesFollowTheirCount) {
  struct Case {
    uint32_t count;
    uint32_t converted;
  };
  for (const Case c : {Case{0, 0}, Case{5, 5}, Case{64, 64}, Case{65, 64}}) {
    SCOPED_TRACE(c.count);
    auto profile = patterned<UIIPSEC_PROFILE_S>();
    profile.RouteNum = c.count;
    UIIPSEC_PROFILE_S sent = profile;
    EXPECT_EQ(0u, Support_IpsecProfileHton(&sent));
    EXPECT_EQ(without(ipsecWords(c.converted), 988, c.count), swappedWords(profile, sent));
    if (c.count <= 64) {
      EXPECT_EQ(0u, Support_IpsecProfileNtoh(&sent));
      EXPECT_EQ(0, std::memcmp(&sent, &profile, sizeof sent));
    }
  }
  ClientLogCapture log;
  auto wire = patterned<UIIPSEC_PROFILE_S>();
  Support_PutBe32(reinterpret_cast<char*>(&wire.RouteNum), 65);
  UIIPSEC_PROFILE_S back = wire;
  EXPECT_EQ(1u, Support_IpsecProfileNtoh(&back));
  EXPECT_EQ(65u, back.RouteNum);
  EXPECT_EQ(ipsecWords(0, false), swappedWords(wire, back));
  EXPECT_TRUE(log.contains("route num error"));
}

// A record cut short converts only the words that lie wholly inside what arrived.
TEST(ConfigOrder, ReceiveSideWithinALengthLeavesTheRestAlone) {
  auto profile = patterned<UISSL_PROFILE_S>();
  Support_PutBe32(reinterpret_cast<char*>(&profile.BestNum), 2);
  UISSL_PROFILE_S cut = profile;
  EXPECT_EQ(0u, Support_SslProfileNtohWithin(&cut, 560 + 140 + 134));  // the second entry's delay is cut
  std::vector<size_t> expected = sslWords(1, false);
  expected.push_back(560 + 140 + 128);
  EXPECT_EQ(expected, swappedWords(profile, cut));

  cut = profile;
  EXPECT_EQ(0u, Support_SslProfileNtohWithin(&cut, 554));  // the count itself did not arrive
  EXPECT_EQ((std::vector<size_t>{0, 4, 8, 532, 536, 540, 544, 548}), swappedWords(profile, cut));

  auto config = patterned<UISYSCONFIG_S>();
  UISYSCONFIG_S cutConfig = config;
  EXPECT_EQ(0u, Support_SysConfigNtohWithin(&cutConfig, 78));
  EXPECT_EQ((std::vector<size_t>{64}), swappedWords(config, cutConfig));
}

TEST(ConfigOrder, NullRecordsAreRefused) {
  ClientLogCapture log;
  EXPECT_EQ(1u, Support_SysConfigNtoh(nullptr));
  EXPECT_EQ(1u, Support_SysConfigHton(nullptr));
  EXPECT_EQ(1u, Support_SessionNtoh(nullptr));
  EXPECT_EQ(1u, Support_SessionHton(nullptr));
  EXPECT_EQ(1u, Support_SslProfileNtoh(nullptr));
  EXPECT_EQ(1u, Support_SslProfileHton(nullptr));
  EXPECT_EQ(1u, Support_IpsecProfileNtoh(nullptr));
  EXPECT_EQ(1u, Support_IpsecProfileHton(nullptr));
  EXPECT_TRUE(log.contains("Input NULL Pointer"));
}

}  // namespace
