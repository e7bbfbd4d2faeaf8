#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui_msg_code.h"

namespace {

const std::string kFallback = "/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL";

struct KeyCase {
  RetMsgFamily family;
  uint32_t code;
  const char* key;
};

// First, last and past-the-end slot of every table, and answers of a kind that is not the
// table's own: the index alone chooses within the request's family.
const KeyCase kKeyCases[] = {
    {RetMsgFamily::PREF, 0x10000, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_SUCCESS"},
    {RetMsgFamily::PREF, 0x10007, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_UI_EXIST"},
    {RetMsgFamily::PREF, 0x10008, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_CSDK_LISTENPORT"},
    {RetMsgFamily::PREF, 0x1000e, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_UPDATE_APPLICATION"},
    {RetMsgFamily::PREF, 0x1000f, ""},
    {RetMsgFamily::PREF, 0x10010, kFallback.c_str()},
    {RetMsgFamily::AUTH, 0x20000, "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_SUCCESS"},
    {RetMsgFamily::AUTH, 0x30004, "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USERPASSWD_ERROR"},
    {RetMsgFamily::AUTH, 0x30007, "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_USEREXPIRESTRONG_ERROR"},
    {RetMsgFamily::AUTH, 0x3000d, "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_PLUGINREGLION_RESULT"},
    {RetMsgFamily::AUTH, 0x30010, "/RETURN_AUTH_MSGCODE/AUTH_MSGCODE_LOGIN_MAC_ERROR"},
    {RetMsgFamily::AUTH, 0x30011, kFallback.c_str()},
    {RetMsgFamily::AUTH_NORMAL, 0x40000, "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_SUCCESS"},
    {RetMsgFamily::AUTH_NORMAL, 0x40002, "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_LEN_ERROR"},
    {RetMsgFamily::AUTH_NORMAL, 0x4000d, "/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_ISLOW_ERROR"},
    {RetMsgFamily::AUTH_NORMAL, 0x4000e, kFallback.c_str()},
    {RetMsgFamily::EPS, 0x50000, "/RETURN_EPS_MSGCODE/EPS_MSGCODE_HOSTCHECK_SUCCESS"},
    {RetMsgFamily::EPS, 0x50003, "/RETURN_EPS_MSGCODE/EPS_MSGCODE_CACHECLEAN_FAIL"},
    {RetMsgFamily::EPS, 0x50004, kFallback.c_str()},
    {RetMsgFamily::CNEM, 0x70000, "/RETURN_CNEM_MSGCODE/CNEM_INDEX_START_SUCCESS"},
    {RetMsgFamily::CNEM, 0x70004, "/RETURN_CNEM_MSGCODE/CNEM_MSGCODE_NEM_STOP_FAIL"},
    {RetMsgFamily::CNEM, 0x70005, kFallback.c_str()},
    {RetMsgFamily::IPSEC, 0x80000, "/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_STEP1_OK"},
    {RetMsgFamily::IPSEC, 0x80016, "/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_STEP5_OK"},
    {RetMsgFamily::IPSEC, 0x8002f, "/RETURN_IPSEC_MSGCODE/IPSEC_MSGCODE_COMM_STATUS_CONNECT_SUCCESS"},
    {RetMsgFamily::IPSEC, 0x80030, kFallback.c_str()},
    {RetMsgFamily::LOGOUT, 0xA0000, "/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_SUCESS"},
    {RetMsgFamily::LOGOUT, 0xA0001, "/RETURN_LOGOUT_MSGCODE/LOGOUT_MSGCODE_FAIL"},
    {RetMsgFamily::LOGOUT, 0xA0002, kFallback.c_str()},
    {RetMsgFamily::CFM, 0xD0000, "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_WRITE_SUCCESS"},
    {RetMsgFamily::CFM, 0x50002, "/RETURN_CFM_MSGCODE/CFM_MSGCODE_SYSCONFIG_READ_SUCCESS"},
    {RetMsgFamily::CFM, 0xD001d, "/RETURN_CFM_MSGCODE/CFM_MSGCODE_PROFILE_OUTPUT_PATH_INVALID"},
    {RetMsgFamily::CFM, 0xD001e, kFallback.c_str()},
    {RetMsgFamily::CFM, 0xDFFFF, kFallback.c_str()},
};

TEST(RetMsgKey, IndexChoosesFromTheRequestsOwnTable) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(c.family) << " code 0x" << std::hex << c.code);
    EXPECT_STREQ(Support_GetRetMsgKey(c.family, c.code), c.key);

    char buffer[UIMSG_KEY_BUFFER_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(Support_CopyRetMsgKey(c.family, c.code, buffer), 0u);
    EXPECT_STREQ(buffer, c.key);
  }
}

TEST(RetMsgKey, TableSizesAreTheChoiceBounds) {
  const struct {
    RetMsgFamily family;
    uint32_t size;
  } sizes[] = {{RetMsgFamily::PREF, 16}, {RetMsgFamily::AUTH, 17},  {RetMsgFamily::AUTH_NORMAL, 14},
               {RetMsgFamily::EPS, 4},   {RetMsgFamily::CNEM, 5},   {RetMsgFamily::IPSEC, 48},
               {RetMsgFamily::LOGOUT, 2}, {RetMsgFamily::CFM, 30}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(static_cast<int>(s.family));
    EXPECT_EQ(Support_RetKeyTableSize(s.family), s.size);
    EXPECT_TRUE(Support_RetCodeInTable(s.family, 0x10000u | (s.size - 1)));
    EXPECT_FALSE(Support_RetCodeInTable(s.family, 0x10000u | s.size));
    // Every slot but PREF's empty one holds a key of its own family.
    for (uint32_t i = 0; i < s.size; ++i) {
      const std::string key = Support_GetRetMsgKey(s.family, i);
      if (s.family == RetMsgFamily::PREF && i == 15) continue;
      EXPECT_EQ(key.rfind("/RETURN_", 0), 0u) << key;
      EXPECT_LT(key.size(), UIMSG_KEY_BUFFER_SIZE - 1);
    }
  }
}

TEST(RetMsgKey, EmptySlotClearsTheWholeBuffer) {
  char buffer[UIMSG_KEY_BUFFER_SIZE];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(Support_CopyRetMsgKey(RetMsgFamily::PREF, 0x1000f, buffer), 0u);
  for (char c : buffer) ASSERT_EQ(c, '\0');
}

TEST(RetMsgKey, CodeHalvesAndNullBuffer) {
  EXPECT_EQ(Support_RetCodeKind(0x3000a), 3u);
  EXPECT_EQ(Support_RetCodeIndex(0x3000a), 10u);
  EXPECT_EQ(Support_RetCodeKind(0xFFFF0001u), 0xFFFFu);
  EXPECT_EQ(Support_CopyRetMsgKey(RetMsgFamily::AUTH, 0x20000, nullptr), 1u);
}

}  // namespace
