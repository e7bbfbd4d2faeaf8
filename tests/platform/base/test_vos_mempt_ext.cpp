// The algorithm pool: registration, its refusals, the registered-already answer, and a
// look-up running beside a registration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "v_dlmem.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_mempt_ext.h"
#include "print_capture.h"
#include "vos_print.h"

namespace {


size_t usedEntries() {
  size_t n = 0;
  for (auto& e : g_vosMemAlgoPool) n += e.uiInUse.load();
  return n;
}

// Creation looks entries up under another lock than registration's: an entry it sees in
// use must already hold its whole table.
TEST(MemAlgoPool, LookupBesideRegistrationSeesWholeEntries) {
  (void)OSAL_LockCreate(&g_vosMemAlgoPoolLock);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      VosMemAlgo seen{};
      if (vosMemAlgoFind("RACE3", &seen) && (seen.pfnAlloc == nullptr || seen.pfnFree == nullptr)) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 5; ++i) {
    const std::string name = "RACE" + std::to_string(i);
    VOS_MemAlgoReg(name.c_str(), &g_dlmAlgoTable);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(MemAlgoPool, RegistrationAndItsRefusals) {
  (void)OSAL_LockCreate(&g_vosMemAlgoPoolLock);
  trelvio::test::printCaptureStart();
  const size_t before = usedEntries();
  ASSERT_EQ(VOS_MemAlgoReg("DLM", &g_dlmAlgoTable), 0u);
  trelvio::test::printCaptureClear();
  EXPECT_EQ(VOS_MemAlgoReg("DLM", &g_dlmAlgoTable), VOS_ERR_MEMALGO_EXISTS);
  EXPECT_TRUE(trelvio::test::printCaptureTexts().empty());  // registered already is not a fault
  EXPECT_EQ(usedEntries(), before + 1);
  EXPECT_EQ(vosMemDlmAlgoReg("vos_memdlm.DLM", "DLM"), 0u);
  EXPECT_EQ(DLM_AlgoReg(), 0u);
  EXPECT_EQ(usedEntries(), before + 1);
  VosMemAlgo found{};
  ASSERT_TRUE(vosMemAlgoFind("DLM", &found));
  EXPECT_EQ(found.pfnAlloc, &DLM_Alloc);
  EXPECT_EQ(found.pfnSlot3, nullptr);

  VosMemAlgo noFree = g_dlmAlgoTable;
  noFree.pfnFree = nullptr;
  EXPECT_EQ(VOS_MemAlgoReg("NOFREE", &noFree), VOS_ERR_MEMALGO_BASE_API);
  EXPECT_EQ(trelvio::test::printCaptureLast(), "[ZARVO-VOS_MemAlgoReg]: Base API(Algo(NOFREE)) is VOS_NULL_PTR.");
  EXPECT_EQ(usedEntries(), before + 1);
  EXPECT_EQ(VOS_MemAlgoReg(nullptr, &g_dlmAlgoTable), VOS_ERR_MEMPT_PARAM);
  EXPECT_EQ(VOS_MemAlgoReg("X", nullptr), VOS_ERR_MEMPT_PARAM);

  ASSERT_EQ(VOS_MemAlgoReg("fifteen.chars.AAAA", &g_dlmAlgoTable), 0u);
  EXPECT_EQ(VOS_MemAlgoReg("fifteen.chars.ABBB", &g_dlmAlgoTable), VOS_ERR_MEMALGO_EXISTS);
  for (size_t i = usedEntries(); i < VOS_MEM_ALGO_MAX; ++i) {
    ASSERT_EQ(VOS_MemAlgoReg(("ALGO" + std::to_string(i)).c_str(), &g_dlmAlgoTable), 0u);
  }
  EXPECT_EQ(VOS_MemAlgoReg("ELEVENTH", &g_dlmAlgoTable), VOS_ERR_MEMALGO_FULL);
  EXPECT_EQ(trelvio::test::printCaptureLast(), "[ZARVO-VOS_MemAlgoReg]: Algo(ELEVENTH) pool has been full.");
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_MEMALGO_FULL);
  EXPECT_FALSE(vosMemAlgoFind("ELEVENTH", nullptr));
  vosHookTableReset();
}

}  // namespace
