// ctest-labels: host-only
// The stand-in's profile layout and its mapping of Windows path texts to host paths.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

TEST(StandinPaths, ProfileLivesUnderTheConfiguredRoot) {
  const std::string root = std::getenv("TRELVIO_PROFILE_ROOT");
  EXPECT_EQ(Win32StandinProfileRoot(), root);
  char path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), root + "/AppData/Roaming");
  EXPECT_TRUE(isFolder(path));
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), root + "/AppData/Local");
  ASSERT_GT(GetTempPathA(MAX_PATH, path), 0u);
  EXPECT_EQ(std::string(path), root + "/AppData/Local/Temp/");
  EXPECT_TRUE(isFolder(path));
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST(StandinPaths, WindowsTextsMapToHostPaths) {
  const std::string root = Win32StandinProfileRoot();
  struct Case {
    const char* windows;
    std::string host;
  } cases[] = {
      {"C:\\Users\\alice\\AppData\\Roaming\\Trelvio\\log", root + "/AppData/Roaming/Trelvio/log"},
      {"c:\\users\\Bob\\AppData\\Local\\Temp\\x.zip", root + "/AppData/Local/Temp/x.zip"},
      {"C:\\Users\\alice", root},
      {"D:\\Program Files\\Trelvio\\Trelvio.exe", root + "/Drives/D/Program Files/Trelvio/Trelvio.exe"},
      {"log\\Trelvio.log", "log/Trelvio.log"},
      {"/already/host", "/already/host"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Win32StandinHostPath(c.windows), c.host) << c.windows;
  // Both spellings of the application-data folder are one folder.
  char roaming[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, roaming), S_OK);
  EXPECT_EQ(Win32StandinHostPath("C:\\Users\\someone\\AppData\\Roaming"), std::string(roaming));
  EXPECT_EQ(Win32StandinHostPath(nullptr), "");
}
