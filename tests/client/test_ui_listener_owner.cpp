// ctest-labels: host-only
// Before the port request, which is followed by passwords, the client checks whose process
// listens on the control endpoint: the stand-in service's program run as another ordinary
// user is refused as an unreachable service; run as a system account it is accepted.
#include <gtest/gtest.h>
#include <unistd.h>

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

namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// The program's command prefix that runs it as `uid` (group the same number).
std::string asUser(uid_t uid) {
  const std::string id = std::to_string(uid);
  return std::string(kSetpriv) + " --reuid=" + id + " --regid=" + id + " --clear-groups";
}

class ListenerOwner : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the stand-in as another user needs root; this run is not";
    if (!std::filesystem::exists(kSetpriv)) GTEST_SKIP() << "no " << kSetpriv << " to run the stand-in as another user";
  }
};

struct OwnerCase {
  const char* name;
  uid_t uid;
  bool accepted;
};

TEST_F(ListenerOwner, AnotherOrdinaryUsersListenerIsRefusedBeforeThePortRequest) {
  const OwnerCase cases[] = {
      {"nobody, an ordinary uid above the first ordinary one", 65534, false},
      {"uid 1000, the first ordinary uid", 1000, false},
      {"daemon, a system account", 1, true},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRELVIO_IN_OWN_PROCESS({
      stub_program::StubServiceProgram service(TRELVIO_STUB_SERVICE_HOST_PATH, stub_program::programFolder(), "",
                                               asUser(c.uid));
      ASSERT_TRUE(service.start()) << service.output();
      vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
      ASSERT_EQ(0u, Process_StartUp("TrelvioUI"));
      uiHandshakeTestingSetControlPort(service.controlPort());
      char key[UIMSG_KEY_BUFFER_SIZE] = {0};
      uint32_t state = 99;
      const uint32_t result = Process_MainSocketConnectRPC(key, &state);
      const std::string log = trelvio::test::clientLogText();
      if (c.accepted) {
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(state, UI_CONNECT_STATE_CONNECTED);
      } else {
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(state, UI_CONNECT_STATE_UNREACHABLE);
        EXPECT_NE(log.find("[Process main socket connect RPC][the control endpoint's listener"), std::string::npos)
            << log;
        // Nothing was sent to it, and no socket is left in the table.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(service.output().find("recv control"), std::string::npos) << service.output();
        for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) EXPECT_EQ(entry.socket.load(), 0);
      }
    });
  }
}

}  // namespace
