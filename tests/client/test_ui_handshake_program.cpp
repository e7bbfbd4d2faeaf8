// The handshake against the stand-in service's program, on both legs: under Wine the
// client's own Winsock calls meet the Linux program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "own_process.h"
#include "stub_service_program.h"
#include "ui_conn_table.h"
#include "ui_handshake.h"
#include "ui_handshake_testing.h"
#include "ui_msg_code.h"
#include "ui_startup.h"
#include "vos_cputick.h"
#include "vos_hook.h"

#ifdef _WIN32
#include <process.h>
#define TEST_GETPID _getpid
#else
#include <unistd.h>
#define TEST_GETPID getpid
#endif

namespace {

// A host folder for the program's files: /tmp, which both legs can name.
std::string programFolder() {
  static int counter = 0;
  const std::string folder = "/tmp/trelvio-stub-program-" + std::to_string(TEST_GETPID()) + "-" +
                             std::to_string(counter++);
#ifdef _WIN32
  std::filesystem::create_directories("Z:" + folder);
#else
  std::filesystem::create_directories(folder);
#endif
  return folder;
}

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

class HandshakeProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (!programPresent()) GTEST_SKIP() << "the stand-in service program is not built: " TRELVIO_STUB_SERVICE_HOST_PATH;
  }
};

TEST_F(HandshakeProgram, ConnectsAndSendsBothHellos) {
  TRELVIO_IN_OWN_PROCESS({
    const std::string folder = programFolder();
    stub_program::StubServiceProgram service(TRELVIO_STUB_SERVICE_HOST_PATH, folder, "");
    ASSERT_TRUE(service.start()) << service.output();
    startClientLayer(service.controlPort());
    char key[UIMSG_KEY_BUFFER_SIZE] = {0};
    uint32_t state = 99;
    ASSERT_EQ(0u, Process_MainSocketConnectRPC(key, &state));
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
    const std::string folder = programFolder();
    stub_program::StubServiceProgram service(TRELVIO_STUB_SERVICE_HOST_PATH, folder, "port-answer 0x10007\n");
    ASSERT_TRUE(service.start()) << service.output();
    startClientLayer(service.controlPort());
    char key[UIMSG_KEY_BUFFER_SIZE] = {0};
    uint32_t state = 99;
    EXPECT_EQ(0u, Process_MainSocketConnectRPC(key, &state));
    EXPECT_EQ(state, UI_CONNECT_STATE_NONE);
    EXPECT_STREQ(key, "/RETURN_PREF_MSGCODE/PREF_MSGCODE_FIRSTCONN_UI_EXIST");
  });
}

}  // namespace
