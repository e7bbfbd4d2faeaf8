// ctest-labels: host-only no-tsan -- the updater is a Qt program and Debian's Qt is not built with ThreadSanitizer: signals queued between its threads pass through uninstrumented Qt code and read as races
// The updater as the service starts it: the test variant launched in a fixture install tree
// with the stand-in installer in the private download folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "update_fixture.h"

namespace fs = std::filesystem;
using trelvio::updatetest::findAfter;
using trelvio::updatetest::UpdateTree;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kStarted = "[update][update process is started.]";
const char kDamage[] = "[update failed][Installation file damage.]";

std::string exitCode(int code) { return std::to_string(code); }

}  // namespace

TEST(UpdateProcess, WithoutTheTemporaryFolderMarkItEndsAtOnceLeavingNothing) {
  for (const char* suffix : {"", "\\"}) {
    UpdateTree tree;
    std::string argument = tree.argument("Y");
    if (*suffix == '\\') {
      for (char& c : argument) {
        if (c == '/') c = '\\';
      }
    } else {
      argument = "/opt/elsewhere/trelvio-win-32.exe;a;b;Y";
    }
    EXPECT_EQ(tree.run(argument), 0) << argument;
    EXPECT_FALSE(tree.logExists()) << argument;
    EXPECT_TRUE(tree.boxes().empty());
    EXPECT_TRUE(tree.installerArguments().empty());
  }
}

TEST(UpdateProcess, StartUpLinesComeFirstAndTheInstallerGetsOnlyTheSilentSwitch) {
  UpdateTree tree;
  ASSERT_EQ(tree.run(tree.argument("Y")), 0);
  const std::string log = tree.log();
  size_t at = findAfter(log, "[ UPDATE INFO");
  at = findAfter(log, "[Update init ok]", at);
  at = findAfter(log, "[Update start][flagStr is Y ]", at);
  at = findAfter(log, "[Update start][get buff is " + tree.argument("Y") + " ]", at);
  at = findAfter(log, "[update][win begin update.]", at);
  at = findAfter(log, "[update][system is WIN.]", at);
  at = findAfter(log, "[update][trelvio-win-XX.exe is exists]", at);
  at = findAfter(log, kStarted, at);
  at = findAfter(log, "[update seccess]", at);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(tree.installerArguments(), (std::vector<std::string>{tree.installer, "/S"}));
  ASSERT_EQ(tree.boxes().size(), 1u);
  // Information icon, the 2052 texts, one accept-role OK button, no parent.
  const std::string box = tree.boxes()[0];
  for (const char* part : {"\"buttons\":[[\"OK-2052\",0]]", "\"icon\":1", "\"parent\":false",
                           "\"text\":\"SECCESS_PLUGIN-2052\"", "\"title\":\"TITLE-2052\""}) {
    EXPECT_NE(box.find(part), std::string::npos) << part << " in " << box;
  }
}

// One process per row: every failed run waits for the pacing thread's climb to 49.
struct ExitCase {
  int code;
  const char* flag;
  const char* text;
  bool restored;
  const char* line;
};

class UpdateExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(UpdateExitCode, PicksTheTextTheRestoreAndTheLine) {
  const ExitCase& c = GetParam();
  UpdateTree tree;
  ASSERT_EQ(tree.run(tree.argument(c.flag), {{"TRELVIO_STUB_INSTALLER_EXIT", exitCode(c.code)}}), 0);
  ASSERT_EQ(tree.boxes().size(), 1u);
  EXPECT_NE(tree.boxes()[0].find(std::string("\"text\":\"") + c.text + "\""), std::string::npos) << tree.boxes()[0];
  for (const char* folder : {"zqvagt32", "zqvagt64"}) {
    EXPECT_EQ(tree.plugin(folder, "npzqvagent.dll"), c.restored ? "BAK" : "LIB") << folder;
    EXPECT_EQ(tree.plugin(folder, "npzqvagent.dll.bak"), c.restored ? "<none>" : "BAK") << folder;
  }
  const std::string log = tree.log();
  EXPECT_NE(findAfter(log, c.line, log.find(kStarted)), std::string::npos) << log;
  EXPECT_EQ(log.find("UPDATE WARN") == std::string::npos, c.code == 4) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, UpdateExitCode,
    ::testing::Values(
        ExitCase{4, "Y", "SECCESS_PLUGIN-2052", false, "[update seccess]"},
        ExitCase{4, "y", "SECCESS-2052", false, "[update seccess]"},
        ExitCase{4, "", "SECCESS-2052", false, "[update seccess]"},
        ExitCase{8, "Y", "ERROR_64_32-2052", true,
                 "[update failed][You are attempting to run the 32-bit installer on a 64-bit version of Windows.]"},
        ExitCase{9, "", "ERROR_32_64-2052", true,
                 "[update failed][You are attempting to run the 64-bit installer on a 32-bit version of Windows.]"},
        ExitCase{0, "Y", "ERROR_BREAK-2052", true, "[update failed][Installation file damage.]"},
        ExitCase{17, "", "ERROR_BREAK-2052", true, "[update failed][Installation file damage.]"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
      return "exit" + std::to_string(info.param.code) + "_row" + std::to_string(info.index);
    });

TEST(UpdateProcess, ExitEightWithOnlyTheSixtyFourBitFolder) {
  UpdateTree tree;
  tree.removePluginFolder("zqvagt32");
  ASSERT_EQ(tree.run(tree.argument(""), {{"TRELVIO_STUB_INSTALLER_EXIT", "8"}}), 0);
  EXPECT_EQ(tree.plugin("zqvagt64", "npzqvagent.dll"), "BAK");
  EXPECT_EQ(tree.plugin("zqvagt64", "npzqvagent.dll.bak"), "<none>");
  const std::string log = tree.log();
  const size_t missing = log.find("[update][ " + tree.client + "/update/../zqvagt32 is not exit]");
  EXPECT_NE(missing, std::string::npos) << log;
  EXPECT_NE(findAfter(log, "[ UPDATE WARN", missing), std::string::npos);
}

TEST(UpdateProcess, AMissingInstallerEndsWithoutABox) {
  UpdateTree tree;
  fs::remove(tree.installer);
  ASSERT_EQ(tree.run(tree.argument("Y")), 0);
  EXPECT_NE(tree.log().find("[ UPDATE WARN   "), std::string::npos);
  EXPECT_NE(tree.log().find("[update failed][trelvio-win-XX.exe is not exists]"), std::string::npos);
  EXPECT_TRUE(tree.boxes().empty());
  EXPECT_EQ(tree.plugin("zqvagt32", "npzqvagent.dll"), "LIB");
}

TEST(UpdateProcess, OnlyAnInstallerOfTheUsersPrivateDownloadFolderIsStarted) {
  // Each case breaks one condition on the installer or its folder.
  struct Case {
    const char* name;
    void (*prepare)(UpdateTree&, std::string& path);
  };
  const Case cases[] = {
      {"a folder", [](UpdateTree&, std::string& path) { path = fs::path(path).parent_path().string() + "/sub";
                                                         fs::create_directories(path); }},
      {"a symbolic link", [](UpdateTree& t, std::string& path) {
         path = fs::path(path).parent_path().string() + "/link.exe";
         fs::create_symlink(t.installer, path); }},
      {"directly in the temporary folder", [](UpdateTree& t, std::string& path) {
         path = t.temp + "/trelvio-win-32.exe";
         fs::copy_file(t.installer, path); }},
      {"outside it", [](UpdateTree& t, std::string& path) {
         path = t.user + "/other/AppData/Local/Temp/TrelvioInstaller/trelvio-win-32.exe";
         fs::create_directories(fs::path(path).parent_path());
         ::chmod(fs::path(path).parent_path().c_str(), 0700);
         fs::copy_file(t.installer, path); }},
      {"group-writable", [](UpdateTree&, std::string& path) { ::chmod(path.c_str(), 0720); }},
      {"in an open folder", [](UpdateTree&, std::string& path) {
         ::chmod(fs::path(path).parent_path().c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    UpdateTree tree;
    std::string path = tree.installer;
    c.prepare(tree, path);
    ASSERT_EQ(tree.run(path + ";a;b;Y"), 0) << c.name;
    const std::string log = tree.log();
    EXPECT_NE(log.find("[ UPDATE WARN   "), std::string::npos) << c.name;
    EXPECT_NE(log.find("[update failed][installer path refused]"), std::string::npos) << c.name << log;
    EXPECT_EQ(log.find(kStarted), std::string::npos) << c.name;
    EXPECT_TRUE(tree.installerArguments().empty()) << c.name;
    EXPECT_TRUE(tree.boxes().empty()) << c.name;
  }
}

TEST(UpdateProcess, AnInstallerThatCannotStartShowsTheBreakBoxWithoutRestore) {
  UpdateTree tree;
  ::chmod(tree.installer.c_str(), 0600);
  ASSERT_EQ(tree.run(tree.argument("Y")), 0);
  EXPECT_NE(tree.log().find("[update failed][update process is not started.]"), std::string::npos) << tree.log();
  ASSERT_EQ(tree.boxes().size(), 1u);
  EXPECT_NE(tree.boxes()[0].find("ERROR_BREAK-2052"), std::string::npos);
  EXPECT_EQ(tree.plugin("zqvagt32", "npzqvagent.dll"), "LIB");
  EXPECT_EQ(tree.plugin("zqvagt64", "npzqvagent.dll.bak"), "BAK");
}

struct FaultCase {
  const char* fault;
  const char* text;
  const char* line;
};

class UpdateInstallerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UpdateInstallerFault, EndsWithItsOutcome) {
  const FaultCase& c = GetParam();
  UpdateTree tree;
  ASSERT_EQ(tree.run(tree.argument(""), {{"TRELVIO_STUB_INSTALLER_FAULT", c.fault},
                                         {"TRELVIO_TEST_INSTALLER_LIMIT_MS", "800"}},
                     30000),
            0);
  ASSERT_EQ(tree.boxes().size(), 1u);
  EXPECT_NE(tree.boxes()[0].find(c.text), std::string::npos);
  EXPECT_NE(tree.log().find(c.line), std::string::npos) << tree.log();
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdateInstallerFault,
                         ::testing::Values(FaultCase{"chatty", "SECCESS-2052", "[update seccess]"},
                                           FaultCase{"stdin", "SECCESS-2052", "[update seccess]"},
                                           FaultCase{"segv", "ERROR_BREAK-2052", kDamage},
                                           FaultCase{"hang", "ERROR_BREAK-2052", "[update failed][update process timed out.]"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.fault); });

TEST(UpdateProcess, TheArgumentIsLoggedLiterallyAndHeldToItsLength) {
  UpdateTree tree;
  const std::string literal = tree.temp + "/a%s%n%d.exe;x;y;";
  ASSERT_EQ(tree.run(literal), 0);
  EXPECT_NE(tree.log().find("[Update start][flagStr is  ]"), std::string::npos);
  EXPECT_NE(tree.log().find("[Update start][get buff is " + literal + " ]"), std::string::npos) << tree.log();

  // A line break in the argument cannot forge a line of its own.
  UpdateTree forged;
  ASSERT_EQ(forged.run(forged.argument("Y\r\n[ UPDATE INFO forged")), 0);
  EXPECT_NE(forged.log().find("flagStr is Y\\x0D\\x0A[ UPDATE INFO forged ]"), std::string::npos) << forged.log();

  // 131071 bytes: the longest single argument Linux passes. AddressSanitizer's own start-up
  // fails on a program name that long, so that tree leaves it out.
  std::vector<size_t> lengths{260, 261};
  if (!kAddressSanitizer) lengths.push_back(131071);
  for (const size_t length : lengths) {
    UpdateTree sized;
    std::string argument = sized.argument("");
    argument.insert(argument.find(";addr") + 1, length - argument.size(), 'p');
    ASSERT_EQ(argument.size(), length);
    ASSERT_EQ(sized.run(argument), 0);
    const std::string log = sized.log();
    EXPECT_NE(log.find("[Update start][get buff is "), std::string::npos);
    EXPECT_EQ(log.find("[update][win begin update.]") != std::string::npos, length == 260) << length;
    EXPECT_EQ(sized.boxes().size(), length == 260 ? 1u : 0u) << length;
  }
}

TEST(UpdateProcess, AnInstallerPathWithABlankIsOneArgument) {
  UpdateTree tree;
  const std::string spaced = fs::path(tree.installer).parent_path().string() + "/trelvio win 32.exe";
  fs::rename(tree.installer, spaced);
  ASSERT_EQ(tree.run(spaced + ";a;b;"), 0);
  EXPECT_EQ(tree.installerArguments(), (std::vector<std::string>{spaced, "/S"}));
}

TEST(UpdateProcess, WithoutAUsableLanguageSettingTheTextsAreEmpty) {
  for (const char* sysconfig : {"", "[ADVANCED]\nClientLanguageID=abc\n", "[ADVANCED]\nClientLanguageID=1033\n"}) {
    UpdateTree tree;
    tree.writeSysconfig(sysconfig);
    ASSERT_EQ(tree.run(tree.argument("Y")), 0);
    ASSERT_EQ(tree.boxes().size(), 1u);
    const bool english = std::string(sysconfig).find("1033") != std::string::npos;
    EXPECT_NE(tree.boxes()[0].find(english ? "\"text\":\"SECCESS_PLUGIN-1033\"" : "\"text\":\"\""), std::string::npos)
        << tree.boxes()[0];
    EXPECT_NE(tree.boxes()[0].find(english ? "\"title\":\"TITLE-1033\"" : "\"title\":\"\""), std::string::npos);
  }
}
