// ctest-labels: host-only
// A request link the client shuts itself (an answer given up halfway, a head announcing too
// much) is a lost link to the GUI: it gets the closed-link event, and no later request on the
// link is answered. An answer that merely never came keeps the link. Each scenario runs in a
// process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client_session.h"
#include "test_env.h"
#include "ui_client_state.h"
#include "ui_gateway.h"
#include "ui_ipsec.h"
#include "ui_receive_task.h"
#include "vos_queue.h"

namespace {

using namespace client_session;
using trelvio::test::waitUntil;

constexpr uint32_t kHostCheckSuccess = 0x50000;
constexpr uint32_t kAnswerMs = 400;

uint32_t fastCount() {
  uint32_t count = 0;
  VOS_QueMsgNumGet(Support_FastQueueId(), &count);
  return count;
}

// The one event in "FAST", and nothing after it.
void expectOneClosedLinkEvent() {
  ASSERT_TRUE(waitUntil([] { return fastCount() >= 1; }, 3s)) << "the GUI was not told";
  uint32_t type = 0, showType = 0;
  char text[UIMSG_KEY_BUFFER_SIZE] = {0};
  ASSERT_EQ(0u, Process_UrgentEventProcess(&type, text, &showType));
  EXPECT_EQ(type, UIURGENT_TYPE_EXIT);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fastCount(), 0u) << "a second event";
}

uint32_t hostCheck() {
  char key[UIMSG_KEY_BUFFER_SIZE] = {0};
  uint32_t done = 0;
  return Process_SslHostCheck(key, &done);
}

TEST(RequestLink, ARequestAnswerGivenUpHalfwayShutsTheLinkAndTellsTheGui) {
  const struct {
    const char* name;
    Reply reply;
    bool shut;
  } cases[] = {
      {"stalled in the head", Reply::answer(kHostCheckSuccess, Body().size(32)).stall(10, 1500ms), true},
      {"stalled in the body", Reply::answer(kHostCheckSuccess, Body().size(32)).stall(30, 1500ms), true},
      {"a head announcing too much", Reply::answer(kHostCheckSuccess, Body().size(8)).length(0xFFFFFFF0u), true},
      {"no answer at all", Reply::silence(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRELVIO_IN_OWN_PROCESS({
      Session s;
      s.connect();
      uiTransportTestingSetTimeouts(kAnswerMs, kAnswerMs, kAnswerMs);
      ASSERT_TRUE(s.service.script(UIMSG_MODULE_EPS, 12, c.reply));
      ASSERT_TRUE(s.service.script(UIMSG_MODULE_EPS, 12, Reply::answer(kHostCheckSuccess)));
      EXPECT_EQ(1u, hostCheck());
      if (c.shut) {
        expectOneClosedLinkEvent();
        // Asked before the first answer's tail comes, and again once it has come.
        EXPECT_EQ(1u, hostCheck());
        std::this_thread::sleep_for(1300ms);
        EXPECT_EQ(1u, hostCheck());
        EXPECT_EQ(fastCount(), 0u);
      } else {
        EXPECT_EQ(0u, hostCheck()) << "a link in step serves the next request";
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(fastCount(), 0u);
      }
    });
  }
}

TEST(RequestLink, AnIpsecStatusCutShortShutsTheLinkAndTellsTheGui) {
  TRELVIO_IN_OWN_PROCESS({
    Session s;
    s.connect();
    uiTransportTestingSetTimeouts(kAnswerMs, kAnswerMs, kAnswerMs);
    ASSERT_TRUE(s.service.script(UIMSG_MODULE_IPSEC, 5, Reply::answer(0x80000).stall(10, 1500ms)));
    const UIIPSEC_LOGIN_INFO_S info{};
    ASSERT_EQ(0u, Process_IpsecLogin(&info));
    char key[UIMSG_KEY_BUFFER_SIZE] = {0};
    uint32_t state = 0, done = 1;
    EXPECT_EQ(1u, Process_IpsecLoginReceive(key, &state, &done));
    EXPECT_EQ(0u, done);
    expectOneClosedLinkEvent();
  });
}

}  // namespace
