// ctest-labels: host-only
// A failed wait ends the receive task with its line; the plugin service is over for the rest of
// the process, so this runs in a process of its own. The wait fails here because the process
// may hold fewer descriptors than the wait asks about.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <thread>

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

using trelvio::test::waitUntil;

TEST(PluginWait, AFailedWaitEndsTheReceiveTaskWithItsLine) {
  ClientLogCapture log;
  ASSERT_EQ(VOS_OK, vosRescbinit());
  ASSERT_EQ(VOS_OK, VOS_TaskInit(0));
  ASSERT_EQ(VOS_OK, vosQueueInit());
  ASSERT_EQ(VOS_OK, vosQueueNameRegInit());
  ASSERT_EQ(0, VOS_SocketLibInit());
  vosStartedSet();
  // A low descriptor number kept free for the log file while the process is starved.
  const int logHole = ::dup(1);
  ASSERT_GE(logHole, 0);
  uint16_t port = 0;
  { trelvio::peers::Socket probe = trelvio::peers::listenLoopback(0, &port); }
  uiPluginTestingSetFirstPort(port);
  client_stop::stopClientLayerBeforeRemoval();
  ASSERT_EQ(0u, Process_CreatePluginThread());
  ASSERT_TRUE(waitUntil([] { return Support_PluginTable().listenPort.load() != 0; }, 5s));
  port = static_cast<uint16_t>(Support_PluginTable().listenPort.load());

  trelvio::peers::StubPlugin plugins[UICONN_MAX_ENTRIES];
  for (auto& plugin : plugins) ASSERT_TRUE(plugin.connect(port));
  // Each accept's peer check reads the host's whole TCP table: slow on a busy machine.
  ASSERT_TRUE(waitUntil([] { return Support_PluginTable().count.load() == UICONN_MAX_ENTRIES; }, 30s)) << log.text();
  // The start-up task has ended; the receive and the send task run.
  ASSERT_TRUE(waitUntil([] { return VOS_TaskNumGet() == 2; }, 5s));

  // Allowed fewer descriptors than the wait names (the listener and ten links), the wait is
  // refused; the log file still gets the free low number.
  ASSERT_LT(logHole + 1, static_cast<int>(UICONN_MAX_ENTRIES + 1));
  ::close(logHole);
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  rlimit starved = saved;
  starved.rlim_cur = static_cast<rlim_t>(logHole + 1);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &starved));
  const bool sent = plugins[0].sendEvent(3);  // wakes the task for its next wait
  // Starved until the receive task has ended, so its last lines are written before the log
  // is read (reading it needs descriptors of its own) and before the capture ends.
  const bool ended = waitUntil([] { return VOS_TaskNumGet() == 1; }, 20s);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  ASSERT_TRUE(sent);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(log.contains("[Process plugin recv thread][recv thread select failed!]"));

  // The task is over: links are no longer read or closed, nothing new is accepted.
  plugins[1].close();
  trelvio::peers::StubPlugin late;
  ASSERT_TRUE(late.connect(port));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(UICONN_MAX_ENTRIES, Support_PluginTable().count.load());
  // The tasks end before the log capture goes with the test.
  EXPECT_TRUE(client_stop::stopClientLayer());
}

}  // namespace
