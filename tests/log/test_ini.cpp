// The INI reader and writer against real files in a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "ini_file.h"
#include "test_env.h"

namespace {

using trelvio::test::freshDir;
using trelvio::test::readFile;
using trelvio::test::writeFile;

class IniTest : public testing::Test {
 protected:
  void TearDown() override { Ini_Unload(); }
  std::string load(const std::string& content) {
    path_ = freshDir("ini") + "/sysconfig.ini";
    writeFile(path_, content);
    EXPECT_EQ(0u, Ini_Load(path_.c_str()));
    return path_;
  }
  std::string get(const char* section, const char* key, uint32_t size = 256, const char* def = "dflt") {
    char buffer[256] = "untouched";
    found_ = Ini_GetString(section, key, buffer, size, def);
    return buffer;
  }
  std::string path_;
  uint32_t found_ = 0;
};

const char kConfig[] =
    "; comment without an equals sign\n"
    "# note = a comment with one\n"
    "top = before\n"
    "[global]\n"
    "ClientLogLevel = 3\n"
    "Hex = 0x1F\n"
    "Oct = 010\n"
    "Level2 = 0x2\n"
    "Empty =\n"
    "Float = 3.7\n"
    "Negative = -2.9\n"
    "Dup = first\n"
    "dup = second\n"
    "Single = 'abc'\n"
    "Double = \"abc\"\n"
    "Mixed = 'abc\"\n"
    "  Spaced   =   some value   \r\n"
    "[Other]\n"
    "ClientLogLevel = 9\n"
    "[GLOBAL]\n"
    "Later = x\n";

TEST_F(IniTest, NamesFoldCaseFirstMatchWinsAndOnlyTheFirstSectionCounts) {
  load(kConfig);
  EXPECT_EQ(3, Ini_GetInt("GLOBAL", "clientloglevel", 1));
  EXPECT_EQ(9, Ini_GetInt("OTHER", "ClientLogLevel", 1));
  EXPECT_EQ("first", get("GLOBAL", "DUP"));
  EXPECT_EQ(1u, found_);
  EXPECT_EQ("some value", get("GLOBAL", "Spaced"));
  EXPECT_EQ("some", get("GLOBAL", "Spaced", 5));
  // The second [GLOBAL] is never searched.
  EXPECT_EQ("dflt", get("GLOBAL", "Later"));
  EXPECT_EQ(0u, found_);
  // An empty value is not found: the default is copied.
  EXPECT_EQ("dflt", get("GLOBAL", "Empty"));
  EXPECT_EQ("", get("GLOBAL", "Missing", 256, nullptr));
}

TEST_F(IniTest, KeysBeforeTheFirstSectionAreFoundOnlyWithoutASection) {
  load(kConfig);
  EXPECT_EQ("before", get(nullptr, "top"));
  EXPECT_EQ("dflt", get("GLOBAL", "top"));
  EXPECT_EQ("dflt", get(nullptr, "ClientLogLevel"));
  // A comment holding "=" is a key line; one without is skipped.
  EXPECT_EQ("a comment with one", get(nullptr, "# note"));
}

TEST_F(IniTest, NumbersReadWithBaseDetectionAndDoublesTruncate) {
  load(kConfig);
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"Hex", 31}, {"Oct", 8}, {"Level2", 2}, {"Empty", 77}, {"Missing", 77}, {"Float", 3}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, Ini_GetInt("GLOBAL", c.key, 77)) << c.key;
  EXPECT_EQ(3.0, Ini_GetDouble("GLOBAL", "Float", 1.5));
  EXPECT_EQ(-2.0, Ini_GetDouble("GLOBAL", "Negative", 1.5));
  EXPECT_EQ(1.5, Ini_GetDouble("GLOBAL", "Missing", 1.5));
}

