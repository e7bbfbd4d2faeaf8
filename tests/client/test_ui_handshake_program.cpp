// The handshake against the stand-in service's program, on both legs: under Wine the
// client's own Winsock calls and owner lookup meet the Linux program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "own_process.h"
#include "stub_service_program.h"
#include "test_env.h"
#include "ui_client_state.h"
#include "ui_conn_table.h"
#include "ui_handshake.h"
#include "ui_handshake_testing.h"
#include "ui_msg_code.h"
#include "ui_socket_owner.h"
#include "ui_startup.h"
#include "vos_cputick.h"
#include "vos_hook.h"

namespace {

bool programPresent() {
#ifdef _WIN32
  return std::filesystem::exists("Z:" TRELVIO_STUB_SERVICE_HOST_PATH);
#else
  return std::filesystem::exists(TRELVIO_STUB_SERVICE_HOST_PATH);
#endif
}

void startClientLayer(uint16_t controlPort) {
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  ASSERT_EQ(0u, Process_StartUp("TrelvioUI"));
  uiHandshakeTestingSetControlPort(controlPort);
}

const char kRequestHello[] = "recv request 000000020000000400000001000000010001000600000000";
const char kNotificationHello[] = "recv notification 000000020000000400000002000000010001000600000000";
const char kPortRequestHead[] = "recv control 000000020000000100000002000000010001000600000124";

// Whether the owner lookup names the program's listener as one the client may trust. On the
// host it does (the program runs as this user). Under Wine the host process's listener
// shows in the TCP table without an owning process, so the lookup fails and the client
// refuses the service as unreachable: then that refusal is what the test checks.
bool listenerTrusted(uint16_t port) {
  const bool trusted = Support_ServiceListenerAllowed(port);
#ifdef _WIN32
  std::printf("the owner lookup under Wine %s the stand-in program's listener\n", trusted ? "trusts" : "refuses");
#endif
  return trusted;
}

void expectRefusedAsUnreachable(uint32_t result, uint32_t state, const stub_program::StubServiceProgram& service) {
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(state, UI_CONNECT_STATE_UNREACHABLE);
  EXPECT_NE(trelvio::test::clientLogText().find("[Process main socket connect RPC][the control endpoint's listener"),
            std::string::npos);
  EXPECT_EQ(service.output().find("recv control"), std::string::npos) << service.output();
  for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) EXPECT_EQ(entry.socket.load(), 0);
}

class HandshakeProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (!programPresent()) GTEST_SKIP() << "the stand-in service program is not built: " TRELVIO_STUB_SERVICE_HOST_PATH;
  }
};

TEST_F(HandshakeProgram, ConnectsAndSendsBothHellos) {
  TRELVIO_IN_OWN_PROCESS({
    const std::string folder = stub_program::programFolder();
    ASSERT_FALSE(folder.empty()) << "the test's folder has no host path";
    stub_program::StubServiceProgram service(TRELVIO_STUB_SERVICE_HOST_PATH, folder, "");
    ASSERT_TRUE(service.start()) << service.output();
    startClientLayer(service.controlPort());
    const bool trusted = listenerTrusted(service.controlPort());
#ifndef _WIN32
    EXPECT_TRUE(trusted);
#endif
    char key[UIMSG_KEY_BUFFER_SIZE] = {0};
    uint32_t state = 99;
    const uint32_t result = Process_MainSocketConnectRPC(key, &state);
    if (!trusted) {
      expectRefusedAsUnreachable(result, state, service);
      return;
    }
    ASSERT_EQ(0u, result);
    EXPECT_EQ(state, UI_CONNECT_STATE_CONNECTED);
    EXPECT_EQ(Support_AnnouncedPort(), service.corePort());
    EXPECT_EQ(Support_ServiceTable().count.load(), 3u);
    EXPECT_TRUE(service.waitOutput(kPortRequestHead)) << service.output();
    EXPECT_TRUE(service.waitOutput(kRequestHello)) << service.output();
    EXPECT_TRUE(service.waitOutput(kNotificationHello)) << service.output();
    Process_CloseAllSockets();
    for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) EXPECT_EQ(entry.socket.load(), 0);
  });
}

TEST_F(HandshakeProgram, RefusalGivesItsKey) {
  TRELVIO_IN_OWN_PROCESS({
    const std::string folder = stub_program::programFolder();
    ASSERT_FALSE(folder.empty()) << "the test's folder has no host path";
    stub_program::StubServiceProgram service(TRELVIO_STUB_SERVICE_HOST_PATH, folder, "port-answer 0x10007\n");
    ASSERT_TRUE(service.start()) << service.output();
    startClientLayer(service.controlPort());
    const bool trusted = listenerTrusted(service.controlPort());
    char key[UIMSG_KEY_BUFFER_SIZE] = {0};
    uint32_t state = 99;
    const uint32_t result = Process_MainSocketConnectRPC(key, &state);
    if (!trusted) {
      expectRefusedAsUnreachable(result, state, service);
      return;
    }
    EXPECT_EQ(0u, result);
    EXPECT_EQ(state, UI_CONNECT_STATE_NONE);
    EXPECT_STREQ(key, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_UI_EXIST");
  });
}

}  // namespace
