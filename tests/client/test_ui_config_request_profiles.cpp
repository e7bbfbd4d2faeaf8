// ctest-labels: host-only
// The connection profiles: write, read, delete, import, export and link type.
#include "config_request_fixture.h"

namespace {

using namespace config_request_test;

class ProfileRequestTest : public ConfigRequestTest {};

TEST_F(ProfileRequestTest, ProfileWriteSendsTheConvertedRecordFollowedByTheGbkName) {
  const UISSL_PROFILE_S ssl = sslProfile(3);
  const UIIPSEC_PROFILE_S ipsec = ipsecProfile(5);
  struct Case {
    LINK_TYPE type;
    const void* record;
    size_t size;
    uint32_t code;
    uint32_t answerCode;
    std::string key;
  };
  // Either success code sets the flag, whatever the link type.
  const Case cases[] = {
      {LINK_TYPE_SSL, &ssl, sizeof ssl, 5, 0xD0009, cfmKey("CFM_MSGCODE_PROFILE_WRITE_SSL_SUCCESS")},
      {LINK_TYPE_IPSEC, &ipsec, sizeof ipsec, 7, 0xD000D, cfmKey("CFM_MSGCODE_PROFILE_WRITE_IPSEC_SUCCESS")},
      {LINK_TYPE_SSL, &ssl, sizeof ssl, 5, 0xD000D, cfmKey("CFM_MSGCODE_PROFILE_WRITE_IPSEC_SUCCESS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    answer(c.code, c.answerCode);
    resetOuts();
    const Bytes before(static_cast<const uint8_t*>(c.record), static_cast<const uint8_t*>(c.record) + c.size);
    ASSERT_EQ(0u, Cfm_ProfileWrite(kChineseName.c_str(), c.type, c.record, key, &done));
    EXPECT_EQ(1u, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(before, Bytes(static_cast<const uint8_t*>(c.record), static_cast<const uint8_t*>(c.record) + c.size));
    const Bytes body = expectRequest(c.code, kHeadSize + c.size + kChineseNameGbk.size());
    ASSERT_EQ(c.size + kChineseNameGbk.size(), body.size());
    EXPECT_EQ(bytesOf(kChineseNameGbk), slice(body, c.size, kChineseNameGbk.size()));  // no terminator
    if (c.type == LINK_TYPE_SSL) {
      EXPECT_EQ(3u, getBe32(&body[ssl_profile_at::kBestNum]));
      EXPECT_EQ(443u, getBe32(&body[ssl_profile_at::kPort]));
      EXPECT_EQ(0xFFFFFFFFu, getBe32(&body[ssl_profile_at::kDefaultIndex]));
      const size_t thirdGateway = ssl_profile_at::kGateways + 2 * gateway_at::kSize;
      EXPECT_EQ(8445u, getBe32(&body[thirdGateway + gateway_at::kPort]));
      EXPECT_EQ(22u, getBe32(&body[thirdGateway + gateway_at::kDelay]));
      UISSL_PROFILE_S back;
      std::memcpy(&back, body.data(), sizeof back);
      EXPECT_EQ(0u, Support_SslProfileNtoh(&back));
      EXPECT_EQ(before, bytesOf(back));
    } else {
      EXPECT_EQ(5u, getBe32(&body[ipsec_profile_at::kRouteNum]));
      EXPECT_EQ(0x0A000400u, getBe32(&body[ipsec_profile_at::kRoutes + 4 * ipsec_profile_at::kRouteSize]));
      EXPECT_EQ(3600u, getBe32(&body[ipsec_profile_at::kIpsecSaLifetime]));
      EXPECT_EQ("secret", textField(body, ipsec_profile_at::kPreSharedKey, ipsec_profile_at::kPreSharedKeyWidth));
      UIIPSEC_PROFILE_S back;
      std::memcpy(&back, body.data(), sizeof back);
      EXPECT_EQ(0u, Support_IpsecProfileNtoh(&back));
      EXPECT_EQ(before, bytesOf(back));
    }
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile write][ui write profile finish, message code is 0xd0009]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ProfileRequestTest, ProfileRequestsRefuseAnUnknownLinkTypeOrName) {
  const UISSL_PROFILE_S ssl = sslProfile(1);
  UISSL_PROFILE_S out = {};
  EXPECT_EQ(1u, Cfm_ProfileWrite("office.ini", static_cast<LINK_TYPE>(3), &ssl, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile write][profile type is invalid]"));
  EXPECT_EQ(1u, Cfm_ProfileRead("office.ini", static_cast<LINK_TYPE>(3), &out, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile read][profile type is invalid\r\n]"));
  EXPECT_EQ(1u, Cfm_ProfileWrite(kNoGbkName.c_str(), LINK_TYPE_SSL, &ssl, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile write][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileRead(kNoGbkName.c_str(), LINK_TYPE_SSL, &out, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile read][utf8toGBK failed][" + kNoGbkName + "]"));
  LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
  EXPECT_EQ(1u, Cfm_ProfileDelete(kNoGbkName.c_str(), key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile delete][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileInput(kNoGbkName.c_str(), &type, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile input][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileSpecifyLink(kNoGbkName.c_str(), &type, key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile specify link][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileOutput(kNoGbkName.c_str(), "office.ini", key, &done));
  EXPECT_TRUE(log.contains("[Cfm profile output][utf8toGBK failed][" + kNoGbkName + "]"));
  EXPECT_EQ(1u, Cfm_ProfileOutput("C:\\out", kNoGbkName.c_str(), key, &done));
  EXPECT_EQ(kUntouched, static_cast<uint32_t>(type));
  expectOutsUntouched();
  EXPECT_EQ(bytesOf(UISSL_PROFILE_S{}), bytesOf(out));
  EXPECT_TRUE(nothingLeftAllocated());
  expectNothingSent();
}

TEST_F(ProfileRequestTest, ProfileReadFillsTheRecordInHostOrder) {
  struct Case {
    const char* name;
    LINK_TYPE type;
    uint32_t code;
    uint32_t answerCode;
    Bytes wire;      // the body the service answers with
    Bytes expected;  // the record the caller then holds
    uint32_t done;
    std::string key;
    const char* logLine;  // a line the answer must have logged, or null
  };
  auto sslWire = [](const UISSL_PROFILE_S& profile) {
    UISSL_PROFILE_S wire = profile;
    Support_SslProfileHton(&wire);
    return bytesOf(wire);
  };
  auto ipsecWire = [](const UIIPSEC_PROFILE_S& profile) {
    UIIPSEC_PROFILE_S wire = profile;
    Support_IpsecProfileHton(&wire);
    return bytesOf(wire);
  };
  // 17 gateways and 65 routes come back with the count in host order and the entries and
  // the later words as they travelled.
  UISSL_PROFILE_S ssl17 = sslProfile(16);
  ssl17.BestNum = 17;
  const Bytes ssl17Wire = sslWire(ssl17);  // the send side converts 16 entries and the count
  Bytes ssl17Expected = ssl17Wire;
  for (size_t w : ssl_profile_at::kBigEndianHead) swapWord(ssl17Expected.data(), ssl_profile_at::kSize, w);
  UIIPSEC_PROFILE_S ipsec65 = ipsecProfile(64);
  Bytes ipsec65Wire = ipsecWire(ipsec65);
  putBe32(&ipsec65Wire[ipsec_profile_at::kRouteNum], 65);
  Bytes ipsec65Expected = ipsec65Wire;
  for (size_t w : ipsec_profile_at::kBigEndianHead) swapWord(ipsec65Expected.data(), ipsec_profile_at::kSize, w);

  const Case cases[] = {
      {"ssl", LINK_TYPE_SSL, 6, 0xD000B, sslWire(sslProfile(3)), bytesOf(sslProfile(3)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), nullptr},
      {"ssl with 16 gateways", LINK_TYPE_SSL, 6, 0xD000B, sslWire(sslProfile(16)), bytesOf(sslProfile(16)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), nullptr},
      {"ssl with 17 gateways", LINK_TYPE_SSL, 6, 0xD000B, ssl17Wire, ssl17Expected, 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), "best gateway num error"},
      {"ipsec", LINK_TYPE_IPSEC, 8, 0xD000F, ipsecWire(ipsecProfile(64)), bytesOf(ipsecProfile(64)), 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_IPSEC_SUCCESS"), nullptr},
      {"ipsec with 65 routes", LINK_TYPE_IPSEC, 8, 0xD000F, ipsec65Wire, ipsec65Expected, 1,
       cfmKey("CFM_MSGCODE_PROFILE_READ_IPSEC_SUCCESS"), "route num error"},
      // A refusal's body still fills the record; the flag stays as it was.
      {"ssl refused with a body", LINK_TYPE_SSL, 6, 0xD000C, sslWire(sslProfile(2)), bytesOf(sslProfile(2)), 0,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.code, c.answerCode, c.wire);
    resetOuts();
    done = 0;
    Bytes record(ssl_profile_at::kSize, 0);  // the larger record
    ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", c.type, record.data(), key, &done));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(c.expected, slice(record, 0, c.expected.size()));
    const size_t rest = ssl_profile_at::kSize - c.expected.size();
    EXPECT_EQ(Bytes(rest, 0), slice(record, c.expected.size(), rest));
    EXPECT_EQ(bytesOf(std::string("office.ini")), expectRequest(c.code, kHeadSize + 10));
    if (c.logLine != nullptr) {
      EXPECT_TRUE(log.contains(c.logLine));
    }
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile read][ui read profile finish, meaasge code is 0xd000b]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

// Only the bytes the body brought change, and only whole words of them are converted: a
// caller's byte the body did not supply is never taken into a word.
TEST_F(ProfileRequestTest, ProfileReadWithAShortOrMissingBodyKeepsTheCallersBytes) {
  struct Case {
    const char* name;
    uint32_t answerCode;
    size_t bodySize;
    std::string key;
    bool filled;  // index inside the table: the body goes into the record
  };
  const Case cases[] = {
      {"no body, refused", 0xD000C, 0, cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL"), true},
      {"count cut in half", 0xD000B, ssl_profile_at::kBestNum + 2, cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"),
       true},
      {"one gateway and a half", 0xD000B, ssl_profile_at::kGateways + gateway_at::kSize + gateway_at::kDelay + 2,
       cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_SUCCESS"), true},
      {"past the table", 0xD001e, ssl_profile_at::kSize, kFallback, false},
  };
  UISSL_PROFILE_S sent = sslProfile(2);
  UISSL_PROFILE_S wire = sent;
  Support_SslProfileHton(&wire);
  const Bytes wireBytes = bytesOf(wire);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(6, c.answerCode, slice(wireBytes, 0, c.bodySize));
    resetOuts();
    UISSL_PROFILE_S record = patterned<UISSL_PROFILE_S>(9);
    const Bytes callers = bytesOf(record);
    ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &record, key, &done));
    EXPECT_EQ(c.answerCode == 0xD000B ? 1u : kUntouched, done);
    EXPECT_EQ(c.key, key);
    Bytes expected = callers;
    if (c.filled) {
      std::memcpy(expected.data(), wireBytes.data(), c.bodySize);
      Support_SslProfileNtohWithin(expected.data(), c.bodySize);
    }
    EXPECT_EQ(expected, bytesOf(record));
    service.clearScript();
  }
  // The zeroed record a reader prepares stays all zero after a refusal without a body.
  answer(6, 0xD000C);
  UISSL_PROFILE_S cleared = {};
  done = 0;
  ASSERT_EQ(0u, Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &cleared, key, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(bytesOf(UISSL_PROFILE_S{}), bytesOf(cleared));
  EXPECT_TRUE(nothingLeftAllocated());
}

// Delete, import, export and link type.

TEST_F(ProfileRequestTest, ImportReadsTheLinkTypeFromTheAnswer) {
  struct Case {
    const char* name;
    uint32_t answerCode;
    Bytes body;
    uint32_t type;
    uint32_t done;
    std::string key;
  };
  const Case cases[] = {
      {"ssl", 0xD0011, Body(4).be32(0, 1), 1, 1, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"ipsec", 0xD0011, Body(4).be32(0, 2), 2, 1, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"type 5", 0xD0011, Body(4).be32(0, 5), 5, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"no body", 0xD0011, {}, 0, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"half a word", 0xD0011, Bytes{0, 0}, 0, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_SUCCESS")},
      {"too big", 0xD0013, Body(4).be32(0, 1), kUntouched, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_INPUT_TOO_BIG")},
      {"past the table", 0xD0030, Body(4).be32(0, 1), kUntouched, kUntouched, kFallback},
  };
  const std::string path = "C:\\Users\\\xE6\xB5\x8B\\office.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(9, c.answerCode, c.body);
    resetOuts();
    LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
    ASSERT_EQ(0u, Cfm_ProfileInput(path.c_str(), &type, key, &done));
    EXPECT_EQ(c.type, static_cast<uint32_t>(type));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    const Bytes body = expectRequest(9, kHeadSize + path.size() - 1);  // one two-byte GBK character for three
    EXPECT_EQ(path, utf8FromGbk(body));
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile input][ui input profile finish, message code is 0xd0011]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ProfileRequestTest, SpecifyLinkTakesTheTypeFromAnyAnswerInsideTheTable) {
  const std::string specifyFail = cfmKey("CFM_MSGCODE_PROFILE_SPECIFY_FAIL");
  struct Case {
    const char* name;
    uint32_t answerCode;
    Bytes body;
    uint32_t type;
    uint32_t done;
    std::string key;
  };
  const Case cases[] = {
      {"ipsec", 0xD0016, Body(4).be32(0, 2), 2, 1, cfmKey("CFM_MSGCODE_PROFILE_SPECIFY_SUCCESS")},
      {"type 0", 0xD0016, Body(4).be32(0, 0), 0, kUntouched, specifyFail},
      {"no body", 0xD0016, {}, 0, kUntouched, specifyFail},
      {"type 3", 0xD0016, Body(4).be32(0, 3), 3, kUntouched, specifyFail},
      {"ssl, profile missing", 0xD001b, Body(4).be32(0, 1), 1, kUntouched, cfmKey("CFM_MSGCODE_PROFILE_IS_NOT_EXIST")},
      {"past the table", 0xD001e, Body(4).be32(0, 1), kUntouched, kUntouched, kFallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(11, c.answerCode, c.body);
    resetOuts();
    LINK_TYPE type = static_cast<LINK_TYPE>(kUntouched);
    ASSERT_EQ(0u, Cfm_ProfileSpecifyLink(kChineseName.c_str(), &type, key, &done));
    EXPECT_EQ(c.type, static_cast<uint32_t>(type));
    EXPECT_EQ(c.done, done);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(bytesOf(kChineseNameGbk), expectRequest(11, kHeadSize + kChineseNameGbk.size()));
    service.clearScript();
  }
  EXPECT_TRUE(log.contains("[Cfm profile specify link][ui get specify profile finish, meaasge code is 0xd0016]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ProfileRequestTest, ExportCarriesTheNameAtZeroAndThePathAt133) {
  const std::string path = "D:\\\xE6\xB5\x8B\xE8\xAF\x95\\backup";
  answer(10, 0xD0014);
  ASSERT_EQ(0u, Cfm_ProfileOutput(path.c_str(), kChineseName.c_str(), key, &done));
  EXPECT_EQ(1u, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_PROFILE_OUTPUT_SUCCESS"), key);
  const Bytes body = expectRequest(10, kHeadSize + export_at::kSize);
  ASSERT_EQ(export_at::kSize, body.size());
  EXPECT_EQ(kChineseNameGbk, textField(body, export_at::kProfileName, export_at::kProfileNameWidth));
  EXPECT_EQ(path, utf8FromGbk(bytesOf(textField(body, export_at::kDestPath, export_at::kDestPathWidth))));
  EXPECT_EQ(0, body[kChineseNameGbk.size()]);
  EXPECT_EQ("D:\\\xB2\xE2\xCA\xD4\\backup", textField(body, export_at::kDestPath, export_at::kDestPathWidth));
  EXPECT_TRUE(log.contains("[Cfm profile output][ui output profile finish, message code is 0xd0014]"));

  // Texts longer than their fields are cut, each keeping its terminator inside its field.
  service.clearScript();
  answer(10, 0xD001d);
  resetOuts();
  const std::string longName(200, 'a');
  const std::string longPath(300, 'p');
  ASSERT_EQ(0u, Cfm_ProfileOutput(longPath.c_str(), longName.c_str(), key, &done));
  EXPECT_EQ(kUntouched, done);
  EXPECT_EQ(cfmKey("CFM_MSGCODE_PROFILE_OUTPUT_PATH_INVALID"), key);
  const Bytes cut = expectRequest(10, kHeadSize + export_at::kSize);
  ASSERT_EQ(export_at::kSize, cut.size());
  EXPECT_EQ(std::string(export_at::kProfileNameWidth - 1, 'a'),
            textField(cut, export_at::kProfileName, export_at::kProfileNameWidth));
  EXPECT_EQ(0, cut[export_at::kProfileName + export_at::kProfileNameWidth - 1]);
  EXPECT_EQ(std::string(export_at::kDestPathWidth - 1, 'p'),
            textField(cut, export_at::kDestPath, export_at::kDestPathWidth));
  EXPECT_EQ(0, cut[export_at::kDestPath + export_at::kDestPathWidth - 1]);
  EXPECT_TRUE(nothingLeftAllocated());
}

// The requests whose only out value is the success flag.
TEST_F(ProfileRequestTest, SuccessFlagFollowsTheFullAnswerCode) {
  expectSuccessFlagFollowsTheFullAnswerCode({
      {"delete", 12, 0xD0018, [](char* k, uint32_t* d) { return Cfm_ProfileDelete("office.ini", k, d); }},
      {"export", 10, 0xD0014, [](char* k, uint32_t* d) { return Cfm_ProfileOutput("C:\\x", "office.ini", k, d); }},
  });
  EXPECT_TRUE(log.contains("[Cfm profile delete][UI delete profile finish, message code is 0xd0018]"));
  EXPECT_TRUE(nothingLeftAllocated());
}

TEST_F(ProfileRequestTest, WithoutAnAnswerEveryRequestReturnsOneAndTouchesNothing) {
  CallerRecords records;
  expectNoAnswerTouchesNothing(
      records,
      {
          {"[Cfm profile write]", 5, "[ui get connect fd failed!]", "[profile wirte failed]", "[input null pointer]", 2,
           [&](char* k, uint32_t* d) { return Cfm_ProfileWrite("office.ini", LINK_TYPE_SSL, &records.profile, k, d); },
           [&] { return Cfm_ProfileWrite("office.ini", LINK_TYPE_SSL, nullptr, key, &done); }},
          {"[Cfm profile read]", 6, "[ui get connect fd failed!]", "[profile read failed]", "[input null Pointer\r\n]",
           2,
           [&](char* k, uint32_t* d) { return Cfm_ProfileRead("office.ini", LINK_TYPE_SSL, &records.profile, k, d); },
           [&] { return Cfm_ProfileRead(nullptr, LINK_TYPE_SSL, &records.profile, key, &done); }},
          {"[Cfm profile delete]", 12, "[ui get connect fd failed!]", "[profile delete failed]",
           "[input null pointer\r\n]", 2, [](char* k, uint32_t* d) { return Cfm_ProfileDelete("office.ini", k, d); },
           [&] { return Cfm_ProfileDelete("office.ini", key, nullptr); }},
          {"[Cfm profile input]", 9, "[ui get connect fd failed!]", "[profile input failed]", "[input null pointer]", 2,
           [&](char* k, uint32_t* d) { return Cfm_ProfileInput("C:\\office.ini", &records.type, k, d); },
           [&] { return Cfm_ProfileInput("C:\\office.ini", nullptr, key, &done); }},
          {"[Cfm profile output]", 10, "[ui get connect fd failed!]", "[profile output failed]",
           "[input null pointer\r\n]", 4,
           [](char* k, uint32_t* d) { return Cfm_ProfileOutput("C:\\x", "office.ini", k, d); },
           [&] { return Cfm_ProfileOutput(nullptr, "office.ini", key, &done); }},
          {"[Cfm profile specify link]", 11, "[ui get connect fd failed!]", "[profile linktype get failed]",
           "[input null pointer]", 2,
           [&](char* k, uint32_t* d) { return Cfm_ProfileSpecifyLink("office.ini", &records.type, k, d); },
           [&] { return Cfm_ProfileSpecifyLink("office.ini", &records.type, key, nullptr); }},
      });
}

}  // namespace
