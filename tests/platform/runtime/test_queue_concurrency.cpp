// Queues under load: producers and consumers with tagged messages (nothing lost, nothing
// duplicated, each producer's order kept), short time-out readers against writers, and
// deletion while both sides work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "queue_fixture.h"
#include "vos_errno.h"

namespace {

class QueueLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { queue_test::initQueues(); }
  void TearDown() override { queue_test::deleteAllQueues(); }
};

constexpr uintptr_t kStop = ~uintptr_t{0};

struct LoadCase {
  int producers;
  int consumers;
  uint32_t length;
  uint32_t perProducer;
};

class QueueProducersConsumers : public QueueLoad, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(QueueProducersConsumers, EveryMessageArrivesOnceInProducerOrder) {
  const LoadCase c = GetParam();
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate("LOAD", c.length, 10, &id), VOS_OK);
  // seen[p][n]: how often message n of producer p arrived.
  std::vector<std::vector<std::atomic<uint8_t>>> seen(c.producers);
  for (auto& s : seen) s = std::vector<std::atomic<uint8_t>>(c.perProducer);
  std::atomic<int> orderFaults{0}, readFaults{0}, writeFaults{0};

  std::vector<std::thread> threads;
  for (int k = 0; k < c.consumers; ++k) {
    threads.emplace_back([&] {
      std::vector<int64_t> last(c.producers, -1);
      for (;;) {
        VosQueueMsg m{};
        if (VOS_QueRead(id, &m, VOS_QUE_FLAG_WAIT, 0) != VOS_OK) {
          readFaults.fetch_add(1);
          return;
        }
        if (m.words[0] == kStop) return;
        const auto p = static_cast<int>(m.words[0]);
        const auto n = static_cast<int64_t>(m.words[1]);
        if (n <= last[p] || m.words[2] != m.words[1] * 3 + 1) orderFaults.fetch_add(1);
        last[p] = n;
        seen[p][n].fetch_add(1);
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < c.producers; ++p) {
    producers.emplace_back([&, p] {
      for (uint32_t n = 0; n < c.perProducer; ++n) {
        const VosQueueMsg m{{static_cast<uintptr_t>(p), n, uintptr_t{n} * 3 + 1, 0}};
        if (VOS_QueWrite(id, &m, VOS_QUE_FLAG_WAIT, 0) != VOS_OK) writeFaults.fetch_add(1);
      }
    });
  }
  for (auto& t : producers) t.join();
  for (int k = 0; k < c.consumers; ++k) {
    const VosQueueMsg stop{{kStop, 0, 0, 0}};
    ASSERT_EQ(VOS_QueWrite(id, &stop, VOS_QUE_FLAG_WAIT, 0), VOS_OK);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(orderFaults.load(), 0);
  EXPECT_EQ(readFaults.load(), 0);
  EXPECT_EQ(writeFaults.load(), 0);
  int wrong = 0;
  for (auto& s : seen) {
    for (auto& count : s) wrong += count.load() != 1;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(VOS_QueueMsgNumGet(id), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, QueueProducersConsumers,
                         ::testing::Values(LoadCase{4, 4, 2, 1500}, LoadCase{8, 1, 2, 750}, LoadCase{1, 8, 2, 6000},
                                           LoadCase{4, 4, 4096, 5000}, LoadCase{8, 1, 4096, 2500},
                                           LoadCase{1, 8, 4096, 20000}));

TEST_F(QueueLoad, ShortTimeOutReadersAgainstWriters) {
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueueCreate("tmo", 4, &id, 0, sizeof(uint32_t)), VOS_OK);
  constexpr uint32_t kWriters = 3, kPerWriter = 300;
  std::atomic<uint32_t> received{0}, timeouts{0}, faults{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&, r] {
      for (;;) {
        uint32_t value = 0;
        const uint32_t got = VOS_QueueRead(id, 1 + r, &value, sizeof value);
        if (got == sizeof value) {
          received.fetch_add(1);
        } else if (VOS_ErrorNoGet() == VOS_ERRNO_QUEUE_READ_TIMEOUT) {
          timeouts.fetch_add(1);
          if (!writing.load() && VOS_QueueMsgNumGet(id) == 0) return;
        } else {
          faults.fetch_add(1);
          return;
        }
      }
    });
  }
  std::vector<std::thread> writers;
  for (uint32_t w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (uint32_t n = 0; n < kPerWriter; ++n) {
        if (VOS_QueueWrite(id, &n, sizeof n, 50) != VOS_OK) faults.fetch_add(1);
        if ((n + w) % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (auto& t : writers) t.join();
  writing.store(false);
  for (auto& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0u);
  EXPECT_EQ(received.load(), kWriters * kPerWriter);
  EXPECT_GT(timeouts.load(), 0u);
}

TEST_F(QueueLoad, DeleteUnderLoad) {
  for (int round = 0; round < 20; ++round) {
    VosQueueId id = 0;
    ASSERT_EQ(VOS_QueueCreate("del", 2, &id, round % 2, sizeof(uint32_t)), VOS_OK);
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&, t] {
        for (uint32_t n = 0;; ++n) {
          const VosResult result = t % 2 == 0 ? VOS_QueueWrite(id, &n, sizeof n, 0)
                                              : QUE_CommonRead(id, 0, &n, sizeof n, VOS_QUEUE_WAIT, nullptr);
          if (result == VOS_OK) continue;
          if (result != VOS_ERRNO_QUEUE_DELETED && result != VOS_ERR_INVAL) unexpected.fetch_add(1);
          return;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 3));
    EXPECT_EQ(VOS_QueueDelete(id), VOS_OK);
    for (auto& t : threads) t.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(VOS_QueueIdValid(id), 0u);
  }
  EXPECT_EQ(VOS_QueueCurNumGet(), 0u);
}

}  // namespace
