// The single-instance mutexes across two real processes, the cleanup after every failed
// step, and the browser plugin's probe.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "client_log_capture.h"
#include "test_env.h"
#include "test_process.h"
#include "ui_instance_mutex.h"

namespace {

const char* const kClientNames[] = {"Global\\ZQVIEAgentControl", "Global\\ZQVClientMgrControl",
                                    "Global\\ZQVCMgrControl"};
const char kBrowserName[] = "Global\\ZQV_FB_AgentControl";

std::string peerPath() {
#ifdef _WIN32
  return trelvio::test::ownFolder() + "\\client_instance_peer.exe";
#else
  return trelvio::test::ownFolder() + "/client_instance_peer";
#endif
}

// True when some process still has the named mutex open.
bool nameExists(const char* name) {
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name);
  if (opened == nullptr) return false;
  CloseHandle(opened);
  return true;
}

// A second client started as its own process; its result is what Process_ClientEnableMutex gave it.
class SecondClient {
 public:
  SecondClient() : dir_(trelvio::test::freshDir("second-client")) {
    process_ = std::make_unique<trelvio::test::ChildProcess>(peerPath(),
                                                             std::vector<std::string>{result(), stop()});
  }
  ~SecondClient() { end(); }
  bool started() const { return process_->running(); }
  std::string waitResult() {
    return trelvio::test::waitForFile(result(), 20000) ? trelvio::test::readFile(result()) : std::string("none");
  }
  // Lets it release what it holds and end in order.
  int end() {
    if (process_ == nullptr) return -1;
    trelvio::test::writeFile(stop(), "");
    return process_->wait();
  }
  // Ends it at once, as a crash would, whatever it holds.
  void kill() { process_.reset(); }

 private:
  std::string result() const { return dir_ + "/result"; }
  std::string stop() const { return dir_ + "/stop"; }
  std::string dir_;
  std::unique_ptr<trelvio::test::ChildProcess> process_;
};

class InstanceMutexTest : public testing::Test {
 protected:
  void TearDown() override {
    Process_ClientReleaseMutex();
    Process_BrowserReleaseMutex();
  }
  ClientLogCapture log;
};

}  // namespace

TEST_F(InstanceMutexTest, SecondClientIsRefusedAndHoldsNothing) {
  ASSERT_EQ(0u, Process_ClientEnableMutex());
  EXPECT_TRUE(log.contains("[Process client enable mutex][create zqv login instance ok!]"));
  SecondClient second;
  ASSERT_TRUE(second.started());
  EXPECT_EQ("1", second.waitResult());
  // The second process still runs: with the first's mutexes gone, a new start finds every
  // name free, so the refused process holds none of them.
  Process_ClientReleaseMutex();
  for (const char* name : kClientNames) EXPECT_FALSE(nameExists(name)) << name;
  EXPECT_EQ(0u, Process_ClientEnableMutex());
  EXPECT_EQ(0, second.end());
}

TEST_F(InstanceMutexTest, FirstClientElsewhereRefusesThisOneUntilItEndsOrCrashes) {
  for (const bool crash : {false, true}) {
    SecondClient first;
    ASSERT_TRUE(first.started());
    ASSERT_EQ("0", first.waitResult());
    EXPECT_EQ(1u, Process_ClientEnableMutex());
    EXPECT_TRUE(log.contains(
        "[Process client enable mutex][create instance failed - another Agent instance already exist!]"));
    if (crash) {
      first.kill();
    } else {
      EXPECT_EQ(0, first.end());
    }
    // A client that ended without releasing (killed) never blocks the next start.
    EXPECT_EQ(0u, Process_ClientEnableMutex()) << (crash ? "after a crash" : "after an orderly end");
    Process_ClientReleaseMutex();
  }
}

// Any one of the three names existing refuses the start, with its own line, and releases
// the names taken before it.
TEST_F(InstanceMutexTest, EachExistingNameRefusesWithItsLineAndNothingStaysHeld) {
  const char* const lines[] = {
      "[Process client enable mutex][create instance failed - another Agent instance already exist!]",
      "[Process client enable mutex][create instance failed - another Client instance already exist!]",
      "[Process client enable mutex][create instance failed - another zqv Client instance already exist!]"};
  for (size_t held = 0; held < 3; ++held) {
    HANDLE other = CreateMutexA(nullptr, FALSE, kClientNames[held]);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(1u, Process_ClientEnableMutex()) << kClientNames[held];
    EXPECT_TRUE(log.contains(lines[held])) << lines[held];
    for (size_t i = 0; i < 3; ++i) {
      if (i == held) continue;
      EXPECT_FALSE(nameExists(kClientNames[i])) << kClientNames[i];
    }
    CloseHandle(other);
  }
  // A release with nothing held does nothing.
  Process_ClientReleaseMutex();
  EXPECT_EQ(0u, Process_ClientEnableMutex());
}

TEST_F(InstanceMutexTest, BrowserProbeTellsWhetherThePluginRuns) {
  ASSERT_EQ(0u, Process_BrowserEnableMutex());
  EXPECT_TRUE(log.contains("[Process browser enable mutex][create FBAgent Instance OK!]"));
  EXPECT_TRUE(nameExists(kBrowserName));
  Process_BrowserReleaseMutex();
  EXPECT_FALSE(nameExists(kBrowserName));

  HANDLE plugin = CreateMutexA(nullptr, FALSE, kBrowserName);  // the plugin's process runs
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(1u, Process_BrowserEnableMutex());
  EXPECT_TRUE(log.contains(
      "[Process browser enable mutex][create instance failed - another browser instance already exist!]"));
  CloseHandle(plugin);
  EXPECT_FALSE(nameExists(kBrowserName));  // the probe's own handle was closed
}
