// Control-block tables: numbering, growth by pages, reuse of freed numbers, the slot
// limit and every refusal, with the module-ID memory counted so nothing leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vos_errno.h"
#include "vos_rescb.h"
#include "xkr_mem_testing.h"

namespace {

uint32_t g_appendCalls = 0;
uint32_t g_appendLastCount = 0;
VosResult g_appendAnswer = 0;

VosResult countingAppend(uint32_t blockCount) {
  ++g_appendCalls;
  g_appendLastCount = blockCount;
  return g_appendAnswer;
}

class RescbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vosRescbinit(), 0u);
    g_appendCalls = 0;
    g_appendLastCount = 0;
    g_appendAnswer = 0;
    liveAtStart_ = vosMemTestingLiveBlocks();
  }
  void TearDown() override {
    vosMemTestingFailAfter(-1);
    for (uint32_t id : tables_) EXPECT_EQ(VOS_RescbTableDestroy(id), 0u);
    EXPECT_EQ(vosMemTestingLiveBlocks(), liveAtStart_) << "a table left memory behind";
  }
  uint32_t create(uint32_t dataSize, uint32_t initial, uint32_t growth, VosRescbAppendFn append = nullptr) {
    uint32_t id = 0xDEAD;
    EXPECT_EQ(VOS_RescbTableCreate(dataSize, initial, growth, append, &id), 0u);
    tables_.push_back(id);
    return id;
  }
  uint32_t take(uint32_t id) {
    void* data = nullptr;
    return VOS_RescbAlloc(id, &data);
  }
  std::vector<uint32_t> tables_;
  long liveAtStart_ = 0;
};

}  // namespace

// Runs first (on Windows every test shares one process): start-up with no memory.
TEST(RescbInitTest, NoMemoryAtStartUpGives12AndALaterStartUpWorks) {
  const long live = vosMemTestingLiveBlocks();
  vosMemTestingFailAfter(0);
  EXPECT_EQ(vosRescbinit(), 12u);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
  uint32_t id = 0;
  EXPECT_EQ(VOS_RescbTableCreate(8, 1, 0, nullptr, &id), 12u) << "no slot array before start-up";
  EXPECT_EQ(vosRescbinit(), 0u);
  EXPECT_EQ(vosRescbinit(), 0u) << "a second start-up keeps the module";
}

TEST_F(RescbTest, HundredPlusFiftyHandsOutOneToHundredThenAPageOfFifty) {
  const uint32_t id = create(24, 100, 50, &countingAppend);
  std::vector<unsigned char*> areas;
  for (uint32_t n = 1; n <= 100; ++n) {
    void* data = nullptr;
    ASSERT_EQ(VOS_RescbAlloc(id, &data), n);
    areas.push_back(static_cast<unsigned char*>(data));
  }
  EXPECT_EQ(g_appendCalls, 0u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 100u);
  for (uint32_t n = 101; n <= 150; ++n) {
    void* data = nullptr;
    ASSERT_EQ(VOS_RescbAlloc(id, &data), n);
    areas.push_back(static_cast<unsigned char*>(data));
  }
  EXPECT_EQ(g_appendCalls, 1u);
  EXPECT_EQ(g_appendLastCount, 50u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 150u);
  EXPECT_EQ(VOS_RescbUsedNumGet(id), 150u);
  // Each block owns its own 24 bytes; the data areas of a page start aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(areas[0]) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(areas[100]) % 16, 0u);
  for (size_t i = 0; i < areas.size(); ++i) std::memset(areas[i], static_cast<int>(i), 24);
  for (size_t i = 0; i < areas.size(); ++i) {
    ASSERT_EQ(areas[i][0], static_cast<unsigned char>(i));
    ASSERT_EQ(areas[i][23], static_cast<unsigned char>(i));
    ASSERT_EQ(VOS_RescbValidate(id, static_cast<uint32_t>(i + 1)), areas[i]);
  }
}

