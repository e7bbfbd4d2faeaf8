// Numbered semaphores: IDs handed out lowest first, per-kind counts, flag checks, the
// full table, lookups, statistics, the overload watch and the mode text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "v_sm.h"
#include "v_sm_testing.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_show_testing.h"
#include "xkr_mem_testing.h"

namespace {

class VSm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sema4Init(), VOS_OK);
    vosSmTestingStatisticsSet(false);
    vosSmTestingOverloadWatchSet(false);
  }
  void TearDown() override {
    for (VosSmId id = 1; id <= VOS_MAX_SEMA4; ++id) {
      if (VOS_CheckSmId(id) == 1) (void)VOS_SmDelete(id);
    }
  }
  static VosSema4Stats stats() {
    VosSema4Stats s{};
    EXPECT_EQ(VOS_GetSema4Stats(&s), VOS_OK);
    return s;
  }
};

}  // namespace

TEST_F(VSm, IdsAreHandedOutLowestFirstAndCountedPerKind) {
  VosSmId b = 0, c = 0, m = 0;
  ASSERT_EQ(VOS_SmBCreate("bin", 1, VOS_SM_FIFO, &b), VOS_OK);
  ASSERT_EQ(VOS_SmCCreate("cnt", 5, VOS_SM_PRIOR, &c), VOS_OK);
  ASSERT_EQ(VOS_SmMCreate("mtx", 0, &m), VOS_OK);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 2u);
  EXPECT_EQ(m, 3u);
  VosSema4Stats s = stats();
  EXPECT_EQ(s.binaryCount, 1u);
  EXPECT_EQ(s.countingCount, 1u);
  EXPECT_EQ(s.mutexCount, 1u);
  EXPECT_EQ(s.maximum, 400u);
  ASSERT_EQ(VOS_SmDelete(b), VOS_OK);
  EXPECT_EQ(stats().binaryCount, 0u);
  EXPECT_EQ(VOS_CheckSmId(b), 0u);
  VosSmId again = 0;
  ASSERT_EQ(VOS_SmBCreate("bin2", 0, 0, &again), VOS_OK);
  EXPECT_EQ(again, 1u);  // the freed ID comes back first
  VosSema4Stats noLock{};
  EXPECT_EQ(VOS_GetSema4StatsNoLock(&noLock), VOS_OK);
  EXPECT_EQ(noLock.binaryCount, 1u);
}

TEST_F(VSm, POnAnIdWaitsAndVReleases) {
  VosSmId id = 0;
  ASSERT_EQ(VOS_SmCCreate("c", 0, 0, &id), VOS_OK);
  EXPECT_EQ(VOS_Sm_AsyP(id), VOS_ERR_WAIT);
  EXPECT_EQ(VOS_SmP(id, 10), VOS_ERR_TIMEOUT);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_TIMEOUT);
  EXPECT_EQ(VOS_SmV(id), VOS_OK);
  EXPECT_EQ(VOS_SmP(id, 0), VOS_OK);
  EXPECT_EQ(VOS_GetOsalsmIDFromSmID(id), 0xFFFFFFFFu);
}

