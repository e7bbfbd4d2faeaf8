// Memory statistics: number texts, use rates, usage and piece records, counts and totals,
// and the rows of the show table as the show sink receives them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_memblk.h"
#include "vos_memstat.h"
#include "print_capture.h"
#include "vos_print.h"
#include "vos_show_testing.h"

namespace {


std::vector<std::string> g_lines;
void watch(uint32_t, const char* text) { g_lines.push_back(text); }

class MemStat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vosMemSysPtEnsure(); }
  void SetUp() override {
    trelvio::test::printCaptureClear();
    g_lines.clear();
    trelvio::test::printCaptureStart();
  }
  void TearDown() override {
    vosHookTableReset();
    vosShowTestingSinkSet(nullptr);
  }
  static std::string lastText() { return trelvio::test::printCaptureLast(); }
};

std::string comma(uint32_t n) {
  char text[VOS_NUM_COMMA_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  VOS_NumToStrWithComma(n, text);
  return text;
}

TEST_F(MemStat, NumbersWithCommas) {
  struct Case {
    uint32_t n;
    const char* text;
  } cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
               {1001, "1,001"},    {999999, "999,999"},    {1000000, "1,000,000"},
               {33554432, "33,554,432"}, {1000000000, "1,000,000,000"}, {4294967295u, "4,294,967,295"}};
  for (const Case& c : cases) EXPECT_EQ(comma(c.n), c.text) << c.n;
}

TEST_F(MemStat, UseRates) {
  EXPECT_EQ(vosMemUseRate(1000, 0), 100u);
  EXPECT_EQ(vosMemUseRate(0, 1000), 100u);
  EXPECT_EQ(vosMemUseRate(33554432, 16777216), 50u);
  EXPECT_EQ(vosMemUseRate(4000000000u, 1000000000u), 75u) << "large totals divide first";
  EXPECT_EQ(vosMemUseRate(1000, 1000), 0u);
  EXPECT_EQ(vosMemPtGetUseRate(0xFF), 0xFFFFFFFFu);
  EXPECT_EQ(lastText(), "[ZARVO-vosMemPtGetUseRate]: Invalid PtNo(255).");
  EXPECT_LE(vosMemPtGetUseRate(0), 100u);
  uint32_t total = 0, free = 0, rate = 0;
  EXPECT_EQ(vosMemPtGetPTUsedInfo(0, &total, &free, &rate), 0u);
  EXPECT_GE(total, free);
  EXPECT_EQ(rate, vosMemUseRate(total, free));
  EXPECT_EQ(vosMemPtGetPTUsedInfo(8, &total, &free, &rate), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-vosMemPtGetPTUsedInfo]: Invalid PtNo(8).");
}

