// ctest-labels: host-only
// The service's receive task and the plugin's side by side: a peer that stops halfway through
// a packet holds its own reader, never the other path nor the orderly exit. Each scenario
// runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client_session.h"
#include "stub_plugin.h"
#include "test_env.h"
#include "ui_plugin.h"
#include "ui_plugin_testing.h"
#include "ui_receive_task.h"
#include "vos_queue.h"

namespace {

using namespace client_session;
using trelvio::test::waitUntil;

// Long enough that a reader held by the half packet would fail every wait below.
constexpr uint32_t kPacketRestMs = 60000;
constexpr auto kPrompt = 5s;

uint32_t queueCount(const char* name) {
  VosQueueId id = VOS_QUEUE_NONE;
  uint32_t count = 0;
  if (VOS_QueIdGet(name, &id) != VOS_OK || VOS_QueMsgNumGet(id, &count) != VOS_OK) return 0;
  return count;
}

// The plugin listener started on a free port, with one plugin connected and known by its marks.
void connectPlugin(StubPlugin& plugin) {
  uint16_t port = 0;
  { Socket probe = listenLoopback(0, &port); }
  uiPluginTestingSetFirstPort(port);
  ASSERT_EQ(0u, Process_CreatePluginThread());
  ASSERT_TRUE(waitUntil([] { return Support_PluginTable().listenPort.load() != 0; }));
  ASSERT_TRUE(plugin.connect(static_cast<uint16_t>(Support_PluginTable().listenPort.load())));
  ASSERT_TRUE(plugin.sendEvent(kPluginInformation));
  ASSERT_TRUE(waitUntil([] { return queueCount("PLUF") == 1; }));
  uint32_t type = 0;
  UIPLUGIN_LOGIN_S login{};
  ASSERT_EQ(0u, Process_PluginEventProcess(&type, &login));
}

const Bytes kHalfAHead(10, 0);

TEST(ReceivePaths, AHalfPacketOnOneLinkHoldsNeitherTheOtherPathNorTheExit) {
  for (const bool pluginStalls : {true, false}) {
    SCOPED_TRACE(pluginStalls ? "half a packet from the plugin" : "half a notification from the service");
    TRELVIO_IN_OWN_PROCESS({
      Session s;
      s.connect();
      uiTransportTestingSetTimeouts(kShortTimeoutMs, kShortTimeoutMs, kPacketRestMs);
      StubPlugin plugin;
      connectPlugin(plugin);

      if (pluginStalls) {
        ASSERT_TRUE(plugin.sendRaw(kHalfAHead));
        std::this_thread::sleep_for(200ms);  // the plugin's reader now waits for the rest
        ASSERT_TRUE(s.service.notify(0xB0004));
        ASSERT_TRUE(waitUntil([] { return queueCount("FAST") == 1; }, kPrompt)) << "the notification was held";
        uint32_t type = 0, showType = 0;
        char text[UIMSG_KEY_BUFFER_SIZE] = {0};
        ASSERT_EQ(0u, Process_UrgentEventProcess(&type, text, &showType));
        EXPECT_EQ(type, UIURGENT_TYPE_DHCP_ERROR);
      } else {
        ASSERT_TRUE(s.service.sendRaw(Link::Notification, kHalfAHead));
        std::this_thread::sleep_for(200ms);  // the service's reader now waits for the rest
        ASSERT_TRUE(plugin.sendEvent(kPluginLogout));
        ASSERT_TRUE(waitUntil([] { return queueCount("PLUF") == 1; }, kPrompt)) << "the plugin event was held";
        uint32_t type = 0;
        UIPLUGIN_LOGIN_S login{};
        ASSERT_EQ(0u, Process_PluginEventProcess(&type, &login));
        EXPECT_EQ(type, UIPLUGIN_EVENT_LOGOUT);
      }

      // The exit waits for no reader: the held one's read ends with its link shut down.
      const auto start = std::chrono::steady_clock::now();
      Process_CloseAllSockets();
      EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
      EXPECT_TRUE(plugin.waitClosedByClient(kPrompt));
      EXPECT_TRUE(s.service.waitClosedByClient(Link::Notification, 1, kPrompt));
      // Each link is closed once its reader let go, and no event came of the exit.
      EXPECT_TRUE(waitUntil(
          [] {
            for (const UICONN_TABLE_S* table : {&Support_ServiceTable(), &Support_PluginTable()}) {
              for (const UICONN_ENTRY_S& entry : table->entries) {
                if (entry.socket.load() != 0) return false;
              }
            }
            return true;
          },
          kPrompt));
      EXPECT_EQ(queueCount("FAST"), 0u);
    });
  }
}

}  // namespace
