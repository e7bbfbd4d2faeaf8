// Message queues: ring order with tail and urgent writes, the no-wait and waiting codes,
// time-outs, message sizes, deletion with waiters, peek, the four-character API and its
// flags, the name registry, growth past 300 queues and ID 512, and memory failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queue_fixture.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_queue_name.h"
#include "vos_show_testing.h"
#include "xkr_mem_testing.h"

namespace {

class Queue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { queue_test::initQueues(); }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    queue_test::deleteAllQueues();
    (void)VOS_QueNameHooksSet(nullptr, nullptr, nullptr);
    ASSERT_EQ(vosQueueNameTableInit(), 0u);
  }
  static VosQueueId create(uint32_t length, uint32_t maxSize = 16, uint32_t flags = 0, const char* name = "q") {
    VosQueueId id = 0;
    EXPECT_EQ(VOS_QueueCreate(name, length, &id, flags, maxSize), VOS_OK);
    return id;
  }
  static uint32_t readInt(VosQueueId id) {
    uint32_t value = 0;
    EXPECT_EQ(VOS_QueueAsynRead(id, &value, sizeof value), sizeof value);
    return value;
  }
};

TEST_F(Queue, LengthTwoFullThenUrgentWriteAfterOneRead) {
  const VosQueueId id = create(2);
  const uint32_t one = 1, two = 2, three = 3;
  EXPECT_EQ(VOS_QueueAsynWrite(id, &one, 4), VOS_OK);
  EXPECT_EQ(VOS_QueueAsynWrite(id, &two, 4), VOS_OK);
  EXPECT_EQ(VOS_QueueAsynWrite(id, &three, 4), VOS_ERRNO_QUEUE_FULL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_QUEUE_FULL);
  EXPECT_EQ(VOS_QueueUrgentAsynWrite(id, &three, 4), VOS_ERRNO_QUEUE_FULL);
  EXPECT_EQ(readInt(id), 1u);
  EXPECT_EQ(VOS_QueueUrgentAsynWrite(id, &three, 4), VOS_OK);
  EXPECT_EQ(VOS_QueueMsgNumGet(id), 2u);
  EXPECT_EQ(readInt(id), 3u);
  EXPECT_EQ(readInt(id), 2u);
  uint32_t value = 0;
  EXPECT_EQ(VOS_QueueAsynRead(id, &value, 4), VOS_QUEUE_FAIL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_QUEUE_EMPTY);
  uint32_t count = 0;
  EXPECT_EQ(QUE_CommonRead(id, 0, &value, 4, VOS_QUEUE_NO_WAIT, &count), VOS_ERRNO_QUEUE_EMPTY);
  EXPECT_EQ(count, VOS_QUEUE_FAIL);
}

TEST_F(Queue, RingWrapsKeepingOrder) {
  const VosQueueId id = create(3);
  uint32_t next = 0, expected = 0;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 2; ++i, ++next) ASSERT_EQ(VOS_QueueAsynWrite(id, &next, 4), VOS_OK);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(readInt(id), expected++);
  }
}

TEST_F(Queue, MessageSizesAndBufferLengths) {
  const VosQueueId id = create(4, 16);
  char message[20];
  std::memset(message, 'x', sizeof message);
  char buffer[16] = {};
  EXPECT_EQ(VOS_QueueAsynWrite(id, message, 10), VOS_OK);
  EXPECT_EQ(VOS_QueueAsynRead(id, buffer, 16), 10u);
  EXPECT_EQ(VOS_QueueAsynWrite(id, message, 20), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueMsgNumGet(id), 0u);
  EXPECT_EQ(VOS_QueueAsynWrite(id, message, 16), VOS_OK);
  EXPECT_EQ(VOS_QueueAsynRead(id, buffer, 5), 5u);  // the rest of the message is dropped
  EXPECT_EQ(VOS_QueueAsynWrite(id, nullptr, 4), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueAsynWrite(id, message, 0), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueAsynRead(id, nullptr, 4), VOS_QUEUE_FAIL);
  EXPECT_EQ(VOS_QueueAsynRead(id, buffer, 0), VOS_QUEUE_FAIL);
  EXPECT_EQ(VOS_QueueAsynWrite(0, message, 4), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueAsynWrite(100000, message, 4), VOS_ERR_INVAL);
}

