// Tasks: the start handshake, names, IDs through the control-block table and its growth,
// release when the body returns, hooks, priorities and bad input.
#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "task_fixture.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task_internal.h"
#include "win32_prio.h"
#include "xkr_mem_testing.h"

using namespace task_test;

namespace {

class Task : public ::testing::Test {
 protected:
  void SetUp() override {
    initTasks();
    vosStartedSet();
  }
  void TearDown() override {
    // End every task still waiting, then wait for them to be released.
    uint32_t count = 2000;
    static VosTaskId ids[2000];
    if (VOS_TaskIdListGet(&count, ids) == VOS_OK) {
      for (uint32_t i = 0; i < count; ++i) (void)VOS_EvWrite(ids[i], kEndEvent);
    }
    EXPECT_TRUE(allTasksEnded());
  }
};

// Written by the creator through the out pointer; the body reads it only after the
// start event, which orders the two.
VosTaskId g_outId = VOS_TASK_NONE;

}  // namespace

TEST_F(Task, BodyNeverRunsBeforeTheCreatorHoldsItsId) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> seen{0};  // 1: the ID matched, 2: it did not
    g_outId = VOS_TASK_NONE;
    ASSERT_EQ(startTask("handshake", [&] { seen.store(g_outId == VOS_TaskCurrentIdGet() ? 1 : 2); }, &g_outId),
              VOS_OK);
    ASSERT_TRUE(waitUntil([&] { return seen.load() != 0; }));
    ASSERT_EQ(seen.load(), 1) << "round " << round;
    ASSERT_TRUE(allTasksEnded());
  }
}

TEST_F(Task, ReturningBodyReleasesItsNameAndId) {
  VosTaskId first = 0;
  std::atomic<bool> ran{false};
  ASSERT_EQ(startTask("once", [&] { ran.store(true); }, &first), VOS_OK);
  ASSERT_TRUE(allTasksEnded());
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(VOS_TaskIdGet("once"), VOS_TASK_NONE);
  EXPECT_EQ(TSK_TaskCbGet(first), nullptr);
  VosTaskId second = 0;
  ASSERT_EQ(startTask("once", &waitForEnd, &second), VOS_OK);
  EXPECT_EQ(VOS_TaskIdGet("once"), second);
  uint32_t count = 4;
  VosTaskId ids[4] = {};
  ASSERT_EQ(VOS_TaskIdListGet(&count, ids), VOS_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ids[0], second);
}

TEST_F(Task, SameNameIsRefusedWithoutLeavingABlock) {
  VosTaskId id = 0, again = 0;
  ASSERT_EQ(startTask("twin", &waitForEnd, &id), VOS_OK);
  const long live = vosMemTestingLiveBlocks();
  EXPECT_EQ(startTask("twin", &waitForEnd, &again), VOS_ERR_TASK_NAME_REPEATED);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_TASK_NAME_REPEATED);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
  EXPECT_EQ(VOS_TaskNumGet(), 1u);
}

namespace {
std::string g_noticedName;
VosTaskId g_noticedId = 0;
void creationNotice(const char* tableName, VosTaskId id) {
  g_noticedName = tableName;
  g_noticedId = id;
}
}  // namespace

TEST_F(Task, PublicNamesCompareOnFourCharacters) {
  vosHookStore(VOS_HOOK_TASK_CREATE_EX_NOTICE, &creationNotice);
  VosTaskId x = 0, y = 0;
  ASSERT_EQ(VOS_TaskCreate("RECVX", 0, 0, 0, nullptr, [](uint32_t, uint32_t, uint32_t, uint32_t) { waitForEnd(); }, &x),
            VOS_OK);
  EXPECT_EQ(VOS_TaskCreate("RECVY", 0, 0, 0, nullptr, [](uint32_t, uint32_t, uint32_t, uint32_t) {}, &y),
            VOS_ERR_TASK_NAME_REPEATED);
  EXPECT_EQ(VOS_TaskIdGet("RECVX"), VOS_TASK_NONE);
  EXPECT_EQ(VOS_TaskIdGet("RECV"), x);
  EXPECT_STREQ(VOS_TaskNameGet(x), "RECV");
  {
    vos_task_internal::TaskLock guard;
    ASSERT_NE(TSK_AdaptTaskGet(x), nullptr);
    EXPECT_STREQ(TSK_AdaptTaskGet(x)->fullName, "RECVX");
  }
  EXPECT_EQ(g_noticedName, "RECV");  // only the successful creation is noticed
  EXPECT_EQ(g_noticedId, x);
  vosHookStore(VOS_HOOK_TASK_CREATE_EX_NOTICE, static_cast<VosTaskCreateNotice>(nullptr));
}

