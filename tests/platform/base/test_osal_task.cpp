#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "osal_task.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_print.h"
#include "win32_prio.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct Printed {
  uint32_t level;
  uint16_t detail;
  uint16_t module;
  std::string file;
  std::string text;
};
std::vector<Printed> g_printed;

void capturePrint(uint32_t level, uint16_t detail, uint16_t module, const char* file, uint32_t, const char* format,
                  ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  VOS_vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  g_printed.push_back({level, detail, module, file, text});
}

// A task body that waits until the test lets it end.
struct Gate {
  std::atomic<bool> ran{false};
  std::atomic<bool> release{false};
};
uint32_t gatedBody(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->ran.store(true);
  while (!gate->release.load()) Sleep(1);
  return 0;
}

void finish(Gate& gate, OsalThreadHandle thread) {
  gate.release.store(true);
  HANDLE handle = reinterpret_cast<HANDLE>(thread);
  EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(handle));
}

}  // namespace

TEST(OsalTask, PriorityBandsMapBothWays) {
  struct Case {
    uint32_t vos;
    int os;
    uint32_t back;
  } cases[] = {{0, -15, 0},    {31, -15, 0},   {32, -2, 32},   {63, -2, 32},   {64, -1, 64},
               {95, -1, 64},   {96, 0, 96},    {127, 0, 96},   {128, 1, 128},  {159, 1, 128},
               {160, 2, 160},  {191, 2, 160},  {192, 15, 192}, {250, 15, 192}, {255, 15, 192}};
  for (const Case& c : cases) {
    EXPECT_EQ(Win32_VosPrioToOsPrio(c.vos), c.os) << c.vos;
    EXPECT_EQ(Win32_OsPrioToVosPrio(c.os), c.back) << c.vos;
  }
  for (int other : {-16, -3, 3, 14, 16, 31}) EXPECT_EQ(Win32_OsPrioToVosPrio(other), 0xFFFFFFFFu) << other;
}

TEST(OsalTask, CreatedThreadsRunAtTheirBandsPriority) {
  const uint32_t stack = 0x20000;
  struct Case {
    uint32_t priority, readBack;
  } cases[] = {{31, 0}, {32, 32}, {191, 160}, {192, 192}, {255, 192}};
  for (const Case& c : cases) {
    Gate gate;
    OsalThreadHandle thread = 0;
    ASSERT_EQ(OSAL_TaskCreate("TEST", &gatedBody, c.priority, 0, &stack, &gate, &thread), 0u);
    ASSERT_NE(thread, 0u);
    uint32_t read = 7;
    EXPECT_EQ(OS_TaskPrioGet(thread, &read), 0u);
    EXPECT_EQ(read, c.readBack) << c.priority;
    EXPECT_EQ(OS_TaskPrioSet(thread, 100), 0u);
    EXPECT_EQ(OS_TaskPrioGet(thread, &read), 0u);
    EXPECT_EQ(read, 96u);
    while (!gate.ran.load()) Sleep(1);
    finish(gate, thread);
  }
}

