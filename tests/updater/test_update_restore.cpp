// The browser plugin's files put back after a failed install, in-process over a real folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"
#include "update_restore.h"
#include "vos_host_path.h"
#include "xkr_mem_testing.h"

namespace fs = std::filesystem;
using trelvio::test::freshDir;
using trelvio::test::readFile;
using trelvio::test::writeFile;

namespace {

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ddmTestingReset();
    ASSERT_EQ(0u, DDM_LogInit());
    logFolder_ = freshDir("restore-log");
    ASSERT_EQ(0u, DDM_SetLogDir(logFolder_.c_str()));
    DDM_SetLevel(DDM_LEVEL_DEBUG);
    client_ = freshDir("restore-client");
    updater_ = client_ + "/update";
    fs::create_directories(updater_);
  }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    ddmTestingReset();
  }
  void plugin(const std::string& folder, bool backup = true) {
    fs::create_directories(client_ + "/" + folder);
    writeFile(client_ + "/" + folder + "/npzqvagent.dll", "LIB");
    if (backup) writeFile(client_ + "/" + folder + "/npzqvagent.dll.bak", "BAK");
  }
  std::string file(const std::string& folder, const char* name) {
    const std::string path = client_ + "/" + folder + "/" + name;
    return fs::exists(path) ? readFile(path) : "<none>";
  }
  std::string log() {
    std::string all;
    for (const auto& entry : fs::directory_iterator(vosHostPath(DDM_GetLogFolder().c_str()))) {
      all += readFile(entry.path().string());
    }
    return all;
  }

  std::string logFolder_, client_, updater_;
};

TEST_F(RestoreTest, EachPresentFolderGetsItsBackupAndAMissingOneIsLoggedUnnormalised) {
  plugin("zqvagt64");
  Update_RestoreBrowserAgent(updater_.c_str());
  EXPECT_EQ(file("zqvagt64", "npzqvagent.dll"), "BAK");
  EXPECT_EQ(file("zqvagt64", "npzqvagent.dll.bak"), "<none>");
  EXPECT_NE(log().find("[ UPDATE INFO"), std::string::npos);
  EXPECT_NE(log().find("[update][ " + updater_ + "/../zqvagt32 is not exit]"), std::string::npos) << log();
  EXPECT_EQ(log().find("zqvagt64 is not exit"), std::string::npos);

  plugin("zqvagt32");
  plugin("zqvagt64");
  Update_RestoreBrowserAgent(updater_.c_str());
  for (const char* folder : {"zqvagt32", "zqvagt64"}) EXPECT_EQ(file(folder, "npzqvagent.dll"), "BAK") << folder;
}

TEST_F(RestoreTest, AFolderWithoutBackupKeepsItsLibrary) {
  plugin("zqvagt32", false);
  plugin("zqvagt64");
  Update_RestoreBrowserAgent(updater_.c_str());
  EXPECT_EQ(file("zqvagt32", "npzqvagent.dll"), "LIB");
  EXPECT_EQ(file("zqvagt64", "npzqvagent.dll"), "BAK");
}

TEST_F(RestoreTest, AShortageOfAnyBufferIsLoggedWithItsLineAndTouchesNothing) {
  plugin("zqvagt32");
  plugin("zqvagt64");
  const long blocks = vosMemTestingLiveBlocks();
  const int lines[] = {49, 58, 68, 79};
  for (int k = 1; k <= 4; ++k) {
    vosMemTestingFailAfter(k - 1);
    Update_RestoreBrowserAgent(updater_.c_str());
    vosMemTestingFailAfter(-1);
    EXPECT_NE(log().find("[ RPC    ERROR "), std::string::npos);
    EXPECT_NE(log().find("[Update start failed][reason:malloc error][LINE: " + std::to_string(lines[k - 1]) + "]"),
              std::string::npos)
        << k;
    EXPECT_EQ(vosMemTestingLiveBlocks(), blocks) << k;
  }
  for (const char* folder : {"zqvagt32", "zqvagt64"}) EXPECT_EQ(file(folder, "npzqvagent.dll"), "LIB") << folder;
}

TEST_F(RestoreTest, AFolderTooLongForTheBuffersIsSkippedWithoutTouchingAnything) {
  // The working folder holds plugin folders that a cut path would name.
  const std::string work = freshDir("restore-cwd");
  fs::current_path(work);
  for (const char* folder : {"zqvagt32", "zqvagt64"}) {
    fs::create_directories(work + "/" + folder);
    writeFile(work + "/" + folder + "/npzqvagent.dll", "LIB");
    writeFile(work + "/" + folder + "/npzqvagent.dll.bak", "BAK");
  }
  const std::string longFolder = updater_ + "/" + std::string(1020 - updater_.size() - 1, 'd');
  ASSERT_EQ(longFolder.size(), 1020u);
  Update_RestoreBrowserAgent(longFolder.c_str());
  fs::current_path(trelvio::test::tempRoot());
  for (const char* folder : {"zqvagt32", "zqvagt64"}) {
    EXPECT_EQ(readFile(work + "/" + folder + "/npzqvagent.dll"), "LIB") << folder;
    EXPECT_NE(log().find(std::string(folder) + " is not exit]"), std::string::npos) << folder;
  }
}

}  // namespace
