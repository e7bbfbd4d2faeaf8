// The first-generation task interface: four-character names, the forwarding forms and
// their failure values, delete protection, the exit and finish overrides, the operations
// this platform does not offer, and the two reports within their buffers.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "print_capture.h"
#include "task_fixture.h"
#include "v_task_compat.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task_internal.h"

using namespace task_test;

namespace {

class V1Task : public ::testing::Test {
 protected:
  void SetUp() override {
    initTasks();
    ASSERT_EQ(vosTaskNameLockInit(), VOS_OK);
    vosStartedSet();
  }
  void TearDown() override {
    uint32_t count = 64;
    VosTaskId ids[64];
    if (VOS_TaskIdListGet(&count, ids) == VOS_OK) {
      for (uint32_t i = 0; i < count; ++i) (void)VOS_EvWrite(ids[i], kEndEvent);
    }
    EXPECT_TRUE(allTasksEnded());
  }

  // A task of the public creation that waits for the end event.
  VosTaskId publicTask(const char* name, uint32_t mode = 0) {
    VosTaskId id = 0;
    const uint32_t args[4] = {};
    EXPECT_EQ(VOS_CreateTaskEx(name, name, &id, [](uint32_t, uint32_t, uint32_t, uint32_t) { waitForEnd(); }, 0, 0,
                               args, mode),
              VOS_OK);
    return id;
  }
};

uintptr_t handleOf(VosTaskId id) { return VOS_TaskSysIdGet(id); }

uint32_t safeCountOf(VosTaskId id) {
  vos_task_internal::TaskLock guard;
  VosTaskCb* cb = TSK_TaskCbGet(id);
  return cb != nullptr ? cb->deleteSafeCount : 0xDEADu;
}

}  // namespace

TEST_F(V1Task, FourCharacterNames) {
  VosTaskId id = 0;
  ASSERT_EQ(VOS_TaskCreate("PLUGIN", 0, 0, 0, nullptr, [](uint32_t, uint32_t, uint32_t, uint32_t) { waitForEnd(); },
                           &id),
            VOS_OK);
  VosTaskId found = 0;
  EXPECT_EQ(VOS_V1TaskIdent("PLUGxyz", &found), VOS_OK);
  EXPECT_EQ(found, id);
  found = 77;
  EXPECT_EQ(VOS_V1TaskIdent("PLUS", &found), 0xFFFFFFFFu);
  EXPECT_EQ(found, 77u);
  EXPECT_EQ(VOS_V1TaskIdent(nullptr, &found), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_V1TaskIdent("PLUG", nullptr), 0xFFFFFFFFu);

  uint32_t exists = 7;
  EXPECT_EQ(VOS_V1TaskExist("PLUGIN", &exists), VOS_OK);
  EXPECT_EQ(exists, 1u);
  EXPECT_EQ(VOS_V1TaskExist("RECV", &exists), 0xFFFFFFFFu);
  EXPECT_EQ(exists, 0u);
  EXPECT_EQ(VOS_V1TaskExist(nullptr, &exists), 0xFFFFFFFFu);

  char name[5] = {'x', 'x', 'x', 'x', '#'};
  EXPECT_EQ(VOS_V1TaskNameGet(id, name), VOS_OK);
  EXPECT_EQ(std::string(name, 5), "PLUG#") << "four characters, no terminator";
  EXPECT_EQ(VOS_V1TaskNameGet(9999, name), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_V1TaskNameGet(id, nullptr), 0xFFFFFFFFu);
}

