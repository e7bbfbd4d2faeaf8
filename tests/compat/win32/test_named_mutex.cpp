// Named mutexes: one object per name across threads and processes, ERROR_ALREADY_EXISTS
// for a name that exists, and a holder that ends without releasing never blocks the next.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_env.h"
#include "test_process.h"

namespace {

std::string uniqueName(const char* what) {
  static std::atomic<int> counter{0};
  return std::string("Global\\trelvio-test-") + std::to_string(GetCurrentProcessId()) + "-" + what + "-" +
         std::to_string(counter++);
}

std::string peerPath() {
#ifdef _WIN32
  return trelvio::test::ownFolder() + "\\win32_mutex_peer.exe";
#else
  return trelvio::test::ownFolder() + "/win32_mutex_peer";
#endif
}

}  // namespace

TEST(Win32NamedMutex, SecondCreateOfANameOpensTheSameMutex) {
  const std::string name = uniqueName("same");
  SetLastError(1234);
  HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  // Owned through the first handle: the second names the same owner.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // recursion
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT); }).join();
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(ReleaseMutex(second));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(second));
  }).join();
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr);
  EXPECT_TRUE(CloseHandle(opened));
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  // The last handle closed: the name is gone.
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(again));
}

TEST(Win32NamedMutex, ThreadThatEndsOwningItLeavesItAbandoned) {
  const std::string name = uniqueName("thread");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // released properly: no longer abandoned
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

// Another process holds the mutex, then releases it (hold) or ends owning it (crash).
class Win32NamedMutexAcrossProcesses : public ::testing::TestWithParam<const char*> {};

TEST_P(Win32NamedMutexAcrossProcesses, OwnerInAnotherProcess) {
  const bool crash = std::string(GetParam()) == "crash";
  const std::string name = uniqueName(GetParam());
  const std::string dir = trelvio::test::freshDir("peer");
  const std::string ready = dir + "/ready";
  const std::string stop = dir + "/stop";
  trelvio::test::ChildProcess peer(peerPath(), {GetParam(), name, ready, stop});
  ASSERT_TRUE(peer.running());
  ASSERT_TRUE(trelvio::test::waitForFile(ready, 20000));

  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());  // exists: the ownership request is ignored
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(mutex));

  trelvio::test::writeFile(stop, "");
  EXPECT_EQ(WaitForSingleObject(mutex, 20000), crash ? WAIT_ABANDONED : WAIT_OBJECT_0);
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));

  // Nobody holds the name any more: a new start creates it afresh.
  HANDLE fresh = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(fresh));
  EXPECT_TRUE(CloseHandle(fresh));
}

INSTANTIATE_TEST_SUITE_P(Peer, Win32NamedMutexAcrossProcesses, ::testing::Values("hold", "crash"));