TEST_F(Queue, CreationArguments) {
  VosQueueId id = 0;
  EXPECT_EQ(VOS_QueueCreate("a", 0, nullptr, 0, 16), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueCreate("a", 0, &id, 0, 0), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueCreate(nullptr, 0, &id, 0, 16), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueCreate("a", 0, &id, 2, 16), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueCreate("a", 0, &id, 0, 0xFFFFFFFBu), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueCreate("a", 0x10000000u, &id, 0, 16), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_QueueCreate("a", 0, &id, 1, 16), VOS_OK);
  uint32_t length = 0;
  ASSERT_EQ(VOS_QueueMaxNumGet(id, &length), VOS_OK);
  EXPECT_EQ(length, VOS_DEFAULT_QUEUE_SIZE);
  EXPECT_EQ(VOS_QueueMaxNumGet(id, nullptr), VOS_ERR_INVAL);
  char name[16];
  ASSERT_EQ(VOS_QueueNameGet(id, name), VOS_OK);
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(VOS_QueueNameGet(id, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueIdGetByName("a"), id);
  EXPECT_EQ(VOS_QueueIdGetByName(nullptr), VOS_QUEUE_NONE);
  EXPECT_EQ(VOS_QueueInfoShow(0, 0), VOS_OK);
  EXPECT_EQ(VOS_QueueInfoShow(id, 0), VOS_OK);
  EXPECT_EQ(VOS_QueueInfoShow(0xFFFFFFFFu, 0), VOS_ERR_INVAL);
}

TEST_F(Queue, WaitingReadTimesOutAndWaitsWithoutLimitForAWrite) {
  const VosQueueId id = create(2);
  uint32_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VOS_QueueRead(id, 50, &value, 4), VOS_QUEUE_FAIL);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_QUEUE_READ_TIMEOUT);
  EXPECT_GE(waited, std::chrono::milliseconds(45));

  std::thread writer([id] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t seven = 7;
    EXPECT_EQ(VOS_QueueAsynWrite(id, &seven, 4), VOS_OK);
  });
  EXPECT_EQ(VOS_QueueRead(id, 0, &value, 4), 4u);
  EXPECT_EQ(value, 7u);
  writer.join();
}

TEST_F(Queue, WaitingWriteTimesOutAndResumesAfterARead) {
  const VosQueueId id = create(1);
  const uint32_t one = 1, two = 2;
  ASSERT_EQ(VOS_QueueWrite(id, &one, 4, 0), VOS_OK);
  EXPECT_EQ(VOS_QueueWrite(id, &two, 4, 30), VOS_ERRNO_QUEUE_WRITE_TIMEOUT);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERRNO_QUEUE_WRITE_TIMEOUT);
  std::thread reader([id] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readInt(id), 1u);
  });
  EXPECT_EQ(VOS_QueueUrgentWrite(id, &two, 4, 0), VOS_OK);
  reader.join();
  EXPECT_EQ(readInt(id), 2u);
}

TEST_F(Queue, WaitingOperationsOnAnAsynchronousQueueAreRefused) {
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate("ASYN", 2, 0, &id), VOS_OK);  // without flag 8: asynchronous
  uint32_t value = 0;
  EXPECT_EQ(VOS_QueueRead(id, 10, &value, 4), VOS_QUEUE_FAIL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueWrite(id, &value, 4, 10), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueAsynWrite(id, &value, 4), VOS_OK);
  EXPECT_EQ(VOS_QueueAsynRead(id, &value, 4), 4u);
}

