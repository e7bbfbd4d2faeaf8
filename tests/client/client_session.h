// A child process's client against a stand-in service: the client layer started, the
// stand-in's control endpoint on a free port, short answer time-outs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "own_process.h"
#include "stub_service.h"
#include "ui_conn_table.h"
#include "ui_handshake.h"
#include "ui_handshake_testing.h"
#include "ui_msg_code.h"
#include "ui_startup.h"
#include "ui_transport_testing.h"
#include "vos_cputick.h"
#include "vos_hook.h"

namespace client_session {

// The client layer's start-up, the CPU tick's base given by its provider slot instead of a
// second of calibration (the host's counter counts nanoseconds).
inline void startClientLayer() {
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  ASSERT_EQ(0u, Process_StartUp("TrelvioUI"));
}

using namespace trelvio::peers;
using namespace std::chrono_literals;

constexpr uint32_t kShortTimeoutMs = 1500;

struct Session {
  StubService service;
  char key[UIMSG_KEY_BUFFER_SIZE] = {0};
  uint32_t state = 99;

  // Starts the stand-in and the client layer; the client's handshake is left to the test.
  void start(const Reply& portReply = Reply::corePort()) {
    StubService::Config config;
    config.controlPort = 0;
    ASSERT_TRUE(service.start(config));
    service.setPortReply(portReply);
    uiHandshakeTestingSetControlPort(service.controlPort());
    uiTransportTestingSetTimeouts(kShortTimeoutMs, kShortTimeoutMs, kShortTimeoutMs);
    startClientLayer();
  }
  uint32_t handshake() { return Process_MainSocketConnectRPC(key, &state); }
  // Started and connected: three links, the receive task awake.
  void connect() {
    start();
    ASSERT_EQ(0u, handshake());
    ASSERT_EQ(state, UI_CONNECT_STATE_CONNECTED);
    ASSERT_TRUE(service.waitLinks(Link::Notification, 1, 3s));
  }
  bool logHas(const std::string& text) const {
    return trelvio::test::clientLogText().find(text) != std::string::npos;
  }
};

}  // namespace client_session
