// Task-timer IDs from a fresh start: the first ID, first-in first-out reuse of records,
// and the growth by a group of 1024 when the last free record is asked for. One test in
// its own executable, since every ID depends on all that came before in the process.
#include <gtest/gtest.h>

#include <vector>

#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_reltmrknl.h"
#include "vos_timer.h"
#include "xkr_mem_testing.h"

namespace {

void never(uint32_t) { ADD_FAILURE() << "no timer of this test falls due"; }

uint32_t createOneShot() {
  uint32_t id = 0;
  EXPECT_EQ(VOS_Timer_Create(1, 0, 60000, &never, 0, &id, 0), VOS_OK);
  return id;
}

VosTimerStatInfo stats() {
  VosTimerStatInfo info{};
  EXPECT_EQ(VOS_Timer_GetTimerStatInfo(&info), VOS_OK);
  return info;
}

TEST(TaskTimerIds, FirstIdFifoReuseAndGroupGrowth) {
  ASSERT_EQ(vosHandleInit(), VOS_OK);
  ASSERT_EQ(vosRelTmKnlInit(), VOS_OK);
  ASSERT_EQ(XKR_TimerInit(), VOS_OK);
  EXPECT_EQ(stats().capacity, 1023u);

  const uint32_t first = createOneShot();
  const uint32_t second = createOneShot();
  EXPECT_EQ(first, 0x100001u);
  EXPECT_EQ(second, 0x100002u);

  // A freed record goes to the tail: the next timer takes a record never used.
  ASSERT_EQ(VOS_Timer_Delete(first), VOS_OK);
  EXPECT_EQ(VOS_Timer_IsValid(first), VOS_TIMER_INVALID);
  EXPECT_EQ(createOneShot(), 0x100003u);

  // 1022 live timers use records 2 to 1023; only the freed record 1 is left.
  std::vector<uint32_t> live{second, 0x100003u};
  while (live.size() < 1022) live.push_back(createOneShot());
  EXPECT_EQ(live.back(), 0x1003FFu);
  EXPECT_EQ(stats().inUse, 1022u);

  // No memory for the next group: 12, and the last free record stays free.
  vosMemTestingFailAfter(0);
  uint32_t refused = 0xDEADu;
  EXPECT_EQ(VOS_Timer_Create(1, 0, 10, &never, 0, &refused, 0), 12u);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(refused, 0xDEADu);
  EXPECT_EQ(stats().capacity, 1023u);
  EXPECT_EQ(stats().inUse, 1022u);

  // The 1023rd live timer adds a group first, then takes record 1 in its second life.
  const uint32_t reused = createOneShot();
  EXPECT_EQ(reused, 0x200001u);
  EXPECT_EQ(stats().capacity, 2047u);
  live.push_back(reused);
  const uint32_t inNewGroup = createOneShot();
  EXPECT_EQ(inNewGroup, 0x100400u);  // group 1, index 0
  live.push_back(inNewGroup);

  // The first timer's ID now names no record at all.
  EXPECT_EQ(VOS_Timer_Delete(first), 22u);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(VOS_Timer_IsStoped(first), 0u);
  uint32_t slotId = 0;
  ASSERT_EQ(VOS_Timer_GetRelID(1, &slotId), VOS_OK);
  EXPECT_EQ(slotId, 0x200001u);

  for (uint32_t id : live) EXPECT_EQ(VOS_Timer_Delete(id), VOS_OK);
  const VosTimerStatInfo end = stats();
  EXPECT_EQ(end.inUse, 0u);
  EXPECT_EQ(end.oneShotInUse, 0u);
  EXPECT_EQ(end.created, 1025u);
  EXPECT_EQ(end.capacity, 2047u) << "capacity never falls";
}

}  // namespace
