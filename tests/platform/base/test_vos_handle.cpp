// The handle registry after start-up: fixed handles, registration, finalisation, names,
// client modules and their data words, and the texts of the failures.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "vos_errno.h"
#include "vos_handle.h"
#include "vos_hook.h"
#include "vos_print.h"

namespace {

struct Report {
  uint16_t detail;
  uint16_t module;
  std::string file;
  std::string text;
};
std::vector<Report> g_reports;

void capture(uint32_t, uint16_t detail, uint16_t module, const char* file, uint32_t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[512];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  g_reports.push_back({detail, module, file, text});
}

class Handles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(vosHandleInit(), 0u); }
  void SetUp() override {
    g_reports.clear();
    OSAL_PrintHookReg(&capture);
  }
  void TearDown() override { vosHookTableReset(); }
  static std::string lastText() { return g_reports.empty() ? "" : g_reports.back().text; }
  static uint32_t highest() {
    uint32_t h = 0;
    vosHandleMaxGet(&h);
    return h;
  }
};

TEST_F(Handles, FixedHandlesAndTheFirstRequested) {
  struct {
    const char* name;
    VosHandle number;
  } fixed[] = {{"vos.sys", 0}, {"vos.pid.reserve1$", 1}, {"vos.pid.reserve99$", 99}, {"vos.handle.invalid", 100}};
  for (auto f : fixed) {
    VosHandle h = 0xABCD;
    ASSERT_EQ(VOS_HandleGetByName(f.name, &h), 0u) << f.name;
    EXPECT_EQ(h, f.number) << f.name;
  }
  EXPECT_EQ(vosHandleInvalidGet(), 100u);
  EXPECT_EQ(highest(), 100u);
  VosHandle first = 0;
  ASSERT_EQ(VOS_HandleInitialize("first.requested", &first), 0u);
  EXPECT_EQ(first, 101u);
  VosHandle second = 0;
  ASSERT_EQ(VOS_HandleInitialize("second.requested", &second), 0u);
  EXPECT_EQ(second, 102u);
  EXPECT_EQ(highest(), 102u);
  uint32_t max = 0;
  EXPECT_EQ(VOS_HandleMaxGet(&max), 0u);
  EXPECT_EQ(max, 102u);
  EXPECT_EQ(VOS_HandleFinalize(second), 0u);
  EXPECT_EQ(VOS_HandleFinalize(first), 0u);
  EXPECT_EQ(highest(), 100u);  // the only handles above 100 are gone
}

TEST_F(Handles, DuplicateNameKeepsTheFirst) {
  VosHandle h = 0, again = 0xEEEE;
  ASSERT_EQ(VOS_HandleInitialize("dup.name", &h), 0u);
  EXPECT_EQ(VOS_HandleInitialize("dup.name", &again), VOS_ERR_HANDLE_EXISTS);
  EXPECT_EQ(again, 0xEEEEu);
  EXPECT_EQ(VOS_ErrorNoGet(), VOS_ERR_HANDLE_EXISTS);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleInitialize]:Handle name(dup.name) has been registered.");
  EXPECT_EQ(g_reports.back().module, 0x2102);
  EXPECT_EQ(g_reports.back().detail, 0x13E8);
  EXPECT_EQ(g_reports.back().file, "vos_handle");
  VosHandle found = 0;
  ASSERT_EQ(VOS_HandleGetByName("dup.name", &found), 0u);
  EXPECT_EQ(found, h);
  EXPECT_EQ(VOS_HandleFinalize(h), 0u);
}