TEST_F(IniTest, UnquotedDropsOneMatchingPairOnly) {
  load(kConfig);
  char buffer[64];
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {{"Single", "abc"}, {"Double", "abc"}, {"Mixed", "'abc\""}};
  for (const auto& c : cases) {
    EXPECT_EQ(1u, Ini_GetStringUnquoted("GLOBAL", c.key, buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(c.expected, buffer) << c.key;
  }
}

TEST_F(IniTest, LinesOfMoreThan1023CharactersAreIgnored) {
  const std::string ok = "k=" + std::string(1021, 'v');
  const std::string tooLong = "j=" + std::string(1022, 'v');
  load("[S]\n" + ok + "\n" + tooLong + "\n");
  char buffer[1100];
  EXPECT_EQ(1u, Ini_GetString("S", "k", buffer, sizeof buffer, nullptr));
  EXPECT_EQ(1021u, std::string(buffer).size());
  EXPECT_EQ(0u, Ini_GetString("S", "j", buffer, sizeof buffer, nullptr));
}

TEST_F(IniTest, ParseLineClassesAndLineBreaks) {
  const struct {
    const char* line;
    uint32_t kind;
    const char* text;
    size_t consumed;
  } cases[] = {
      {"   \t\r\nx", INI_LINE_EMPTY, "", 6},
      {"[A]\n\nx", INI_LINE_SECTION, "[A]", 5},  // the empty line after a break is swallowed
      {"a=b\r\n\r\nx", INI_LINE_KEY, "a=b", 5},  // only two break characters belong to a line
      {"  \"a=b\"  \nx", INI_LINE_KEY, "a=b\"", 10},
      {"plain text\n", INI_LINE_UNUSABLE, "plain text", 11},
      {"k=v\0rest", INI_LINE_KEY, "k=v", 4},
  };
  for (const auto& c : cases) {
    char text[INI_LINE_TEXT_SIZE];
    const char* contentEnd = nullptr;
    const char* lineEnd = nullptr;
    const char* next = nullptr;
    const size_t length = c.consumed + 4;
    EXPECT_EQ(c.kind, Ini_ParseLine(c.line, static_cast<uint32_t>(length), text, &contentEnd, &lineEnd, &next))
        << c.line;
    if (c.kind != INI_LINE_EMPTY) {
      EXPECT_STREQ(c.text, text) << c.line;
    }
    EXPECT_EQ(c.consumed, static_cast<size_t>(next - c.line)) << c.line;
  }
}

TEST_F(IniTest, LoadFailuresAndOddFiles) {
  const std::string dir = freshDir("ini-load");
  EXPECT_EQ(1u, Ini_Load((dir + "/missing.ini").c_str()));
  EXPECT_EQ(1u, Ini_Load(nullptr));
  EXPECT_EQ(1u, Ini_Load(std::string(260, 'a').c_str()));
  writeFile(dir + "/empty.ini", "");
  EXPECT_EQ(0u, Ini_Load((dir + "/empty.ini").c_str()));
  EXPECT_EQ(4, Ini_GetInt("GLOBAL", "ClientLogLevel", 4));
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  writeFile(dir + "/garbage.ini", garbage);
  EXPECT_EQ(0u, Ini_Load((dir + "/garbage.ini").c_str()));
  char buffer[64];
  Ini_GetString("GLOBAL", "x", buffer, sizeof buffer, "d");
  EXPECT_STREQ("d", buffer);
}

TEST_F(IniTest, AShorterPathAfterALongerOneLoadsItsOwnFile) {
  const std::string dir = freshDir("ini-paths");
  writeFile(dir + "/a.ini.bak", "[S]\nk = backup\n");
  writeFile(dir + "/a.ini", "[S]\nk = current\n");
  ASSERT_EQ(0u, Ini_Load((dir + "/a.ini.bak").c_str()));
  ASSERT_EQ(0u, Ini_Load((dir + "/a.ini").c_str()));
  EXPECT_EQ("current", get("S", "k"));
}

TEST_F(IniTest, SetStringReplacesDeletesAndInserts) {
  const struct {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    uint32_t result;
    const char* after;
  } cases[] = {
      {"[GLOBAL]\nA = 1\r\nB = 2\n", "global", "a", "5", 1, "[GLOBAL]\na = 5\r\nB = 2\n"},
      {"[GLOBAL]\nA = 1\nB = 2\n", "GLOBAL", "A", nullptr, 1, "[GLOBAL]\nB = 2\n"},
      {"[GLOBAL]\nA = 1\n", "GLOBAL", "Z", nullptr, 0, "[GLOBAL]\nA = 1\n"},
      {"[S]\nA = 1\n[T]\nX = 1\n", "S", "B", "2", 1, "[S]\nA = 1\nB = 2\n[T]\nX = 1\n"},
      {"[S]\nA = 1", "S", "B", "2", 1, "[S]\nA = 1\nB = 2\n"},
      {"[S]\nA = 1\n", "T", "k", "v", 1, "[S]\nA = 1\n\n[T]\nk = v\n"},
      {"", "GLOBAL", "k", "v", 1, "[GLOBAL]\nk = v\n"},
      {"[S]\nA = 1\n", "T", "k", nullptr, 0, "[S]\nA = 1\n"},
      {"top = 1\n[S]\n", nullptr, "top", "2", 1, "top = 2\n[S]\n"},
      // A line break in any of the three would inject keys of its own.
      {"[S]\nA = 1\n", "S", "A", "1\nInjected = 1", 0, "[S]\nA = 1\n"},
      {"[S]\nA = 1\n", "S", "A\r", "1", 0, "[S]\nA = 1\n"},
      {"[S]\nA = 1\n", "S]\n[T", "A", "1", 0, "[S]\nA = 1\n"},
  };
  for (const auto& c : cases) {
    const std::string path = load(c.before);
    EXPECT_EQ(c.result, Ini_SetString(c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(c.after, readFile(path)) << c.before;
  }
}

TEST_F(IniTest, WritesReloadAndSetIntFormatsTheBase) {
  load("[GLOBAL]\nClientLogLevel = 1\n");
  EXPECT_EQ(1u, Ini_SetInt("GLOBAL", "ClientLogLevel", 31, 16));
  EXPECT_EQ("0x1f", get("GLOBAL", "ClientLogLevel"));
  EXPECT_EQ(31, Ini_GetInt("GLOBAL", "ClientLogLevel", 0));
  EXPECT_EQ(1u, Ini_SetInt("GLOBAL", "ClientLogLevel", 15, 8));
  EXPECT_EQ("017", get("GLOBAL", "ClientLogLevel"));
  EXPECT_EQ(1u, Ini_SetInt("GLOBAL", "ClientLogLevel", -5, 10));
  EXPECT_EQ(-5, Ini_GetInt("GLOBAL", "ClientLogLevel", 0));
  Ini_Unload();
  EXPECT_EQ(0u, Ini_SetString("GLOBAL", "k", "v"));
  EXPECT_EQ("", get("GLOBAL", "ClientLogLevel"));
}

}  // namespace