TEST(OsalTask, BadArgumentsAreRefusedWithoutAThread) {
  OSAL_PrintHookReg(&capturePrint);
  g_printed.clear();
  const uint32_t stack = 0x10000;
  Gate gate;
  OsalThreadHandle thread = 0;
  EXPECT_EQ(OSAL_TaskCreate("TEST", &gatedBody, 256, 0, &stack, &gate, &thread), 22u);
  EXPECT_EQ(OSAL_TaskCreate("TEST", &gatedBody, 10, 0, nullptr, &gate, &thread), 22u);
  EXPECT_EQ(OSAL_TaskCreate("TEST", nullptr, 10, 0, &stack, &gate, &thread), 22u);
  EXPECT_EQ(OSAL_TaskCreate("TEST", &gatedBody, 10, 0, &stack, &gate, nullptr), 22u);
  Sleep(5);
  EXPECT_FALSE(gate.ran.load());
  EXPECT_EQ(thread, 0u);
  ASSERT_EQ(g_printed.size(), 1u);  // only the absent stack size is reported
  EXPECT_EQ(g_printed[0].level, 2u);
  EXPECT_EQ(g_printed[0].detail, 0xFFFFu);
  EXPECT_EQ(g_printed[0].module, 0xFFFFu);
  EXPECT_EQ(g_printed[0].file, "osal_task");
  EXPECT_EQ(g_printed[0].text, "Create task error,puiStackSize is null.\n");
  OSAL_PrintHookReg(nullptr);

  uint32_t priority = 0;
  EXPECT_EQ(OS_TaskPrioSet(reinterpret_cast<OsalThreadHandle>(GetCurrentThread()), 256), 22u);
  EXPECT_EQ(OS_TaskPrioGet(reinterpret_cast<OsalThreadHandle>(GetCurrentThread()), nullptr), 22u);
  HANDLE closed = CreateMutexA(nullptr, FALSE, nullptr);
  CloseHandle(closed);
  EXPECT_EQ(OS_TaskPrioGet(reinterpret_cast<OsalThreadHandle>(closed), &priority), OSAL_FAILED);
  EXPECT_EQ(OS_TaskPrioSet(reinterpret_cast<OsalThreadHandle>(closed), 10), OSAL_FAILED);
  EXPECT_EQ(OS_TaskSuspend(reinterpret_cast<OsalThreadHandle>(closed)), OSAL_FAILED);
  EXPECT_EQ(OS_TaskResume(reinterpret_cast<OsalThreadHandle>(closed)), OSAL_FAILED);
  EXPECT_EQ(OSAL_TaskDelete(reinterpret_cast<OsalThreadHandle>(closed)), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

TEST(OsalTask, SuspendResumeAndDeleteAnotherThread) {
  const uint32_t stack = 0x10000;
  Gate gate;
  OsalThreadHandle thread = 0;
  ASSERT_EQ(OSAL_TaskCreate("TEST", &gatedBody, 100, 0, &stack, &gate, &thread), 0u);
  while (!gate.ran.load()) Sleep(1);
#ifdef _WIN32
  EXPECT_EQ(OS_TaskSuspend(thread), 0u);
  EXPECT_EQ(OS_TaskResume(thread), 0u);
  EXPECT_EQ(OSAL_TaskDelete(thread), 0u);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(thread)));
#else
  // The host cannot stop another thread: the stand-in refuses, and the thread runs on.
  EXPECT_EQ(OS_TaskSuspend(thread), OSAL_FAILED);
  EXPECT_EQ(OS_TaskResume(thread), OSAL_FAILED);
  EXPECT_EQ(OSAL_TaskDelete(thread), static_cast<uint32_t>(ERROR_NOT_SUPPORTED));
  finish(gate, thread);
#endif
}

TEST(OsalTask, ThreadsThatAreNoTasksHaveNoTaskIdentity) {
  EXPECT_EQ(OSAL_TaskSelfIdGet(), OSAL_NO_TASK);
  EXPECT_EQ(OSAL_ThreadIdGet(), GetCurrentThreadId());
  uint32_t other = 0;
  std::thread([&] { other = OSAL_ThreadIdGet(); }).join();
  EXPECT_NE(other, OSAL_ThreadIdGet());
  OS_TaskKill(0, 0);  // no task: nothing to release, and the caller goes on
  uintptr_t tls = 5;
  EXPECT_EQ(OS_TaskTlsGet(&tls), OSAL_FAILED);
  EXPECT_EQ(tls, 0u);
  EXPECT_EQ(OS_TaskTlsGet(nullptr), OSAL_FAILED);
  int local = 0;
  const uintptr_t frame = OS_TaskStackPtrGet();
  const uintptr_t here = reinterpret_cast<uintptr_t>(&local);
  EXPECT_LT(frame > here ? frame - here : here - frame, 0x10000u);
}

TEST(OsalTask, AdministratorTest) {
  const uint32_t admin = OSAL_UserIsAdmin();
#ifdef _WIN32
  EXPECT_LE(admin, 1u);
#else
  EXPECT_EQ(admin, ::geteuid() == 0 ? 1u : 0u);
#endif
}