TEST_F(V1Task, SelfAndOtherTasks) {
  VosTaskId self = 5;
  EXPECT_EQ(VOS_V1TaskSelfGet(&self), 0xFFFFFFFFu) << "the test thread is no task";
  EXPECT_EQ(self, 5u);
  EXPECT_EQ(VOS_V1OtherTaskExist(), 1u) << "a thread that is no task sees others";

  struct Seen {
    std::atomic<uint32_t> selfResult{1}, selfId{0}, alone{9}, withOther{9};
  };
  static Seen seen;
  std::atomic<bool> second{false};
  VosTaskId id = 0;
  ASSERT_EQ(startTask("lone",
                      [&] {
                        VosTaskId mine = 0;
                        seen.selfResult = VOS_V1TaskSelfGet(&mine);
                        seen.selfId = mine;
                        seen.alone = VOS_V1OtherTaskExist();
                        while (!second.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        seen.withOther = VOS_V1OtherTaskExist();
                        waitForEnd();
                      },
                      &id),
            VOS_OK);
  ASSERT_TRUE(waitUntil([] { return seen.alone.load() != 9; }));
  VosTaskId other = 0;
  ASSERT_EQ(startTask("other", &waitForEnd, &other), VOS_OK);
  second = true;
  ASSERT_TRUE(waitUntil([] { return seen.withOther.load() != 9; }));
  EXPECT_EQ(seen.selfResult.load(), VOS_OK);
  EXPECT_EQ(seen.selfId.load(), id);
  EXPECT_EQ(seen.alone.load(), 0u);
  EXPECT_EQ(seen.withOther.load(), 1u);
}

TEST_F(V1Task, AttributesAndTheirFailures) {
  const VosTaskId id = publicTask("MODE", VOS_TASK_MODE_NO_START_WAIT | 0x40 | 0x1);
  uint32_t mode = 0;
  EXPECT_EQ(VOS_GetTaskMode(id, &mode), VOS_OK);
  EXPECT_EQ(mode, VOS_TASK_MODE_NO_START_WAIT | 0x1) << "bit 6 is not shown";
  EXPECT_EQ(VOS_GetTaskMode(id, nullptr), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_GetTaskMode(9999, &mode), VOS_ERR_INVAL);

  uint32_t priority = 0, previous = 0;
  EXPECT_EQ(VOS_V1TaskPrioSet(id, 250), VOS_OK);
  EXPECT_EQ(VOS_V1TaskPrioGet(id, &priority), VOS_OK);
  EXPECT_EQ(priority, 192u) << "the thread's priority mapped back";
  EXPECT_EQ(VOS_TaskPrioSetEx(id, 100, &previous), VOS_OK);
  EXPECT_EQ(previous, 250u);
  priority = 3;
  EXPECT_EQ(VOS_V1TaskPrioGet(9999, &priority), 0xFFFFFFFFu);
  EXPECT_EQ(priority, 3u);
  EXPECT_EQ(VOS_V1TaskPrioGet(id, nullptr), 0xFFFFFFFFu);

  uintptr_t handle = 0;
  EXPECT_EQ(VOS_V1TaskSysIdGet(id, &handle), VOS_OK);
  EXPECT_EQ(handle, handleOf(id));
  EXPECT_EQ(VOS_GetTaskIdByOsHandle(handle), id);
  EXPECT_EQ(VOS_V1TaskSysIdGet(9999, &handle), 0xFFFFFFFFu);
  EXPECT_EQ(VOS_GetTaskAttr(id), 1u);
  EXPECT_EQ(VOS_GetTaskUsrId(id), 0xFFFFFFFFu);
  EXPECT_NE(VOS_GetTaskStatus(id), uintptr_t{0xFFFFFFFFu});
  EXPECT_EQ(VOS_GetTaskStatus(9999), uintptr_t{0xFFFFFFFFu});
  EXPECT_EQ(VOS_TaskOsQuery(id), VOS_OK);
  EXPECT_EQ(VOS_TaskOsQuery(9999), VOS_ERR_INVAL);
  EXPECT_EQ(VOS_TaskIsForeign(handle), 0u);
  EXPECT_EQ(VOS_TaskIsForeign(0x7777), 1u);
  EXPECT_EQ(VOS_V1TaskRestart(id, nullptr), VOS_ERR_INVAL) << "no restart on this platform";

  uintptr_t word = 5;
  EXPECT_EQ(VOS_TaskOsSelfGet(1, &word), VOS_OK);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(VOS_TaskOsSelfGet(1, nullptr), 0xFFFFFFFFu);
}

TEST_F(V1Task, DeleteProtectionCountsAndNeverWraps) {
  const VosTaskId id = publicTask("SAFE");
  const uintptr_t handle = handleOf(id);
  vosTaskSafeCountInc(handle);
  vosTaskSafeCountInc(handle);
  EXPECT_EQ(safeCountOf(id), 2u);
  EXPECT_EQ(VOS_V1TaskDelete(id), VOS_ERR_INVAL) << "protected from other tasks' deletes";
  vosTaskSafeCountDec(handle);
  vosTaskSafeCountDec(handle);
  vosTaskSafeCountDec(handle);
  EXPECT_EQ(safeCountOf(id), 0u) << "an unmatched decrement leaves 0";
  vosTaskSafeCountInc(0x7777);  // no task has it: nothing happens
  EXPECT_EQ(VOS_TaskSafe(), VOS_OK);
  EXPECT_EQ(VOS_TaskUnsafeEx(), VOS_OK);
}

namespace {
std::atomic<int> g_exitCalls{0}, g_finishCalls{0};
}  // namespace

TEST_F(V1Task, ExitAndFinishOverrides) {
  EXPECT_EQ(vosTaskExitRun(), VOS_OK);
  EXPECT_EQ(vosTaskFinishRun(), VOS_OK);
  vosHookStore(VOS_HOOK_TASK_EXIT, +[] { ++g_exitCalls; });
  vosHookStore(VOS_HOOK_TASK_FINISH, +[] { ++g_finishCalls; });
  EXPECT_EQ(vosTaskExitRun(), VOS_OK);
  EXPECT_EQ(vosTaskFinishRun(), VOS_OK);
  EXPECT_EQ(vosTaskFinishRun(), VOS_OK);
  vosHookStore(VOS_HOOK_TASK_EXIT, static_cast<VosHookFunc>(nullptr));
  vosHookStore(VOS_HOOK_TASK_FINISH, static_cast<VosHookFunc>(nullptr));
  EXPECT_EQ(g_exitCalls.load(), 1);
  EXPECT_EQ(g_finishCalls.load(), 2);
}

TEST_F(V1Task, OperationsThisPlatformLacks) {
  trelvio::test::printCaptureStart();
  EXPECT_EQ(VOS_V1Unsupported(), 0xFFFFFFFFu);
  trelvio::test::printCaptureStop();
  EXPECT_EQ(trelvio::test::printCaptureLast(), "[ZARVO-os_task]:Function is not supported in Win32.\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(VOS_V1TaskRunDelay(1, 2), VOS_OK);
  EXPECT_EQ(VOS_SetTaskMode(1, 2), VOS_OK);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\r\nSorry, CSDK don't support. VOS_TaskRunDelay "), std::string::npos) << printed;
  EXPECT_NE(printed.find("\r\nSorry, CSDK don't support. VOS_SetTaskMode "), std::string::npos) << printed;
  EXPECT_EQ(VOS_TaskParamSet(3), VOS_OK);
  EXPECT_EQ(VOS_TaskSuspendByHandle(0), 0xFFFFFFFFu) << "no such thread";
}

namespace {

// Runs a report into a buffer of `size` bytes followed by guard bytes; the text, or
// "<overrun>" when a guard byte changed or the text is not terminated inside the buffer.
template <typename Report>
std::string reportInto(uint32_t size, Report report) {
  constexpr uint32_t kGuard = 64;
  std::vector<char> buffer(size + kGuard, '\x5A');
  report(buffer.data(), size);
  for (uint32_t i = size; i < size + kGuard; ++i) {
    if (buffer[i] != '\x5A') return "<overrun>";
  }
  if (size == 0) return "";
  const void* end = std::memchr(buffer.data(), '\0', size);
  return end != nullptr ? std::string(buffer.data()) : "<overrun>";
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kSeparator = "\r\n" + std::string(78, '*');

}  // namespace

TEST_F(V1Task, TaskListStaysWithinItsBuffer) {
  const VosTaskId a = publicTask("ALFA");
  const VosTaskId b = publicTask("BRAVO");
  auto showAll = [](char* buffer, uint32_t size) { VOS_V1TaskShowAll(buffer, size); };
  const std::string full = reportInto(4096, showAll);
  const std::string header = "\r\nname \t        Tid         VOS_Tid   priority      Status      CPU Total(Millsecs)";
  ASSERT_EQ(full.rfind(header + kSeparator, 0), 0u) << full;
  char row[128];
  std::snprintf(row, sizeof row, "\r\n%-10s\t0x%08x %5d %9d  %14s     %10u", "ALFA",
                static_cast<uint32_t>(handleOf(a)), static_cast<int>(a), 0, "unknown", 0u);
  EXPECT_NE(full.find(row), std::string::npos) << full;
  EXPECT_NE(full.find("\r\nBRAVO     \t"), std::string::npos) << full;
  EXPECT_EQ(count(full, kSeparator), 2u);
  EXPECT_EQ(full.size() - full.rfind(kSeparator), kSeparator.size()) << "the separator closes the list";
  (void)b;

  for (uint32_t size = 0; size <= full.size() + 2; ++size) {
    const std::string text = reportInto(size, showAll);
    ASSERT_NE(text, "<overrun>") << size;
    if (size <= header.size()) {
      EXPECT_EQ(text, "") << "the header does not fit: the report ends at once (" << size << ")";
    } else {
      EXPECT_EQ(text.rfind(header, 0), 0u) << size;
    }
  }
  char untouched = 'u';
  VOS_V1TaskShowAll(&untouched, 0);
  EXPECT_EQ(untouched, 'u');
  VOS_V1TaskShowAll(nullptr, 100);
}

TEST_F(V1Task, OneTaskReportStaysWithinItsBuffer) {
  const VosTaskId id = publicTask("ECHO");
  auto show = [id](char* buffer, uint32_t size) { VOS_V1TaskShow(buffer, size, id); };
  const std::string full = reportInto(4096, show);
  char handleLine[64];
  std::snprintf(handleLine, sizeof handleLine, "\r\nTask OS Index           : 0x%08x",
                static_cast<uint32_t>(handleOf(id)));
  const std::string expected = kSeparator + "\r\nTask name               : ECHO" +
                               "\r\nTask VOS Index          : " + std::to_string(id) + handleLine +
                               "\r\nTask priority           : 0" + "\r\nTask Status             : unknown" +
                               "\r\nLast run time(CPU Tick) : 0x00000000(high)  0x00000000(low)" +
                               "\r\nMax run time(CPU Tick)  : 0x00000000(high)  0x00000000(low)" +
                               "\r\nTotal run time(CPU Tick): 0x00000000(high)  0x00000000(low)" + kSeparator;
  EXPECT_EQ(full, expected);
  for (uint32_t size = 0; size <= full.size() + 2; ++size) {
    const std::string text = reportInto(size, show);
    ASSERT_NE(text, "<overrun>") << size;
    EXPECT_EQ(full.rfind(text, 0), 0u) << "what fits is the report's beginning (" << size << ")";
  }
  EXPECT_EQ(reportInto(100, [](char* buffer, uint32_t size) { VOS_V1TaskShow(buffer, size, 9999); }),
            "\r\nTask Index error!");
}