TEST_F(VSm, BadIdsAndArgumentsGive22) {
  const VosSmId bad[] = {0, 7, 401, 0xFFFFFFFFu};
  for (VosSmId id : bad) {
    SCOPED_TRACE(id);
    EXPECT_EQ(VOS_SmP(id, 1), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_Sm_AsyP(id), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_SmV(id), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_SmDelete(id), VOS_ERR_INVAL);
    EXPECT_EQ(VOS_CheckSmId(id), 0u);
    EXPECT_EQ(VOS_GetOsalsmIDFromSmID(id), 0xFFFFFFFFu);
  }
  EXPECT_EQ(VOS_SmBCreate("b", 0, 0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmCCreate("c", 0, 0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmMCreate("m", 0, nullptr), VOS_ERR_INVAL);
  VosSmId id = 0;
  EXPECT_EQ(VOS_SmBCreate("b", 2, 0, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmCCreate("c", static_cast<uint32_t>(-1), 0, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmBCreate("b", 0, VOS_SM_FIFO | VOS_SM_PRIOR, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmCCreate("c", 0, VOS_SM_FIFO | VOS_SM_PRIOR, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmMCreate("m", VOS_SM_FIFO | VOS_SM_PRIOR, &id), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SmMCreate("m", VOS_SM_PRIOR, &id), VOS_OK);
  VosSema4Stats s = stats();
  EXPECT_EQ(s.binaryCount + s.countingCount, 0u);
  EXPECT_EQ(s.mutexCount, 1u);
  EXPECT_EQ(VOS_GetSema4Stats(nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetSema4StatsNoLock(nullptr), VOS_ERR_INVAL);
}

TEST_F(VSm, The401stCreationGives12AndLeavesNothingBehind) {
  VosSmId id = 0;
  for (uint32_t n = 1; n <= VOS_MAX_SEMA4; ++n) ASSERT_EQ(VOS_SmCCreate("c", 0, 0, &id), VOS_OK) << n;
  EXPECT_EQ(id, 400u);
  id = 77;
  const long liveBefore = vosMemTestingLiveBlocks();
  EXPECT_EQ(VOS_SmCCreate("c", 0, 0, &id), VOS_ERR_NOMEM);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), liveBefore);  // the record went with its OS object
  EXPECT_EQ(stats().countingCount, 400u);
  ASSERT_EQ(VOS_SmDelete(200), VOS_OK);
  ASSERT_EQ(VOS_SmBCreate("b", 0, 0, &id), VOS_OK);
  EXPECT_EQ(id, 200u);
}

TEST_F(VSm, LookupsByNameMatchAndRecord) {
  VosSmId a = 0, b = 0;
  ASSERT_EQ(VOS_SmCCreate("alpha-semaphore-long-name", 0, 0, &a), VOS_OK);
  ASSERT_EQ(VOS_SmCCreate("beta", 0, 0, &b), VOS_OK);
  VosSmId found = 99;
  EXPECT_EQ(VOS_GetSmID("beta", &found), VOS_OK);
  EXPECT_EQ(found, b);
  // 16 characters are kept and compared.
  EXPECT_EQ(VOS_GetSmID("alpha-semaphore-", &found), VOS_OK);
  EXPECT_EQ(found, a);
  EXPECT_EQ(VOS_GetSmID("gamma", &found), VOS_ERR_INVAL);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(VOS_GetSmID(nullptr, &found), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetSmID("beta", nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetSmIDByMatch(0), a);
  ASSERT_EQ(VOS_SmDelete(a), VOS_OK);
  EXPECT_EQ(VOS_GetSmIDByMatch(0), b);
  EXPECT_EQ(vosSmIdBySemaGet(nullptr), VOS_SM_NO_ID);
}

TEST_F(VSm, StatisticsCountSuccessesFailuresAndWindows) {
  vosSmTestingStatisticsSet(true);
  VosSmStatInfo info{};
  EXPECT_EQ(VOS_GetSmStatInfo(4, &info), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_P, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_SetSmStatInfo(2), VOS_ERR_INVAL);
  ASSERT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_P, &info), VOS_OK);
  const VosSmStatInfo before = info;
  ASSERT_EQ(VOS_SetSmStatInfo(0), VOS_OK);  // opens a window
  VosSmId id = 0;
  ASSERT_EQ(VOS_SmCCreate("c", 1, 0, &id), VOS_OK);
  EXPECT_EQ(VOS_SmP(id, 1), VOS_OK);
  EXPECT_EQ(VOS_SmP(id, 1), VOS_ERR_TIMEOUT);
  EXPECT_EQ(VOS_Sm_AsyP(id), VOS_ERR_WAIT);
  ASSERT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_P, &info), VOS_OK);
  EXPECT_EQ(info.successCount, before.successCount + 1);
  EXPECT_EQ(info.failureCount, before.failureCount + 2);
  EXPECT_EQ(info.windowSuccessCount, 1u);
  EXPECT_EQ(info.windowFailureCount, 2u);
  EXPECT_EQ(info.consecutiveFailures, 2u);
  ASSERT_EQ(VOS_SmV(id), VOS_OK);
  EXPECT_EQ(VOS_SmP(id, 1), VOS_OK);
  ASSERT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_P, &info), VOS_OK);
  EXPECT_EQ(info.consecutiveFailures, 0u);
  ASSERT_EQ(VOS_SetSmStatInfo(1), VOS_OK);  // closes it: window counts stay as they were
  EXPECT_EQ(VOS_SmP(id, 1), VOS_ERR_TIMEOUT);
  ASSERT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_P, &info), VOS_OK);
  EXPECT_EQ(info.windowFailureCount, 2u);
  ASSERT_EQ(VOS_GetSmStatInfo(VOS_SM_STAT_CREATE, &info), VOS_OK);
  EXPECT_GE(info.successCount, 1u);
  vosSmTestingStatisticsSet(false);
}

