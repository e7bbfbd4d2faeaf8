// Shared by the queue tests: the modules the queues stand on, set up once per process.
#pragma once

#include <gtest/gtest.h>

#include "vos_queue.h"
#include "vos_rescb.h"
#include "vos_task.h"

namespace queue_test {

inline void initQueues() {
  ASSERT_EQ(vosRescbinit(), VOS_OK);
  ASSERT_EQ(VOS_TaskInit(0), VOS_OK);
  ASSERT_EQ(vosQueueInit(), VOS_OK);
  ASSERT_EQ(vosQueueNameRegInit(), VOS_OK);
}

// Deletes every queue a test left behind (nobody waits on them any more).
inline void deleteAllQueues() {
  for (VosQueueId id = 1; id < 4096; ++id) {
    if (VOS_QueueIdValid(id) == 1) (void)VOS_QueDelete(id);
  }
}

}  // namespace queue_test
