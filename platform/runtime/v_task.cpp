// The public task creation and the adapter entry of the tasks it makes.
#include "v_task.h"

#include <cstring>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_task_internal.h"

using namespace vos_task_internal;

// Creates tasks and runs the code that their threads enter first. The simpler creation forms
// settle name, arguments and mode, then go through VOS_CreateTaskEx, which makes the task, stores
// its full name and calls the creation notice if one is set. The thread itself begins in
// tskAllAdaptTaskEntry, which by default holds the body back until the start-up is done.
#define VTASK_REPORT(result, format, ...) \
  VOS_REPORT_RECORD(VOS_SRC_V_TASK, VOS_REPORT_ERROR, result, format, ##__VA_ARGS__)

namespace {

constexpr uint32_t kStartPollMs = 10;
constexpr uint32_t kTableNameChars = 4;

}  // namespace

// The mode word is read once and decides two things: whether the thread polls every 10 ms until
// vosStartedGet is nonzero, and whether OSAL_TaskExit and OSAL_TaskFinish bracket the run. Both
// steps run or neither does.
uint32_t tskAllAdaptTaskEntry(void* controlBlock) {
  auto* cb = static_cast<VosTaskCb*>(controlBlock);
  if (cb == nullptr || cb->body == nullptr) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:The Param pTaskCb's pfnEntry is NULL.");
    return VOS_ERR_INVAL;
  }
  if (OSAL_TaskEntryCheck() != VOS_OK) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO-%s]:Set task cancel type failed.");
    return VOS_ERR_INVAL;
  }
  const uint32_t mode = cb->mode;  // written before the thread was made
  if ((mode & VOS_TASK_MODE_NO_START_WAIT) == 0) {
    while (vosStartedGet() == 0) (void)OSAL_TaskDelay(kStartPollMs);
  }
  const bool exitSteps = (mode & VOS_TASK_MODE_EXIT_STEPS_OFF) == 0;
  if (exitSteps) (void)OSAL_TaskExit();
  const uint32_t result = tskAllTaskEntry(cb);
  if (exitSteps) (void)OSAL_TaskFinish();
  return result;
}

VosResult VOS_CreateTaskEx(const char* tableName, const char* fullName, VosTaskId* id, VosTaskBody body,
                           uint32_t priority, uint32_t stackSize, const uint32_t* args, uint32_t mode) {
  const VosResult created = TSK_TaskCreate(tableName, id, &tskAllAdaptTaskEntry, body, priority, stackSize, mode, args);
  if (created != VOS_OK) return created;
  // The ID is read only after a successful creation. The name goes in before the notice, so a hook
  // that looks up the record finds it filled.
  vosAdaptTaskFullNameSet(*id, fullName);
  auto notice = vosHookGet<VosTaskCreateNotice>(VOS_HOOK_TASK_CREATE_EX_NOTICE);
  if (notice != nullptr) notice(tableName, *id);
  return VOS_OK;
}

VosResult VOS_CreateTask(const char* name, VosTaskId* id, VosTaskBody body, uint32_t priority, uint32_t stackSize,
                         const uint32_t* args) {
  return VOS_CreateTaskEx(name, nullptr, id, body, priority, stackSize, args, 1);
}

VosResult VOS_TaskCreate(const char* name, uint32_t priority, uint32_t flags, uint32_t stackSize, const uint32_t* args,
                         VosTaskBody body, VosTaskId* id) {
  char tableName[VOS_TASK_NAME_SIZE] = {};
  // "Logger" becomes "Logg"; strncpy adds no terminator here, the zeroed buffer supplies it.
  if (name != nullptr) std::strncpy(tableName, name, kTableNameChars);
  static const uint32_t kNoArgs[4] = {0, 0, 0, 0};
  // Other bits are dropped without an error: flags 0xFF give mode 0x23.
  const uint32_t mode = flags & (0x1u | 0x2u | 0x20u);
  return VOS_CreateTaskEx(name != nullptr ? tableName : nullptr, name, id, body, priority, stackSize,
                          args != nullptr ? args : kNoArgs, mode);
}

uint32_t VOS_GetTaskPrio(VosTaskId id) {
  if (!initialised()) return 0xFFFFFFFFu;
  TaskLock guard;
  VosTaskCb* cb = cbGetLocked(id);
  if (cb == nullptr) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Get task prio error, task Id(%u) is Invalid!", id);
    return 0xFFFFFFFFu;
  }
  uint32_t priority = 0;
  if (OS_TaskPrioGet(cb->threadHandle, &priority) != VOS_OK) {
    VTASK_REPORT(VOS_ERR_INVAL, "[ZARVO:%s]:Failed to get task(%u) prio..", id);
    return 0xFFFFFFFFu;
  }
  return priority;
}

