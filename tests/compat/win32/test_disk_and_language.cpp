// The free space of the current drive and the user's interface language, as the client's
// checks read them; on the host, the language from the locale variables.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

TEST(Win32Disk, CurrentDriveHasFigures) {
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters));
  EXPECT_GT(sectorsPerCluster, 0u);
  EXPECT_GT(bytesPerSector, 0u);
  EXPECT_GT(totalClusters, 0u);
  EXPECT_LE(freeClusters, totalClusters);
}

TEST(Win32Language, UserInterfaceLanguageIsAnIdentifier) { EXPECT_NE(0, GetUserDefaultUILanguage()); }

#ifndef _WIN32
TEST(Win32Language, HostLocaleVariablesInPosixOrder) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    saved[i] = had[i] ? value : "";
    unsetenv(names[i]);
  }
  const struct {
    const char* lcAll;
    const char* lang;
    LANGID language;
  } cases[] = {
      {nullptr, "zh_TW.UTF-8", 1028}, {nullptr, "zh_HK.UTF-8", 3076}, {nullptr, "zh_CN.UTF-8", 2052},
      {nullptr, "de_DE.UTF-8", 1031}, {"ja_JP.UTF-8", "de_DE.UTF-8", 1041}, {nullptr, "C", 1033},
      {nullptr, "zhx_XX", 1033},      {"", "fr_FR", 1036},              {nullptr, nullptr, 1033},
  };
  for (const auto& c : cases) {
    if (c.lcAll != nullptr) setenv("LC_ALL", c.lcAll, 1); else unsetenv("LC_ALL");
    if (c.lang != nullptr) setenv("LANG", c.lang, 1); else unsetenv("LANG");
    EXPECT_EQ(c.language, GetUserDefaultUILanguage()) << (c.lang != nullptr ? c.lang : "(none)");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1); else unsetenv(names[i]);
  }
}
#endif