// Deleting while two tasks wait on either side: the deletion returns at once, both
// waiters answer "deleted", and the ID is invalid afterwards.
std::string g_shown;
void captureShow(uint32_t, const char* text) { g_shown += text; }
bool showHas(VosQueueId id, const char* text) {
  g_shown.clear();
  vosShowTestingSinkSet(&captureShow);
  (void)VOS_QueueInfoShow(id, 0);
  vosShowTestingSinkSet(nullptr);
  return g_shown.find(text) != std::string::npos;
}

class QueueDeletion : public Queue, public ::testing::WithParamInterface<bool> {};

TEST_P(QueueDeletion, WithTwoWaiters) {
  const bool writers = GetParam();
  const VosQueueId id = create(1);
  const long blocksBefore = vosMemTestingLiveBlocks();
  uint32_t filler = 1;
  if (writers) {
    ASSERT_EQ(VOS_QueueAsynWrite(id, &filler, 4), VOS_OK);
  }
  std::atomic<int> deleted{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, id] {
      uint32_t value = 2;
      const VosResult result =
          writers ? VOS_QueueWrite(id, &value, 4, 0) : QUE_CommonRead(id, 0, &value, 4, VOS_QUEUE_WAIT, nullptr);
      if (result == VOS_ERRNO_QUEUE_DELETED && VOS_ErrorNoGet() == VOS_ERRNO_QUEUE_DELETED) deleted.fetch_add(1);
    });
  }
  // Both are inside the wait once the queue's show view counts them.
  const char* line = writers ? "Count Of Waiting To Write    = 2" : "Count Of Waiting To Read     = 2";
  for (int i = 0; i < 5000 && !showHas(id, line); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(showHas(id, line));
  EXPECT_EQ(VOS_QueueDelete(id), VOS_OK);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(deleted.load(), 2);
  EXPECT_EQ(VOS_QueueIdValid(id), 0u);
  EXPECT_EQ(VOS_QueueDelete(id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueAsynWrite(id, &filler, 4), VOS_ERR_INVAL);
  EXPECT_LT(vosMemTestingLiveBlocks(), blocksBefore);  // the ring went with it
}

INSTANTIATE_TEST_SUITE_P(ReadersOrWriters, QueueDeletion, ::testing::Bool());

TEST_F(Queue, PeekLooksWithoutTaking) {
  const VosQueueId id = create(3);
  for (uint32_t v : {10u, 20u, 30u}) ASSERT_EQ(VOS_QueueAsynWrite(id, &v, 4), VOS_OK);
  (void)readInt(id);
  const uint32_t v40 = 40;
  ASSERT_EQ(VOS_QueueAsynWrite(id, &v40, 4), VOS_OK);  // wraps to slot 0
  uint32_t value = 0, count = 0;
  const uint32_t expected[] = {20, 30, 40};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(VOS_QueuePeekMsg(id, i, &value, 4, &count), VOS_OK);
    EXPECT_EQ(value, expected[i]);
    EXPECT_EQ(count, 4u);
  }
  EXPECT_EQ(VOS_QueuePeekMsg(id, 3, &value, 4, &count), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueuePeekMsg(id, 0, nullptr, 4, &count), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueuePeekMsg(id, 0, &value, 0, &count), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueueMsgNumGet(id), 3u);
}

