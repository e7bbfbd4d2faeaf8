// Events under contention: ping-pong between two tasks, releases that race time-outs
// (no later read may be woken without its bits), and posts from several threads.
#include <atomic>
#include <thread>
#include <vector>

#include "task_fixture.h"
#include "vos_errno.h"

using namespace task_test;

namespace {

class TaskEventRace : public ::testing::Test {
 protected:
  void SetUp() override { initTasks(); }
  void TearDown() override { EXPECT_TRUE(allTasksEnded()); }
};

}  // namespace

TEST_F(TaskEventRace, PingPongBetweenTwoTasks) {
  constexpr int kRounds = 3000;
  static std::atomic<VosTaskId> ping{0}, pong{0};
  std::atomic<int> failures{0};
  std::atomic<int> finished{0};
  std::atomic<bool> stop{false};  // a stuck exchange ends the players before the test returns
  std::atomic<int> rounds[2] = {{0}, {0}};
  VosTaskId a = 0, b = 0;
  auto player = [&](bool serves) {
    // Waits with short time-outs, so the releases race them now and then.
    const VosTaskId other = serves ? pong.load() : ping.load();
    for (int i = 0; i < kRounds && !stop.load(); ++i) {
      rounds[serves ? 0 : 1].store(i);
      if (serves && VOS_EvWrite(other, 0x1) != VOS_OK) failures.fetch_add(1);
      uint32_t events = 0;
      VosResult r;
      while ((r = VOS_EvRead(0x1, &events, VOS_EV_WAIT, 2)) == VOS_ERR_TIMEOUT && !stop.load()) {
      }
      if (stop.load()) break;
      if (r != VOS_OK || events != 0x1) failures.fetch_add(1);
      if (!serves && VOS_EvWrite(other, 0x1) != VOS_OK) failures.fetch_add(1);
    }
    finished.fetch_add(1);
  };
  // Both IDs are known before either body runs: the bodies wait for a go event first.
  ASSERT_EQ(startTask("ping",
                      [&] {
                        uint32_t e;
                        (void)VOS_EvRead(0x2, &e, VOS_EV_WAIT, 0);
                        player(true);
                      },
                      &a),
            VOS_OK);
  ASSERT_EQ(startTask("pong",
                      [&] {
                        uint32_t e;
                        (void)VOS_EvRead(0x2, &e, VOS_EV_WAIT, 0);
                        player(false);
                      },
                      &b),
            VOS_OK);
  ping.store(a);
  pong.store(b);
  ASSERT_EQ(VOS_EvWrite(b, 0x2), VOS_OK);
  ASSERT_EQ(VOS_EvWrite(a, 0x2), VOS_OK);
  if (!waitUntil([&] { return finished.load() == 2; }, 60000)) {
    stop.store(true);
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 2; }, 5000)) << "the players did not end";
    FAIL() << "the exchange stalled: ping at round " << rounds[0].load() << ", pong at round " << rounds[1].load()
           << ", failures " << failures.load();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(TaskEventRace, ReleaseRacingATimeOutNeverWakesALaterRead) {
  constexpr int kRounds = 1500;
  std::atomic<bool> stop{false};
  std::atomic<int> wokenWithoutBits{0};
  std::atomic<int> reads{0};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("racer",
                      [&] {
                        for (int i = 0; i < kRounds; ++i) {
                          uint32_t events = 0;
                          // Time-outs of 0 and 1 ms meet posts that come at any moment.
                          const VosResult r = VOS_EvRead(0x1, &events, VOS_EV_WAIT, 1 + (i & 1));
                          if (r == VOS_ERR_EVENT_NOWAIT || (r == VOS_OK && events != 0x1)) wokenWithoutBits.fetch_add(1);
                          reads.fetch_add(1);
                        }
                        // A stray release would end this wait at once, with no bits.
                        uint32_t events = 0;
                        if (VOS_EvRead(0x2, &events, VOS_EV_WAIT, 30) != VOS_ERR_TIMEOUT) wokenWithoutBits.fetch_add(1);
                        stop.store(true);
                      },
                      &id),
            VOS_OK);
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&] {
      while (!stop.load()) {
        (void)VOS_EvWrite(id, 0x1);
        std::this_thread::sleep_for(std::chrono::microseconds(700));
      }
    });
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(reads.load(), kRounds);
  EXPECT_EQ(wokenWithoutBits.load(), 0);
}