TEST_F(Handles, FinalisationRules) {
  struct {
    VosHandle h;
    const char* text;
  } refused[] = {
      {50, "[ZARVO-VOS_HandleFinalize]:HandleMaxPid(100), invalid handle(50)."},
      {0, "[ZARVO-VOS_HandleFinalize]:MaxHandle(100), invalid handle(0)."},
      {4000, "[ZARVO-VOS_HandleFinalize]:MaxHandle(100), invalid handle(4000)."},
  };
  for (auto r : refused) {
    EXPECT_EQ(VOS_HandleFinalize(r.h), 22u) << r.h;
    EXPECT_EQ(VOS_ErrorNoGet(), 22u);
    EXPECT_EQ(lastText(), r.text);
  }
  VosHandle a = 0, b = 0;
  ASSERT_EQ(VOS_HandleInitialize("fin.a", &a), 0u);
  ASSERT_EQ(VOS_HandleInitialize("fin.b", &b), 0u);
  EXPECT_EQ(VOS_HandleFinalize(b), 0u);
  EXPECT_EQ(highest(), a);
  EXPECT_EQ(VOS_HandleFinalize(b), 22u);
  EXPECT_EQ(VOS_HandleIdValidate(b), 0u);
  EXPECT_EQ(VOS_HandleIdValidate(a), 1u);
  // The finalised name can be registered again, under a fresh number.
  VosHandle b2 = 0;
  ASSERT_EQ(VOS_HandleInitialize("fin.b", &b2), 0u);
  EXPECT_GT(b2, b);
  EXPECT_EQ(VOS_HandleFinalize(a), 0u);
  EXPECT_EQ(VOS_HandleFinalize(b2), 0u);
  EXPECT_EQ(VOS_HandleFinalize(a), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleFinalize]:MaxHandle(100), invalid handle(" + std::to_string(a) + ").");
  g_reports.clear();
  EXPECT_EQ(VOS_HandleIdValidate(60000), 0u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleIdValidate]:MaxHandleNum(100), invalid handle(60000).");
  EXPECT_EQ(VOS_HandleIdValidate(0), 1u);
}

TEST_F(Handles, LongNamesAreStoredAndFoundOver31Characters) {
  const std::string longName(40, 'n');
  const std::string stored(31, 'n');
  VosHandle h = 0, found = 0;
  ASSERT_EQ(VOS_HandleInitialize(longName.c_str(), &h), 0u);
  char name[VOS_HANDLE_NAME_LEN];
  ASSERT_EQ(VOS_HandleNameGet(h, name), 0u);
  EXPECT_EQ(std::string(name), stored);
  ASSERT_EQ(VOS_HandleGetByName(stored.c_str(), &found), 0u);  // the stored name finds it
  EXPECT_EQ(found, h);
  ASSERT_EQ(VOS_HandleGetByName((stored + "xyz").c_str(), &found), 0u);
  EXPECT_EQ(VOS_HandleInitialize((stored + "other").c_str(), &found), VOS_ERR_HANDLE_EXISTS);
  EXPECT_EQ(vosHandleNameHash(longName.c_str()), vosHandleNameHash(stored.c_str()));
  EXPECT_EQ(VOS_HandleFinalize(h), 0u);
}

TEST_F(Handles, ReservedHandlesAreRenamed) {
  ASSERT_EQ(VOS_HandleNameSet(5, "my.task"), 0u);
  VosHandle h = 0;
  ASSERT_EQ(VOS_HandleGetByName("my.task", &h), 0u);
  EXPECT_EQ(h, 5u);
  EXPECT_EQ(VOS_HandleGetByName("vos.pid.reserve5$", &h), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleGetByName]:Handle name(vos.pid.reserve5$) has not been registered.");
  EXPECT_EQ(VOS_HandleNameSet(6, "vos.sys"), VOS_ERR_HANDLE_EXISTS);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleNameSet]:module name(vos.sys) has been registered.");
  EXPECT_EQ(VOS_HandleNameSet(100, "x"), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleNameSet]:FID(100) set name fail, MaxPid is(100).");
  EXPECT_EQ(VOS_HandleNameSet(0, "x"), 22u);
  EXPECT_EQ(VOS_HandleNameSet(5, nullptr), 22u);
  ASSERT_EQ(VOS_HandleNameSet(5, "vos.pid.reserve5$"), 0u);
}

