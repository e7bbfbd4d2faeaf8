// ctest-labels: host-only realtime
// A failed accept (the process out of descriptors) leaves the connection waiting and the
// listener ready: the receive task must pause between attempts, not spin. In a process of
// its own, since it starves the process of descriptors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "client_log_capture.h"
#include "client_stop.h"
#include "stub_plugin.h"
#include "test_env.h"
#include "ui_plugin.h"
#include "ui_plugin_testing.h"
#include "vos_queue.h"
#include "vos_rescb.h"
#include "vos_task.h"

namespace {

using namespace std::chrono_literals;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

using trelvio::test::waitUntil;

TEST(PluginAccept, AFailedAcceptBacksOffAndTheConnectionIsTakenLater) {
  ClientLogCapture log;
  ASSERT_EQ(VOS_OK, vosRescbinit());
  ASSERT_EQ(VOS_OK, VOS_TaskInit(0));
  ASSERT_EQ(VOS_OK, vosQueueInit());
  ASSERT_EQ(VOS_OK, vosQueueNameRegInit());
  ASSERT_EQ(0, VOS_SocketLibInit());
  vosStartedSet();
  uint16_t port = 0;
  { trelvio::peers::Socket probe = trelvio::peers::listenLoopback(0, &port); }
  uiPluginTestingSetFirstPort(port);
  client_stop::stopClientLayerBeforeRemoval();
  ASSERT_EQ(0u, Process_CreatePluginThread());
  ASSERT_TRUE(waitUntil([] { return Support_PluginTable().listenPort.load() != 0; }, 5s));
  port = static_cast<uint16_t>(Support_PluginTable().listenPort.load());

  // The tasks have written their first lines: the log holds no file open any more.
  ASSERT_TRUE(waitUntil([&] {
    return log.contains("[Process plugin recv thread][uiMaxFd is") && log.contains("[Plugin Send Thread][start]");
  }, 5s));
  // The plugin's socket exists before the limit falls, so only the accept lacks a descriptor;
  // a lower number left free by a file closed meanwhile is taken too, or the accept would get
  // it (and the peer check, lacking a descriptor of its own, would refuse the plugin).
  const int plugin = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(plugin, 0);
  std::vector<int> fillers;
  for (int fd = ::fcntl(plugin, F_DUPFD, 0); fd >= 0; fd = ::fcntl(plugin, F_DUPFD, 0)) {
    if (fd > plugin) {
      ::close(fd);
      break;
    }
    fillers.push_back(fd);
  }
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  rlimit starved = saved;
  starved.rlim_cur = static_cast<rlim_t>(plugin + 1);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &starved));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected = ::connect(plugin, reinterpret_cast<sockaddr*>(&address), sizeof address);

  const double cpuBefore = processCpuSeconds();
  std::this_thread::sleep_for(1s);
  const double cpuUsed = processCpuSeconds() - cpuBefore;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  ASSERT_EQ(0, connected);
  // A task retrying at once would take a whole core for the second.
  EXPECT_LT(cpuUsed, 0.3);
  EXPECT_EQ(0u, Support_PluginTable().count.load());

  EXPECT_TRUE(waitUntil([] { return Support_PluginTable().count.load() == 1; }, 5s));
  // The line follows the count.
  EXPECT_TRUE(waitUntil([&] { return log.contains("[Plugin listen port have new connection][client :1]"); }, 5s));
  ::close(plugin);
  for (int fd : fillers) ::close(fd);
  // The tasks end before the log capture goes with the test.
  EXPECT_TRUE(client_stop::stopClientLayer());
}

}  // namespace
