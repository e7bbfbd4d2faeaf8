// The special folders and the temporary folder of the user's profile.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

TEST(Win32Folders, ApplicationDataFoldersAndTempPath) {
  char roaming[MAX_PATH] = {};
  char local[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming), S_OK);
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local),
            S_OK);
  EXPECT_GT(std::strlen(roaming), 3u);
  EXPECT_STRNE(roaming, local);
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(temp), length);
  const char last = temp[length - 1];
  EXPECT_TRUE(last == '\\' || last == '/');
  char tiny[2];
  EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), length + 1);  // the size it needs
}