namespace {
std::vector<uint32_t> g_notices;
void overloadNotice(uint32_t notice, uint32_t maximum, uint32_t, uint32_t) {
  g_notices.push_back(notice);
  EXPECT_EQ(maximum, 400u);
}
}  // namespace

TEST_F(VSm, OverloadWatchNoticesOverloadAndRecovery) {
  vosHookStore(VOS_HOOK_SEM_OVERLOAD, &overloadNotice);
  vosSmTestingOverloadWatchSet(true);
  g_notices.clear();
  VosSmId id = 0;
  for (int n = 0; n < 361; ++n) ASSERT_EQ(VOS_SmBCreate("b", 0, 0, &id), VOS_OK);
  EXPECT_EQ(vosSmTestingOverloadState(), 2u);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0], VOS_SM_OVERLOAD);
  for (VosSmId n = 361; n > 330; --n) ASSERT_EQ(VOS_SmDelete(n), VOS_OK);
  EXPECT_EQ(vosSmTestingOverloadState(), 1u);
  for (VosSmId n = 330; n > 320; --n) ASSERT_EQ(VOS_SmDelete(n), VOS_OK);
  EXPECT_EQ(vosSmTestingOverloadState(), 0u);
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1], VOS_SM_OVERLOAD_RECOVERED);
  vosSmTestingOverloadWatchSet(false);
  vosHookStore(VOS_HOOK_SEM_OVERLOAD, static_cast<VosSemOverloadHook>(nullptr));
}

TEST(VSmModeText, FlagsAndKinds) {
  struct Case {
    uint16_t flags;
    uint32_t kind;
    const char* text;
    uint32_t kindNumber;
  };
  const Case cases[] = {
      {VOS_SM_FIFO, VOS_SM_KIND_BINARY, "FIFO", 1},
      {VOS_SM_PRIOR | VOS_SM_DELETE_SAFE, VOS_SM_KIND_COUNTING, "PRIOR | DELETE_SAFE", 2},
      {VOS_SM_FIFO | VOS_SM_PRIOR, VOS_SM_KIND_MUTEX, "FIFO", 3},
      {0x1F & ~VOS_SM_FIFO, 9, "PRIOR | DELETE_SAFE | INVERSION_SAFE | GLOBAL", 0},
      {VOS_SM_GLOBAL | VOS_SM_DELETE_SAFE, VOS_SM_KIND_BINARY, "ERROR", 1},
  };
  for (const Case& c : cases) {
    char text[VOS_SM_MODE_TEXT_SIZE];
    uint32_t kindNumber = 99;
    const VosSmModeInfo info{c.flags, c.kind};
    ASSERT_EQ(SEM_ModeStrGet(&info, text, &kindNumber), VOS_OK);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(kindNumber, c.kindNumber);
  }
  char text[VOS_SM_MODE_TEXT_SIZE];
  uint32_t kindNumber = 0;
  const VosSmModeInfo info{VOS_SM_FIFO, 0};
  EXPECT_EQ(SEM_ModeStrGet(nullptr, text, &kindNumber), VOS_ERR_INVAL);
  EXPECT_EQ(SEM_ModeStrGet(&info, nullptr, &kindNumber), VOS_ERR_INVAL);
  EXPECT_EQ(SEM_ModeStrGet(&info, text, nullptr), VOS_ERR_INVAL);
}

namespace {
std::string g_shown;
void watchShow(uint32_t, const char* text) { g_shown += text; }
}  // namespace

TEST_F(VSm, ShowWritesTheCountsToTheShowSink) {
  VosSmId id = 0;
  ASSERT_EQ(VOS_SmMCreate("m", 0, &id), VOS_OK);
  g_shown.clear();
  vosShowTestingSinkSet(&watchShow);
  EXPECT_EQ(VOS_ShowSema4Info(0), VOS_OK);
  vosShowTestingSinkSet(nullptr);
  EXPECT_NE(g_shown.find("\r\n max semaphore          : 400"), std::string::npos) << g_shown;
  EXPECT_NE(g_shown.find("\r\n total mutex  semaphore : 1"), std::string::npos);
  EXPECT_EQ(g_shown.find("seam4"), std::string::npos);  // statistics are off
}