TEST_F(Handles, NullArgumentsAndBounds) {
  VosHandle h = 0;
  EXPECT_EQ(VOS_HandleInitialize(nullptr, &h), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleInitialize]: The parameters(pName) is NULL!");
  EXPECT_EQ(VOS_HandleInitialize("x", nullptr), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleInitialize]: The parameters(pHandle) is NULL!");
  EXPECT_EQ(VOS_HandleGetByName(nullptr, &h), 22u);
  EXPECT_EQ(VOS_HandleGetByName("x", nullptr), 22u);
  EXPECT_EQ(VOS_HandleNameGet(0, nullptr), 22u);
  char name[VOS_HANDLE_NAME_LEN];
  EXPECT_EQ(VOS_HandleNameGet(3000, name), 22u);
  EXPECT_EQ(VOS_HandleMaxGet(nullptr), 22u);
  EXPECT_EQ(VOS_HandleMaxGetNoLog(nullptr), 22u);
  EXPECT_EQ(VOS_HandleBeginGet(nullptr), 22u);
  uint32_t first = 9;
  EXPECT_EQ(VOS_HandleBeginGet(&first), 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(VOS_MaxValidHandleSet(0x10000), 22u);
  ASSERT_EQ(VOS_HandleInitialize("after.bad.bound", &h), 0u);  // the old bound still holds
  EXPECT_EQ(VOS_HandleFinalize(h), 0u);
}

std::vector<std::string> g_freed;
void freedByA(uint32_t h) {
  // Runs without the handle lock: another thread can take it meanwhile.
  std::thread other([] { (void)VOS_HandleIdValidate(0); });
  other.join();
  g_freed.push_back("a" + std::to_string(h));
}
void freedByB(uint32_t h) { g_freed.push_back("b" + std::to_string(h)); }

std::vector<std::pair<VosHandleNode*, uint32_t>> g_notices;
void handleNotice(VosHandleNode* node, uint32_t finalised) { g_notices.push_back({node, finalised}); }

TEST_F(Handles, ClientModulesDataWordsAndNotices) {
  uint32_t a = 0, b = 0, index = 0;
  ASSERT_EQ(VOS_HandleModReg("mod.a", &a), 0u);
  ASSERT_EQ(VOS_HandleModReg("mod.b", &b), 0u);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(VOS_HandleModReg("mod.a", &index), VOS_ERR_HANDLE_MODULE_EXISTS);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  EXPECT_EQ(VOS_ErrorNoGet(), 22u);
  char name[VOS_HANDLE_NAME_LEN];
  ASSERT_EQ(VOS_HandleModNameGet(b, name), 0u);
  EXPECT_STREQ(name, "mod.b");
  EXPECT_EQ(VOS_HandleModNameGet(0, name), 22u);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleModNameGet]:MaxModNum(" + std::to_string(b) + "), inval Param uiIndex(0).");
  ASSERT_EQ(vosHandleDataFreeHookSet(a, &freedByA), 0u);
  ASSERT_EQ(vosHandleDataFreeHookSet(b, &freedByB), 0u);

  vosHookStore(VOS_HOOK_HANDLE_NOTICE, &handleNotice);
  VosHandle h = 0;
  ASSERT_EQ(VOS_HandleInitialize("with.data", &h), 0u);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].second, 0u);
  uintptr_t* word = nullptr;
  ASSERT_EQ(VOS_HandleDataGet(h, b, &word), 0u);
  int payload = 0;
  *word = reinterpret_cast<uintptr_t>(&payload);  // a whole pointer fits
  uintptr_t* again = nullptr;
  ASSERT_EQ(VOS_HandleDataGet(h, b, &again), 0u);
  EXPECT_EQ(reinterpret_cast<int*>(*again), &payload);
  EXPECT_EQ(VOS_HandleDataGet(h, 0, &again), 22u);
  EXPECT_EQ(VOS_HandleDataGet(h, b + 1, &again), 22u);
  EXPECT_EQ(VOS_HandleDataGet(60000, b, &again), 22u);

  g_freed.clear();
  ASSERT_EQ(VOS_HandleFinalize(h), 0u);
  const std::string hs = std::to_string(h);
  EXPECT_EQ(g_freed, (std::vector<std::string>{"b" + hs, "a" + hs}));  // newest module first
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1].first, g_notices[0].first);
  EXPECT_EQ(g_notices[1].second, 1u);
  EXPECT_EQ(VOS_HandleDataGet(h, b, &again), 22u);

  // Up to eight modules in all.
  uint32_t count = b;
  for (; count < VOS_HANDLE_MAX_MODULES; ++count) {
    ASSERT_EQ(VOS_HandleModReg(("mod.fill" + std::to_string(count)).c_str(), &index), 0u);
  }
  EXPECT_EQ(VOS_HandleModReg("mod.ninth", &index), 12u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  EXPECT_EQ(lastText(), "[ZARVO-VOS_HandleModReg]:HANDLE_MAX_MODREG = 8, cur Reg mod num is full.");
  EXPECT_EQ(VOS_HandleModReg(nullptr, &index), 22u);
}

}  // namespace