TEST_F(Task, PublicEntryWaitsForTheLibraryToStart) {
  vosStartedClear();
  static std::atomic<bool> ran{false};
  ran.store(false);
  const uint32_t args[4] = {1, 2, 3, 4};
  VosTaskId id = 0;
  ASSERT_EQ(VOS_TaskCreate("PLUG", 0, 0, 0, args,
                           [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                             EXPECT_EQ(a + b + c + d, 10u);
                             ran.store(true);
                           },
                           &id),
            VOS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(ran.load());
  vosStartedSet();
  EXPECT_TRUE(waitUntil([] { return ran.load(); }));
}

TEST_F(Task, ModeBit4RunsWithoutWaitingForStart) {
  vosStartedClear();
  static std::atomic<bool> ran{false};
  ran.store(false);
  const uint32_t args[4] = {};
  VosTaskId id = 0;
  ASSERT_EQ(VOS_CreateTaskEx("EARL", "early", &id, [](uint32_t, uint32_t, uint32_t, uint32_t) { ran.store(true); }, 0, 0,
                             args, VOS_TASK_MODE_NO_START_WAIT),
            VOS_OK);
  EXPECT_TRUE(waitUntil([] { return ran.load(); }));
  vosStartedSet();
}

TEST_F(Task, The101stTaskGrowsTheTable) {
  // Tests of one process share the module (the Windows leg runs them together): the
  // exact numbers hold for a table that has not grown yet.
  const uint32_t table = vos_task_internal::rescbTableId();
  const bool fresh = VOS_RescbTotalNumGet(table) == 100 && VOS_RescbUsedNumGet(table) == 0;
  const uint32_t sizeBefore = vos_task_internal::table()->size;
  std::vector<VosTaskId> ids;
  for (int n = 0; n < 151; ++n) {
    VosTaskId id = 0;
    ASSERT_EQ(startTask("grow" + std::to_string(n), &waitForEnd, &id), VOS_OK) << n;
    ids.push_back(id);
  }
  EXPECT_EQ(VOS_TaskNumGet(), 151u);
  EXPECT_EQ(std::set<VosTaskId>(ids.begin(), ids.end()).size(), 151u);
  for (int n = 0; n < 151; ++n) EXPECT_EQ(VOS_TaskIdGet(("grow" + std::to_string(n)).c_str()), ids[n]);
  if (fresh) {
    // Page 0's numbers first (freed ones come back once the page is used up), then the
    // new page's in order.
    std::set<VosTaskId> expected;
    for (VosTaskId n = 1; n <= 151; ++n) expected.insert(n);
    EXPECT_EQ(std::set<VosTaskId>(ids.begin(), ids.end()), expected);
    for (int n = 100; n < 151; ++n) EXPECT_EQ(ids[n], static_cast<VosTaskId>(n + 1));
    EXPECT_EQ(sizeBefore, 101u);
    EXPECT_EQ(vos_task_internal::table()->size, 201u);
    EXPECT_EQ(VOS_RescbTotalNumGet(table), 200u);
  }
}

TEST_F(Task, NoFreeBlockGives12AndNoId) {
  VosTaskId id = 0;
  const uint32_t table = vos_task_internal::rescbTableId();
  for (int n = 0; VOS_RescbUsedNumGet(table) < VOS_RescbTotalNumGet(table); ++n) {
    ASSERT_EQ(startTask("full" + std::to_string(n), &waitForEnd, &id), VOS_OK);
  }
  const uint32_t live = VOS_TaskNumGet();
  // The event semaphore is allocated; the next page of blocks is not.
  vosMemTestingFailAfter(1);
  const long blocks = vosMemTestingLiveBlocks();
  EXPECT_EQ(startTask("one-more", &waitForEnd, &id), VOS_ERR_NOMEM);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(id, VOS_TASK_NONE);
  EXPECT_EQ(vosMemTestingLiveBlocks(), blocks);
  EXPECT_EQ(VOS_TaskNumGet(), live);
}

TEST_F(Task, BadArgumentsAreRefused) {
  const uint32_t args[4] = {};
  VosTaskId id = 0;
  auto body = [](uint32_t, uint32_t, uint32_t, uint32_t) {};
  EXPECT_EQ(vosTaskDirectCreate("x", &id, nullptr, 0, 0, 0, args), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskDirectCreate(nullptr, &id, body, 0, 0, 0, args), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskDirectCreate("x", nullptr, body, 0, 0, 0, args), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskDirectCreate("x", &id, body, 0, 0, 0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(vosTaskDirectCreate("x", &id, body, 256, 0, 0, args), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskCreate(nullptr, 0, 0, 0, nullptr, body, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskCreate("x", 0, 0, 0, nullptr, nullptr, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskNumGet(), 0u);
  EXPECT_EQ(VOS_TaskDelete(77), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskIdValidate(77), 0u);
  EXPECT_EQ(VOS_TaskIdValidate(VOS_TASK_NONE), 0u);
  EXPECT_EQ(VOS_TaskIdValidate(0), 1u);
  EXPECT_EQ(TSK_TaskCbGet(VOS_TASK_NONE), nullptr);
  EXPECT_EQ(TSK_TaskCbGet(100000), nullptr);
  EXPECT_EQ(VOS_TaskCurrentIdGet(), VOS_TASK_NONE);  // the test's own thread is no task
}

TEST_F(Task, PriorityIsKeptAndMappedToWin32) {
  VosTaskId high = 0, top = 0;
  ASSERT_EQ(startTask("p250", &waitForEnd, &high, 250), VOS_OK);
  ASSERT_EQ(startTask("p255", &waitForEnd, &top, 255), VOS_OK);
  EXPECT_EQ(TSK_TaskCbGet(high)->priority, 250u);
  EXPECT_EQ(VOS_GetTaskPrio(high), 192u);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(VOS_TaskOsalIdGet(top))), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_EQ(Win32_VosPrioToOsPrio(255), 15);
  EXPECT_EQ(Win32_OsPrioToVosPrio(7), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_GetTaskPrio(999), 0xFFFFFFFFu);
}

namespace {
std::vector<std::string> g_hookCalls;
void createA(uint32_t id) { g_hookCalls.push_back("cA" + std::to_string(id)); }
void createB(uint32_t id) { g_hookCalls.push_back("cB" + std::to_string(id)); }
void deleteA(uint32_t id) { g_hookCalls.push_back("dA" + std::to_string(id)); }
}  // namespace

TEST_F(Task, HooksRunInRegistrationOrder) {
  EXPECT_EQ(VOS_TaskCreateHookUnreg(&createA), VOS_ERR_INVAL);  // empty list
  EXPECT_EQ(VOS_TaskDeleteHookUnreg(&deleteA), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_TaskCreateHookReg(&createA), VOS_OK);
  ASSERT_EQ(VOS_TaskCreateHookReg(&createB), VOS_OK);
  ASSERT_EQ(VOS_TaskDeleteHookReg(&deleteA), VOS_OK);
  EXPECT_EQ(VOS_TaskCreateHookReg(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskCreateHookUnreg(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskDeleteHookUnreg(&createA), VOS_ERR_INVAL);  // not registered there
  g_hookCalls.clear();
  VosTaskId id = 0;
  ASSERT_EQ(startTask("hooked", [] {}, &id), VOS_OK);
  ASSERT_TRUE(allTasksEnded());
  const std::string n = std::to_string(id);
  const std::vector<std::string> expected = {"cA" + n, "cB" + n, "dA" + n};
  EXPECT_EQ(g_hookCalls, expected);
  ASSERT_EQ(VOS_TaskCreateHookUnreg(&createA), VOS_OK);
  ASSERT_EQ(VOS_TaskCreateHookUnreg(&createB), VOS_OK);
  ASSERT_EQ(VOS_TaskDeleteHookUnreg(&deleteA), VOS_OK);
  // The hook table's setters move their hook between the lists.
  EXPECT_EQ(VOS_TaskCreateHookSet(&createA), nullptr);
  g_hookCalls.clear();
  ASSERT_EQ(startTask("hooked", [] {}, &id), VOS_OK);
  ASSERT_TRUE(allTasksEnded());
  EXPECT_EQ(g_hookCalls, std::vector<std::string>{"cA" + std::to_string(id)});
  EXPECT_EQ(VOS_TaskCreateHookSet(&createB), &createA);
  (void)VOS_TaskCreateHookUnreg(&createB);
  vosHookTableReset();
}

namespace {
std::atomic<uint32_t> g_startHookSum{0};
void startHook(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { g_startHookSum.store(a + b + c + d); }
}  // namespace

TEST_F(Task, StartHookSeesTheArgumentsBeforeTheBody) {
  ASSERT_EQ(VOS_TaskStartHookSet(&startHook), VOS_OK);
  std::atomic<uint32_t> seenInBody{0};
  VosTaskId id = 0;
  const uint32_t index = takeSlot();
  slot(index) = [&] { seenInBody.store(g_startHookSum.load()); };
  const uint32_t args[4] = {index, 10, 20, 30};
  ASSERT_EQ(vosTaskDirectCreate("started", &id, &runSlot, 0, 0, 0, args), VOS_OK);
  ASSERT_TRUE(allTasksEnded());
  EXPECT_EQ(seenInBody.load(), index + 60);
  ASSERT_EQ(VOS_TaskStartHookSet(nullptr), VOS_OK);
}

TEST_F(Task, SelfDeleteReleasesAndTheThreadGoesOn) {
  std::atomic<int> after{0};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("selfdel",
                      [&] {
                        EXPECT_EQ(VOS_TaskDelete(0), VOS_OK);
                        after.store(VOS_TaskCurrentIdGet() == VOS_TASK_NONE ? 1 : 2);
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return after.load() != 0; }));
  EXPECT_EQ(after.load(), 1);
  EXPECT_TRUE(allTasksEnded());
}

TEST_F(Task, AdaptationLayerFindsTasksThroughTheTable) {
  std::atomic<uintptr_t> selfHandle{0};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("osal",
                      [&] {
                        selfHandle.store(OSAL_TaskSelfIdGet());
                        waitForEnd();
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([&] { return selfHandle.load() != 0; }));
  EXPECT_EQ(selfHandle.load(), VOS_TaskOsalIdGet(id));
  EXPECT_EQ(OSAL_TaskSelfIdGet(), OSAL_NO_TASK);
}

