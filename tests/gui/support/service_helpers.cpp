#include "service_helpers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>

#include <chrono>

#include "gui_test_main.h"
#include "service_start.h"
#include "ui_conn_table.h"
#include "ui_handshake_testing.h"
#include "ui_plugin.h"
#include "ui_plugin_testing.h"
#include "ui_startup.h"
#include "ui_transport_testing.h"
#include "vos_cputick.h"
#include "vos_hook.h"

namespace trelvio::guitest {

bool startClientLayer() {
  static const bool started = [] {
    // The CPU tick's base from its provider slot instead of a second of calibration.
    vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
    noteClientLayerStarted();
    return Process_StartUp("TrelvioUI") == 0;
  }();
  return started;
}

uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool InProcessService::start(const trelvio::peers::Reply& portReply, uint32_t timeoutMs) {
  trelvio::peers::StubService::Config config;
  config.controlPort = 0;
  if (!service.start(config)) return false;
  service.setPortReply(portReply);
  uiHandshakeTestingSetControlPort(service.controlPort());
  uiTransportTestingSetTimeouts(timeoutMs, timeoutMs, timeoutMs);
  return startClientLayer();
}

uint16_t choosePluginPort() {
  const uint16_t port = freeLoopbackPort();
  uiPluginTestingSetFirstPort(port);
  return port;
}

trelvio::peers::StubPlugin* connectedStubPlugin() {
  using namespace std::chrono_literals;
  static trelvio::peers::StubPlugin plugin;
  static const bool connected = [] {
    choosePluginPort();
    if (!startClientLayer() || !Util_StartPluginThread()) return false;
    if (!QTest::qWaitFor([] { return Support_PluginTable().listenPort.load() != 0; }, 3000)) return false;
    return plugin.connect(static_cast<uint16_t>(Support_PluginTable().listenPort.load()), 3000ms) &&
           plugin.sendEvent(trelvio::peers::kPluginInformation) &&
           QTest::qWaitFor([] { return Support_PluginConnectionCount() == 1; }, 3000);
  }();
  return connected ? &plugin : nullptr;
}

}  // namespace trelvio::guitest