TEST_F(Queue, FourCharacterApiFlagsAndMessages) {
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate("SEND", 4096, 10, &id), VOS_OK);
  VosQueueMsg in{{1, 2, 3, reinterpret_cast<uintptr_t>(&id)}};
  VosQueueMsg urgent{{9, 9, 9, 9}};
  EXPECT_EQ(VOS_QueWrite(id, &in, VOS_QUE_FLAG_WAIT, 0), VOS_OK);
  EXPECT_EQ(VOS_QueWrite(id, &urgent, VOS_QUE_FLAG_URGENT, 0), VOS_OK);
  uint32_t count = 0;
  ASSERT_EQ(VOS_QueMsgNumGet(id, &count), VOS_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(VOS_QueMsgNumGet(id, nullptr), VOS_ERR_INVAL);
  VosQueueMsg out{};
  ASSERT_EQ(VOS_QuePeek(id, 1, &out), VOS_OK);
  EXPECT_EQ(std::memcmp(&out, &in, sizeof out), 0);
  ASSERT_EQ(VOS_QueRead(id, &out, VOS_QUE_FLAG_WAIT, 0), VOS_OK);
  EXPECT_EQ(std::memcmp(&out, &urgent, sizeof out), 0);
  ASSERT_EQ(VOS_QueRead(id, &out, 0, 0), VOS_OK);
  EXPECT_EQ(out.words[3], reinterpret_cast<uintptr_t>(&id));  // a full pointer survives
  EXPECT_EQ(VOS_QueRead(id, &out, 0, 0), VOS_ERRNO_QUEUE_EMPTY);
  uint32_t length = 0;
  ASSERT_EQ(VOS_QueMaxNumGet(id, &length), VOS_OK);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(VOS_QueIsValid(id), 1u);
  EXPECT_EQ(VOS_QueMsgNumGet(0, &count), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_QueDelete(id), VOS_OK);
  EXPECT_EQ(VOS_QueIsValid(id), 0u);
}

VosResult g_hookResult = 0;
uint32_t g_hookCalls = 0;
void afterRead(VosQueueId, VosQueueMsg*, uint32_t, uint32_t, VosResult result) {
  g_hookResult = result;
  ++g_hookCalls;
}

TEST_F(Queue, AfterReadHook) {
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate("HOOK", 2, 8, &id), VOS_OK);
  ASSERT_EQ(VOS_QueReadHookSet(&afterRead), VOS_OK);
  VosQueReadHook hook = nullptr;
  EXPECT_EQ(VOS_QueReadHookGet(&hook), VOS_OK);
  EXPECT_EQ(hook, &afterRead);
  EXPECT_EQ(VOS_QueReadHookGet(nullptr), VOS_OK);
  VosQueueMsg out{};
  g_hookCalls = 0;
  EXPECT_EQ(VOS_QueRead(id, &out, 0, 0), VOS_ERRNO_QUEUE_EMPTY);
  EXPECT_EQ(g_hookCalls, 1u);
  EXPECT_EQ(g_hookResult, VOS_ERRNO_QUEUE_EMPTY);
  ASSERT_EQ(VOS_QueReadHookSet(nullptr), VOS_OK);
}

TEST_F(Queue, SameNameTwiceRegistersOnceAndFindsTheLowerId) {
  VosQueueId first = 0, second = 0, found = 0;
  ASSERT_EQ(VOS_QueCreate("SEND", 4, 10, &first), VOS_OK);
  ASSERT_EQ(VOS_QueCreate("SEND", 4, 10, &second), VOS_OK);
  EXPECT_NE(first, second);
  ASSERT_EQ(VOS_QueIdGet("SENDxyz", &found), VOS_OK);  // four bytes looked at
  EXPECT_EQ(found, std::min(first, second));
  EXPECT_EQ(VOS_QueIdGet("NONE", &found), VOS_QUEUE_FAIL);
  EXPECT_EQ(VOS_QueIdGet("SEND", nullptr), VOS_QUEUE_FAIL);
  // One entry: removing it once frees the name, the second removal finds none.
  EXPECT_EQ(vosQueueNameRemove(first), 0u);
  EXPECT_EQ(vosQueueNameRemove(second), 0xFFFFFFFFu);
}

TEST_F(Queue, GeneratedNamesAndAFullRegistry) {
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate(nullptr, 2, 0, &id), VOS_OK);
  char name[16] = {};
  ASSERT_EQ(VOS_QueueNameGet(id, name), VOS_OK);
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    EXPECT_GE(byte, 127u);
    EXPECT_LE(byte, 254u);
  }
  char out[4];
  for (uint32_t i = 1; i < VOS_QUE_NAME_TABLE_SIZE; ++i) {
    char text[5];
    std::snprintf(text, sizeof text, "%04u", i);
    ASSERT_EQ(vosQueueNameAdd(text, out), 0u) << i;
  }
  EXPECT_EQ(vosQueueNameAdd("0001", out), 0u);  // already registered
  EXPECT_EQ(vosQueueNameAdd("LAST", out), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_QueCreate("LAST", 2, 0, &id), 0xFFFFFFFFu);  // the hook's answer, unchanged
  EXPECT_EQ(vosQueueNameAdd("x", nullptr), 0xFFFFFFFFu);
}