TEST_F(RescbTest, FreedPageZeroNumberComesBackWithoutANewPage) {
  const uint32_t id = create(8, 100, 50, &countingAppend);
  for (uint32_t n = 1; n <= 150; ++n) ASSERT_EQ(take(id), n);
  ASSERT_EQ(g_appendCalls, 1u);
  EXPECT_EQ(VOS_RescbFree(id, 5), 0u);
  EXPECT_EQ(take(id), 5u);
  // With the free head empty, 120 makes its page current; 7 waits on page 0's own list
  // until that page runs empty again.
  EXPECT_EQ(VOS_RescbFree(id, 120), 0u);
  EXPECT_EQ(VOS_RescbFree(id, 7), 0u);
  EXPECT_EQ(take(id), 120u);
  EXPECT_EQ(take(id), 7u);
  EXPECT_EQ(g_appendCalls, 1u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 150u);
  EXPECT_EQ(take(id), 151u) << "only a full table grows";
  EXPECT_EQ(g_appendCalls, 2u);
}

TEST_F(RescbTest, ATableWithoutGrowthRefusesTheBlockPastItsInitialCount) {
  const uint32_t id = create(8, 100, 0);
  for (uint32_t n = 1; n <= 100; ++n) ASSERT_EQ(take(id), n);
  EXPECT_EQ(take(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 100u);
  EXPECT_EQ(VOS_RescbFree(id, 42), 0u);
  EXPECT_EQ(take(id), 42u);
}

TEST_F(RescbTest, ThirtyOneAddedPagesAreTheLimit) {
  const uint32_t id = create(4, 2, 3);
  for (uint32_t n = 1; n <= 2 + 31 * 3; ++n) ASSERT_EQ(take(id), n);
  EXPECT_EQ(take(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 95u);
  // Numbers on the last page map back to their page.
  EXPECT_NE(VOS_RescbValidate(id, 95), nullptr);
  EXPECT_EQ(VOS_RescbFree(id, 94), 0u);
  EXPECT_EQ(take(id), 94u);
}

TEST_F(RescbTest, AFailedPageLeavesTheTableAsItWas) {
  const uint32_t id = create(16, 2, 4, &countingAppend);
  ASSERT_EQ(take(id), 1u);
  ASSERT_EQ(take(id), 2u);
  const long live = vosMemTestingLiveBlocks();

  g_appendAnswer = 7;  // the owner refuses the page
  EXPECT_EQ(take(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  EXPECT_EQ(g_appendLastCount, 4u);
  vosMemTestingFailAfter(0);  // no memory for the page
  EXPECT_EQ(take(id), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  vosMemTestingFailAfter(-1);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 2u);
  EXPECT_EQ(VOS_RescbUsedNumGet(id), 2u);

  g_appendAnswer = 0;
  EXPECT_EQ(take(id), 3u);
  EXPECT_EQ(VOS_RescbTotalNumGet(id), 6u);
}

TEST_F(RescbTest, WithoutDataTheTableKeepsTheCallersPointer) {
  const uint32_t id = create(0, 3, 0);
  int objects[3] = {};
  for (int i = 0; i < 3; ++i) {
    void* data = &objects[i];
    ASSERT_EQ(VOS_RescbAlloc(id, &data), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(data, &objects[i]);
  }
  EXPECT_EQ(VOS_RescbValidate(id, 2), &objects[1]);
  EXPECT_EQ(VOS_RescbFree(id, 2), 0u);
  EXPECT_EQ(VOS_RescbValidate(id, 2), nullptr);
}

TEST_F(RescbTest, NumbersOutOfRangeOrNotInUseAreRefused) {
  const uint32_t id = create(8, 10, 10);
  ASSERT_EQ(take(id), 1u);
  ASSERT_EQ(take(id), 2u);
  ASSERT_EQ(VOS_RescbFree(id, 2), 0u);
  for (uint32_t number : {0u, 2u, 3u, 10u, 11u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(number);
    VOS_ErrorNoSet(0);
    EXPECT_EQ(VOS_RescbFree(id, number), 22u);
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
    EXPECT_EQ(VOS_RescbValidate(id, number), nullptr);
  }
  EXPECT_EQ(VOS_RescbUsedNumGet(id), 1u);
  EXPECT_NE(VOS_RescbValidate(id, 1), nullptr);
}

TEST_F(RescbTest, BadTableIdsAndPointersAreRefused) {
  void* data = nullptr;
  for (uint32_t bad : {12u, 13u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(VOS_RescbAlloc(bad, &data), 0xFFFFFFFFu);
    EXPECT_EQ(VOS_RescbFree(bad, 1), 22u);
    EXPECT_EQ(VOS_RescbValidate(bad, 1), nullptr);
    EXPECT_EQ(VOS_RescbUsedNumGet(bad), 0u);
    EXPECT_EQ(VOS_RescbTotalNumGet(bad), 0u);
    EXPECT_EQ(VOS_RescbTableDestroy(bad), 22u);
    EXPECT_EQ(vosRescbNextPageAlloc(bad), nullptr);
  }
  const uint32_t id = create(8, 1, 1);
  EXPECT_EQ(VOS_RescbAlloc(id, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(VOS_RescbUsedNumGet(id), 0u);
  // A slot that was emptied is a bad ID too.
  uint32_t gone = 0;
  ASSERT_EQ(VOS_RescbTableCreate(8, 1, 0, nullptr, &gone), 0u);
  ASSERT_EQ(VOS_RescbTableDestroy(gone), 0u);
  EXPECT_EQ(VOS_RescbTableDestroy(gone), 22u);
  EXPECT_EQ(VOS_RescbAlloc(gone, &data), 0xFFFFFFFFu);
}

TEST_F(RescbTest, CreationRefusesSizesThatWouldOverflow) {
  struct Case {
    uint32_t dataSize, initial, growth;
  } refused[] = {
      {0xFFFFFFFFu, 1, 0},          // data size plus the entry wraps
      {0x7FFFFFFF, 2, 0},           // the initial page does not fit 32 bits
      {0, 0x0FFFFFF8, 0},           // the entries alone leave no room for the table head
      {1000, 1, 0x00500000},        // a later page would not fit (heap overflow once grown)
      {0, 1, 0x09000000},           // the numbers would reach the failure value
      {0, 3, 0x08421084},           // the last number would be 0xFFFFFFFF itself
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.growth);
    uint32_t id = 0;
    EXPECT_EQ(VOS_RescbTableCreate(c.dataSize, c.initial, c.growth, nullptr, &id), 22u);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  }
  // 2 + 31 x 0x08421084 = 0xFFFFFFFE: the last number stays below the failure value.
  create(0, 2, 0x08421084);

  uint32_t untouched = 77;
  EXPECT_EQ(VOS_RescbTableCreate(8, 0, 0, nullptr, &untouched), 22u);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(VOS_RescbTableCreate(8, 1, 0, nullptr, nullptr), 22u);
}

TEST_F(RescbTest, TwelveTablesFillTheSlotsAndAFailedCreationTakesNone) {
  uint32_t id = 0;
  vosMemTestingFailAfter(0);
  EXPECT_EQ(VOS_RescbTableCreate(8, 4, 0, nullptr, &id), 12u);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  vosMemTestingFailAfter(-1);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(create(8, 4, 0), i);
  const long live = vosMemTestingLiveBlocks();
  EXPECT_EQ(VOS_RescbTableCreate(8, 4, 0, nullptr, &id), 12u);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 12u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live) << "the refused table is released";
  // A freed slot is the next one taken.
  ASSERT_EQ(VOS_RescbTableDestroy(5), 0u);
  EXPECT_EQ(VOS_RescbTableCreate(8, 4, 0, nullptr, &id), 0u);
  EXPECT_EQ(id, 5u);
}

TEST_F(RescbTest, DestroyReleasesEveryPage) {
  const long live = vosMemTestingLiveBlocks();
  uint32_t id = 0;
  ASSERT_EQ(VOS_RescbTableCreate(32, 5, 5, nullptr, &id), 0u);
  for (uint32_t n = 1; n <= 5 + 10 * 5; ++n) ASSERT_EQ(take(id), n);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live + 11);
  EXPECT_EQ(VOS_RescbTableDestroy(id), 0u);
  EXPECT_EQ(vosMemTestingLiveBlocks(), live);
}
