#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "client_log_capture.h"
#include "test_env.h"
#include "ui_queue_task.h"
#include "vos_rescb.h"
#include "xkr_mem.h"
#include "xkr_mem_testing.h"

namespace {

using namespace std::chrono_literals;

using trelvio::test::waitUntil;

class QueueTaskTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(VOS_OK, vosRescbinit());
    ASSERT_EQ(VOS_OK, VOS_TaskInit(0));
    ASSERT_EQ(VOS_OK, vosQueueInit());
    ASSERT_EQ(VOS_OK, vosQueueNameRegInit());
    vosStartedSet();
  }
  void SetUp() override {
    vosMemTestingFailAfter(-1);
    ASSERT_EQ(VOS_OK, VOS_QueCreate("FAST", 1, VOS_QUEUE_MODE_FIFO | VOS_QUEUE_MODE_SYN, &queue));
    liveBlocks = vosMemTestingLiveBlocks();
  }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    VOS_QueDelete(queue);
  }
  ClientLogCapture log;
  VosQueueId queue = VOS_QUEUE_NONE;
  long liveBlocks = 0;
};

TEST_F(QueueTaskTest, TheReaderGetsAZeroEndedCopyAndFreesIt) {
  const char packet[30] = "head and body, not zero-ended";
  ASSERT_EQ(0u, Support_WriteQueue(queue, packet, 29));
  EXPECT_EQ(liveBlocks + 1, vosMemTestingLiveBlocks());  // the queue owns the copy
  char* copy = nullptr;
  ASSERT_EQ(0u, Support_ReadQueue(queue, &copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(packet, copy);
  EXPECT_EQ(0, std::memcmp(packet, copy, 29));
  EXPECT_EQ('\0', copy[29]);
  VOS_Free(copy);
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}

TEST_F(QueueTaskTest, AFullQueueMakesTheWriterWaitAndLosesNothing) {
  ASSERT_EQ(0u, Support_WriteQueue(queue, "first", 6));
  std::atomic<bool> written{false};
  std::thread writer([&] {
    EXPECT_EQ(0u, Support_WriteQueue(queue, "second", 7));
    written = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(written.load());
  for (const char* expected : {"first", "second"}) {
    char* copy = nullptr;
    ASSERT_EQ(0u, Support_ReadQueue(queue, &copy));
    EXPECT_STREQ(expected, copy);
    VOS_Free(copy);
  }
  writer.join();
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
}

TEST_F(QueueTaskTest, FailuresLogAndLeaveNothingAllocated) {
  EXPECT_EQ(1u, Support_WriteQueue(queue, nullptr, 4));
  EXPECT_TRUE(log.contains("Input NULL pinter"));
  EXPECT_EQ(1u, Support_ReadQueue(queue, nullptr));
  EXPECT_TRUE(log.contains("Input NULL Pointer"));

  vosMemTestingFailAfter(0);
  EXPECT_EQ(1u, Support_WriteQueue(queue, "x", 1));
  vosMemTestingFailAfter(-1);
  EXPECT_TRUE(log.contains("Fail to Malloc Memory"));

  const VosQueueId gone = queue;
  ASSERT_EQ(VOS_OK, VOS_QueDelete(queue));
  queue = VOS_QUEUE_NONE;
  liveBlocks = vosMemTestingLiveBlocks();  // the queue's own storage went with it
  EXPECT_EQ(1u, Support_WriteQueue(gone, "x", 1));
  EXPECT_TRUE(log.contains("Fail to write msg queue"));
  EXPECT_EQ(liveBlocks, vosMemTestingLiveBlocks());
  char* copy = reinterpret_cast<char*>(this);
  EXPECT_EQ(1u, Support_ReadQueue(gone, &copy));
  EXPECT_EQ(reinterpret_cast<char*>(this), copy);
  EXPECT_TRUE(log.contains("fail to Read msg from queue, errorcode = ["));
}

std::atomic<uint32_t> g_taskArgs[4];
std::atomic<bool> g_taskRan{false};

TEST_F(QueueTaskTest, CreateThreadStartsATaskWithItsArgument) {
  VosTaskId id = 0;
  ASSERT_EQ(0u, Support_CreateThread("RECV", 7,
                                     [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                                       const UiTaskRunning running;
                                       g_taskArgs[0] = a;
                                       g_taskArgs[1] = b;
                                       g_taskArgs[2] = c;
                                       g_taskArgs[3] = d;
                                       g_taskRan = true;
                                     },
                                     &id));
  EXPECT_NE(0u, id);
  ASSERT_TRUE(waitUntil([] { return g_taskRan.load(); }));
  EXPECT_EQ(7u, g_taskArgs[0].load());
  EXPECT_EQ(0u, g_taskArgs[1].load() | g_taskArgs[2].load() | g_taskArgs[3].load());

  EXPECT_EQ(1u, Support_CreateThread(nullptr, 0, [](uint32_t, uint32_t, uint32_t, uint32_t) {}, &id));
  EXPECT_EQ(1u, Support_CreateThread("SEND", 0, nullptr, &id));
  EXPECT_TRUE(log.contains("Input NULL pinter"));
}

}  // namespace