TEST_F(MemStat, PartitionRecord) {
  VosMemPtInfo info;
  std::memset(&info, 0x77, sizeof info);
  EXPECT_EQ(VOS_MemInfoGetByPtNo(5, &info), VOS_ERR_MEMPT_NOT_INSTALLED);
  EXPECT_EQ(info.uiPtNo, 0x77777777u) << "a free slot writes nothing";
  EXPECT_EQ(VOS_MemInfoGetByPtNo(8, &info), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemInfoGetByPtNo]: PtNo(8) error!");
  EXPECT_EQ(VOS_MemInfoGetByPtNo(0, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemInfoGetByPtNo]:The param pMemptInfo is null.");
  ASSERT_EQ(VOS_MemInfoGetByPtNo(0, &info), 0u);
  EXPECT_EQ(info.uiPtNo, 0u);
  EXPECT_STREQ(info.szPtName, "SYSPT");
  EXPECT_STREQ(info.szAlgoName, "DLM");
  EXPECT_EQ(info.uiPieceNum, 1u);
  EXPECT_EQ(info.uiTotalSize, VOS_MEMPT_SYS_SIZE);
  EXPECT_EQ(info.uiFreeSize, VOS_MemPtFreeSizeGet(0));
  EXPECT_EQ(info.uiMaxUsableSize, VOS_MaxUsableSizeGet(0));
  EXPECT_EQ(info.uiUseRate, vosMemUseRate(info.uiTotalSize, info.uiFreeSize));
}

TEST_F(MemStat, PieceRecordsOldestFirst) {
  VosPtNo no = VOS_MEMPT_NONE;
  ASSERT_EQ(VOS_MemPtCreateEx("pieces", "DLM", nullptr, nullptr, 65536, &no), 0u);
  ASSERT_EQ(VOS_MemPtAppend(no, nullptr, 20000), 0u);
  ASSERT_EQ(VOS_MemPtAppend(no, nullptr, 30000), 0u);
  void* p = VOS_MemAlloc(0, no, 100);
  ASSERT_NE(p, nullptr);
  VosMemPieceInfo records[4];
  std::memset(records, 0, sizeof records);
  uint32_t room = 1;
  ASSERT_EQ(VOS_MemPieceInfoGetByPtNo(no, &room, records), 0u);
  EXPECT_EQ(room, 1u);
  EXPECT_EQ(records[0].uiIndex, 0u);
  EXPECT_EQ(records[0].uiSize, 65536u);
  EXPECT_EQ(records[0].uiUsedSize, m_pstPtCb[no].uvUsedSize);
  EXPECT_EQ(static_cast<char*>(records[0].pEndAddr) - static_cast<char*>(records[0].pStartAddr), 65536);
  EXPECT_EQ(records[0].ucMemSrc, VOS_MEMPT_SRC_HEAP);
  room = 4;
  ASSERT_EQ(VOS_MemPieceInfoGetByPtNo(no, &room, records), 0u);
  EXPECT_EQ(room, 3u);
  EXPECT_EQ(records[1].uiSize, 20000u);
  EXPECT_EQ(records[2].uiSize, 30000u);
  EXPECT_EQ(records[2].uiIndex, 2u);
  EXPECT_EQ(records[0].uiUsedSize + records[1].uiUsedSize + records[2].uiUsedSize, m_pstPtCb[no].uvUsedSize);
  room = 0;
  EXPECT_EQ(VOS_MemPieceInfoGetByPtNo(no, &room, records), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPieceInfoGetByPtNo]:The param puiPieceNum is null or the value is 0.");
  room = 2;
  EXPECT_EQ(VOS_MemPieceInfoGetByPtNo(no, &room, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPieceInfoGetByPtNo]:The param pMemptPieceInfo is null.");
  EXPECT_EQ(VOS_MemPieceInfoGetByPtNo(6, &room, records), VOS_ERR_MEMPT_NOT_INSTALLED);
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
}

TEST_F(MemStat, CountsAndTotals) {
  const uint8_t partitions = VOS_MemPtNumGet();
  EXPECT_GE(partitions, 1u);
  EXPECT_EQ(VOS_MemPtMaxNumGet(), 8u);
  EXPECT_EQ(VOS_MemHashStepGet(), 0u);
  uint8_t flags[8];
  EXPECT_EQ(VOS_MemPtCfgFlagGet(flags), 0u);
  EXPECT_EQ(flags[0], 1u);
  EXPECT_EQ(VOS_MemPtCfgFlagGet(nullptr), VOS_ERR_INVAL);
  EXPECT_GE(VOS_MemTotalSizeGet(), VOS_MEMPT_SYS_SIZE);
  EXPECT_GE(VOS_MemFreeSizeTotalGet(), VOS_MemPtFreeSizeGet(0));

  uint32_t bytes = 0, blocks = 0;
  ASSERT_EQ(VOS_MemPtUsedBlockGet(0, &bytes, &blocks), 0u);
  void* p = VOS_MemAlloc(0, 0, 100);
  uint32_t bytesAfter = 0, blocksAfter = 0;
  ASSERT_EQ(VOS_MemPtUsedBlockGet(0, &bytesAfter, &blocksAfter), 0u);
  EXPECT_EQ(blocksAfter, blocks + 1);
  EXPECT_GT(bytesAfter, bytes);
  uint32_t type = 0, size = 0;
  ASSERT_EQ(vosMemTypeAndSizeByAddrGet(p, &type, &size, 0), 0u);
  uint32_t total = 0, free = 0;
  EXPECT_EQ(VOS_MemPtFreeNumByTypeGet(0, type, &total, &free), 0u);
  EXPECT_GT(total, free);
  EXPECT_EQ(VOS_MemPtFreeNumByTypeGet(0, DLM_CLASS_NUM, &total, &free), 0u);
  EXPECT_EQ(total, 0xFFFFFFFFu);
  EXPECT_EQ(VOS_MemPtFreeNumByTypeGet(6, 0, &total, &free), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtFreeNumByTypeGet]:MemPt(6) is not installed.");
  EXPECT_EQ(VOS_MemPtUsedBlockGet(0, nullptr, &blocks), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtUsedBlockGet]: The parameters(pulSize) is NULL!");
  EXPECT_EQ(VOS_MemPtUsedBlockGet(0, &bytes, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtUsedBlockGet]: The parameters(pulNum) is NULL!");
  EXPECT_EQ(VOS_MemPtUsedBlockGet(6, &bytes, &blocks), VOS_ERR_INVAL);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_MemPtUsedBlockGet]:Invalid PtNo(6).");
  EXPECT_EQ(VOS_MemFree(0, p), 0u);
}

TEST_F(MemStat, ShowRows) {
  VOS_MemShow(0);  // the sink discards: nothing to see, nothing breaks
  vosShowTestingSinkSet(&watch);
  VOS_MemShow(3);
  ASSERT_GE(g_lines.size(), 7u);
  const std::string stars = "\r\n" + std::string(80, '*');
  const std::string dashes = "\r\n" + std::string(80, '-');
  EXPECT_EQ(g_lines[0], stars);
  EXPECT_EQ(g_lines[1], "\r\nPtNo      PtName   PieceNum TotalSize(B)  FreeSize(B) MaxUsableSize(B) Usage");
  EXPECT_EQ(g_lines[2], dashes);
  const std::string row = g_lines[3];
  EXPECT_EQ(row.rfind("\r\n 0         SYSPT       1   33,554,432  ", 0), 0u) << row;
  EXPECT_NE(row.find(comma(VOS_MemPtFreeSizeGet(0))), std::string::npos) << row;
  EXPECT_EQ(row.substr(row.size() - 1), "%");
  const size_t rows = VOS_MemPtNumGet();
  EXPECT_EQ(g_lines[3 + rows], dashes);
  const std::string totalRow = g_lines[4 + rows];
  EXPECT_EQ(totalRow.rfind("\r\nTotal                ", 0), 0u) << totalRow;
  EXPECT_NE(totalRow.find("          ---       "), std::string::npos) << totalRow;
  EXPECT_EQ(g_lines.back(), stars);
}

}  // namespace