uint32_t g_addCalls = 0;
uint32_t countingAdd(const char* name, char out[4]) {
  ++g_addCalls;
  return vosQueueNameAdd(name, out);
}

TEST_F(Queue, NameHooksAreReplacedOnlyAsAWhole) {
  g_addCalls = 0;
  ASSERT_EQ(VOS_QueNameHooksSet(&countingAdd, &vosQueueNameRemove, &vosQueueNameTableInit), VOS_OK);
  VosQueueId id = 0;
  ASSERT_EQ(VOS_QueCreate("HOOK", 2, 0, &id), VOS_OK);
  EXPECT_EQ(g_addCalls, 1u);
  ASSERT_EQ(VOS_QueNameHooksSet(&countingAdd, nullptr, &vosQueueNameTableInit), VOS_OK);  // restores defaults
  ASSERT_EQ(VOS_QueCreate("HOOK", 2, 0, &id), VOS_OK);
  EXPECT_EQ(g_addCalls, 1u);
}

TEST_F(Queue, GrowthPastThreeHundredQueuesAndIdFiveHundredTwelve) {
  std::set<VosQueueId> ids;
  for (int i = 0; i < 700; ++i) {
    VosQueueId id = 0;
    ASSERT_EQ(VOS_QueueCreate("g", 1, &id, 0, 4), VOS_OK) << i;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 700u);
  EXPECT_GT(*ids.rbegin(), 512u);
  EXPECT_EQ(VOS_QueueCurNumGet(), 700u);
  for (VosQueueId id : {*ids.begin(), 301u, 512u, 513u, *ids.rbegin()}) {
    ASSERT_EQ(ids.count(id), 1u) << id;
    const uint32_t value = id;
    EXPECT_EQ(VOS_QueueAsynWrite(id, &value, 4), VOS_OK) << id;
    EXPECT_EQ(readInt(id), id);
  }
  EXPECT_EQ(VOS_QueuePeakLenReset(0xFFFFFFFFu), VOS_OK);
  EXPECT_EQ(VOS_QueuePeakLenReset(513), VOS_OK);
  EXPECT_EQ(VOS_QueuePeakLenReset(100000), VOS_ERR_INVAL);
}

TEST_F(Queue, NoMemoryLeavesNoQueueBehind) {
  const uint32_t before = VOS_QueueCurNumGet();
  const long blocks = vosMemTestingLiveBlocks();
  for (long fail = 0; fail < 4; ++fail) {
    vosMemTestingFailAfter(fail);
    VosQueueId id = 0;
    const VosResult result = VOS_QueueCreate("m", 8, &id, 0, 16);
    vosMemTestingFailAfter(-1);
    if (result == VOS_OK) {
      (void)VOS_QueueDelete(id);
      continue;
    }
    EXPECT_NE(result, VOS_OK);
    EXPECT_EQ(VOS_QueueCurNumGet(), before) << fail;
    EXPECT_EQ(vosMemTestingLiveBlocks(), blocks) << fail;
  }
  // The name that VOS_QueCreate registered before the failure stays registered.
  vosMemTestingFailAfter(0);
  VosQueueId id = 0;
  EXPECT_EQ(VOS_QueCreate("NOME", 8, 8, &id), VOS_ERR_NOMEM);
  vosMemTestingFailAfter(-1);
  ASSERT_EQ(VOS_QueCreate("NOME", 8, 8, &id), VOS_OK);
  char out[4];
  EXPECT_EQ(vosQueueNameAdd("NOME", out), 0u);
}

}  // namespace
