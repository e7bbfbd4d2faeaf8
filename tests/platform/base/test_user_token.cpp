// The logged-on user's token: only a process named exactly as the client (letter case
// counts) lends its token; on the host no process does. The client stand-ins are copies
// of the suite's peer program.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "osal_task.h"
#include "test_env.h"
#include "test_process.h"
#include "vos_exe_names.h"

namespace {

std::string peerProgram() {
#ifdef _WIN32
  return trelvio::test::ownFolder() + "\\win32_mutex_peer.exe";
#else
  return trelvio::test::ownFolder() + "/win32_mutex_peer";
#endif
}

// Copies the peer under `name` into a folder of its own and starts it; it runs until the
// stop file appears.
class NamedPeer {
 public:
  NamedPeer(const std::string& name) : dir_(trelvio::test::freshDir("client")) {
    const std::string program = dir_ + "/" + name;
    std::filesystem::copy_file(peerProgram(), program);
    child_ = std::make_unique<trelvio::test::ChildProcess>(
        program, std::vector<std::string>{"wait", dir_ + "/ready", dir_ + "/stop"});
    started_ = child_->running() && trelvio::test::waitForFile(dir_ + "/ready", 20000);
  }
  ~NamedPeer() {
    trelvio::test::writeFile(dir_ + "/stop", "");
    child_->wait();
  }
  bool started() const { return started_; }

 private:
  std::string dir_;
  std::unique_ptr<trelvio::test::ChildProcess> child_;
  bool started_ = false;
};

std::string otherCase(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
  return name;
}

}  // namespace

TEST(UserToken, OnlyTheClientsExactNameLendsItsToken) {
  EXPECT_EQ(OSAL_UserTokenGet(), 0u);  // no client runs
  EXPECT_EQ(OSAL_UserImpersonate(), 0u);
  {
    NamedPeer wrongCase(otherCase(VOS_EXE_NAME_CLIENT));
    ASSERT_TRUE(wrongCase.started());
    EXPECT_EQ(OSAL_UserTokenGet(), 0u);
  }
  NamedPeer client(VOS_EXE_NAME_CLIENT);
  ASSERT_TRUE(client.started());
  const uintptr_t token = OSAL_UserTokenGet();
#ifdef _WIN32
  ASSERT_NE(token, 0u);
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(token)));
#else
  // The host lends no identity: even a running client gives no token.
  EXPECT_EQ(token, 0u);
  EXPECT_EQ(OSAL_UserImpersonate(), 0u);
#endif
}
