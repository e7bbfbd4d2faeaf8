// The updater's argument: the refusal without a program name, the flag, the installer text
// and the log-safe form of both.
#include <gtest/gtest.h>

#include "update_entry.h"

TEST(UpdateEntry, NoArgumentVectorIsRefusedBeforeAnythingStarts) {
  char* none[] = {nullptr};
  EXPECT_EQ(Update_Main(0, none), 0);
  EXPECT_EQ(Update_Main(0, nullptr), 0);
  char empty[] = "";
  char* blank[] = {empty, nullptr};
  EXPECT_EQ(Update_Main(1, blank), 0);
}

TEST(UpdateEntry, FlagAndInstallerTextSplitAtTheLastSemicolon) {
  struct Case {
    const char* argument;
    const char* flag;
    const char* installer;
  };
  const Case cases[] = {
      {"/t/AppData/Local/Temp/i.exe;addr;third;Y", "Y", "/t/AppData/Local/Temp/i.exe;addr;third"},
      {"/t/AppData/Local/Temp/i.exe;a;b;", "", "/t/AppData/Local/Temp/i.exe;a;b"},
      {"/t/AppData/Local/Temp/i.exe", "/t/AppData/Local/Temp/i.exe", "/t/AppData/Local/Temp/i.exe"},
      {";", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Update_FlagOf(c.argument), QString::fromUtf8(c.flag)) << c.argument;
    EXPECT_EQ(Update_InstallerTextOf(c.argument), QString::fromUtf8(c.installer)) << c.argument;
  }
  // Undecodable bytes become replacement characters, not a failure.
  EXPECT_EQ(Update_FlagOf("x;\xff"), QString(QChar(0xFFFD)));
}

TEST(UpdateEntry, ControlCharactersAreWrittenAsEscapes) {
  EXPECT_EQ(Update_LogSafe(QStringLiteral("a\r\nb\tc\x7f%s")), QStringLiteral("a\\x0D\\x0Ab\\x09c\\x7F%s"));
}