TEST(OsalTask, TimeRecordsAndTheirRefusals) {
  VosSysTime now{};
  now.ucWeek = 9;
  EXPECT_EQ(OSAL_SysTimeGet(&now), 0u);
  SYSTEMTIME check;
  GetSystemTime(&check);
  EXPECT_EQ(now.usYear, check.wYear);
  EXPECT_GE(now.usYear, 2024u);
  EXPECT_GE(now.ucMonth, 1u);
  EXPECT_LE(now.ucMonth, 12u);
  EXPECT_LT(now.uiMillSec, 1000u);
  EXPECT_EQ(now.ucWeek, 9u);  // the weekday is not filled
  VosSysTime local{};
  local.uiMillSec = 77;
  EXPECT_EQ(OSAL_LocalTimeGet(&local), 0u);
  EXPECT_EQ(local.uiMillSec, 0u);
  EXPECT_GE(local.usYear, 2024u);
  EXPECT_EQ(OSAL_SysTimeGet(nullptr), 22u);
  EXPECT_EQ(OSAL_LocalTimeGet(nullptr), 22u);
  EXPECT_EQ(OSAL_SysTimeSet(nullptr), 22u);
  EXPECT_EQ(OSAL_LocalTimeSet(nullptr), 22u);
#ifndef _WIN32
  // The stand-in refuses to set the clock; the host clock is never touched.
  EXPECT_EQ(OSAL_SysTimeSet(&now), OSAL_FAILED);
  EXPECT_EQ(OSAL_LocalTimeSet(&local), 0u);  // the refusal is not reported
#endif
}

TEST(OsalTask, OsNameAndEmptyEntryPoints) {
  char name[12];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(VOS_GetOsName(name, 9), 0u);
  EXPECT_EQ(std::string(name, 9), "Windows32");
  EXPECT_EQ(name[9], 'x');  // no terminator
  EXPECT_EQ(VOS_GetOsName(name, 8), 1u);
  EXPECT_EQ(std::string(name, 8), std::string(8, '\0'));
  EXPECT_EQ(name[8], '2');  // beyond the given size: untouched
  EXPECT_EQ(VOS_GetOsName(nullptr, 9), 1u);
  EXPECT_EQ(VOS_GetOsName(name, 0), 1u);

  uint32_t value = 5;
  EXPECT_EQ(VOS_CfgValueGet(1, 2, 3, &value), 0u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(VOS_CfgValueGet(1, 2, 3, nullptr), 0u);
  for (VosResult (*zero)() : {&OSAL_MemInit, &OSAL_TaskEntryCheck, &OSAL_TaskExit, &OSAL_TaskFinish,
                              &OSAL_TaskCreateExtIs, &OS_SigAltStack, &OS_TaskRegister, &OS_TaskNameSet,
                              &OS_TaskSelfGet, &OS_TaskSelfIdGet, &OS_TaskQuery, &OS_TaskCreateCheck, &OS_TaskTlsInit,
                              &OS_TaskTlsSet}) {
    EXPECT_EQ(zero(), 0u);
  }
  EXPECT_EQ(OS_TaskInit(0), 0u);
  EXPECT_EQ(OS_TaskJoin(), OSAL_FAILED);
  EXPECT_EQ(OS_TaskRestart(), OSAL_FAILED);
  EXPECT_EQ(OS_TaskIdByThreadGet(), OSAL_FAILED);
  EXPECT_EQ(OSAL_TaskDelay(1), 0u);
  EXPECT_EQ(OS_TaskDelay(0), 0u);
}

TEST(OsalTask, RandomMutexIsMadeOnceByConcurrentFirstUsers) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> users;
  for (int i = 0; i < 4; ++i) {
    users.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(OS_RandLockP(), 0u);
        const int now = ++inside;
        if (now > most.load()) most.store(now);
        --inside;
        EXPECT_NE(OS_RandLockV(), 0u);
      }
    });
  }
  for (auto& user : users) user.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(OS_RandLockCreate(), 0u);
}
