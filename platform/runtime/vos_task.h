// Tasks: Win32 threads that the library knows by a small number (the number of their
// control block in the task resource table) and by a name, each with a body, four
// arguments, a priority and an event word. A new thread waits in its entry until its
// control block is complete, the create hooks have run and the creator holds its ID.
#pragma once

#include <atomic>

#include "os_sema.h"
#include "osal_lock.h"
#include "osal_task.h"
#include "vos_types.h"

using VosTaskId = uint32_t;
using VosEventFlags = uint32_t;
using VosTaskBody = void (*)(uint32_t arg1, uint32_t arg2, uint32_t arg3, uint32_t arg4);

constexpr uint32_t VOS_TASK_PCB_INITNUM = 100;
constexpr uint32_t VOS_TASK_PCB_NEWPGNUM = 50;
constexpr uint32_t VOS_TASK_DEFAULT_STACK_SIZE = 0x20000;
constexpr uint32_t VOS_TASK_MAX_PRIO = 255;
constexpr VosTaskId VOS_TASK_NONE = 0xFFFFFFFFu;
constexpr uint32_t VOS_TASK_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr uint32_t VOS_TASK_NAME_MAX = VOS_TASK_NAME_SIZE - 1;
constexpr VosResult VOS_ERR_TASK_NAME_REPEATED = 0x20011019u;

// The event that releases a new task into its body.
constexpr uint32_t VOS_TASK_START_EVENT = 0x100;
// Flags of VOS_EvRead.
constexpr VosEventFlags VOS_EV_WAIT = 0x40000000u;
constexpr VosEventFlags VOS_EV_ANY = 0x04000000u;
// Modes of VOS_EvReadEx and tskEventReceive.
constexpr uint32_t VOS_EV_MODE_NOWAIT = 1;
constexpr uint32_t VOS_EV_MODE_ANY = 2;

// Mode bits.
constexpr uint32_t VOS_TASK_MODE_EXIT_STEPS_OFF = 0x1;  // bit 0: no OS exit and finish steps
constexpr uint32_t VOS_TASK_MODE_NO_START_WAIT = 0x10;  // bit 4: runs before start-up has finished

struct VosTaskCb {
  char name[VOS_TASK_NAME_SIZE];
  uint32_t args[4];
  VosTaskBody body;
  uint32_t state;      // 1: created by the library; 0: only registered
  uint32_t extFlag;    // 1 when the OS layer's creation extension accepted the thread
  uint32_t mode;
  uint32_t priority;   // 0 to 255
  uint32_t stackSize;  // bytes
  uintptr_t statusWord;  // the thread's stack position, recorded as its entry starts
  uint32_t userId;
  uint32_t id;
  // Written by the new thread while others search the table for it.
  std::atomic<uint32_t> osThreadId;
  uintptr_t threadHandle;
  VosSema eventSema;
  OsalLock eventLock;
  // Event state, under the event lock.
  uint32_t pendingEvents;
  uint32_t awaitedEvents;
  uint32_t capturedEvents;
  uint32_t waitMode;  // 1: nobody waits; otherwise the waiting read's mode
  uint32_t cpuStats[11];
  uint32_t restartMarker;
  uint32_t waitingCount;
  uint32_t deleteSafeCount;
  uint32_t reserved[3];
};

// Creation and life cycle.
VosResult VOS_TaskInit(uint32_t startMode);
VosResult TSK_TaskCreate(const char* name, VosTaskId* id, OsalTaskEntry entry, VosTaskBody body, uint32_t priority,
                         uint32_t stackSize, uint32_t mode, const uint32_t args[4]);
VosResult vosTaskDirectCreate(const char* name, VosTaskId* id, VosTaskBody body, uint32_t priority,
                              uint32_t stackSize, uint32_t mode, const uint32_t args[4]);
// The thread entry of every task; its argument is the task's control block.
uint32_t tskAllTaskEntry(void* controlBlock);
VosResult VOS_TaskDelete(VosTaskId id);
VosResult VOS_DeleteTask(VosTaskId id);
VosResult VOS_TaskExit(uint32_t unused = 0);
VosResult vosTaskRcbAppend(uint32_t addedBlocks);

// Hooks. The create and delete hook lists hold functions of one task ID.
using VosTaskHookFn = void (*)(uint32_t taskId);
VosResult VOS_TaskCreateHookReg(VosTaskHookFn hook);
VosResult VOS_TaskCreateHookUnreg(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookReg(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookUnreg(VosTaskHookFn hook);
// The task-hook setters: each records its hook in its slot of the hook table (74, 75) and
// moves it between the lists. VOS_TaskCreateHookSet answers the hook recorded before (null
// changes nothing and answers null); VOS_TaskDeleteHookSet answers 0, and with null only
// takes the recorded hook off its list.
VosTaskHookFn VOS_TaskCreateHookSet(VosTaskHookFn hook);
VosResult VOS_TaskDeleteHookSet(VosTaskHookFn hook);
// The start hook is called with the task's four arguments just before its body.
using VosTaskStartHook = void (*)(uint32_t arg1, uint32_t arg2, uint32_t arg3, uint32_t arg4);
VosResult VOS_TaskStartHookSet(VosTaskStartHook hook);
void tskCreateHooksRun(VosTaskId id);
void tskDeleteHooksRun(VosTaskId id);

// Identifying tasks.
VosTaskId VOS_TaskCurrentIdGet();
VosTaskId VOS_TaskCurrentIdGetEx();
VosTaskCb* TSK_TaskCbGet(VosTaskId id);
VosTaskCb* tskSelfCbGet();
uint32_t VOS_TaskIdValidate(VosTaskId id);
// The caller holds the task lock.
VosTaskId vosTaskNameMatch(const char* name);
using VosTaskIdVisitor = void (*)(VosTaskId id, void* argument);
void tskForEach(VosTaskIdVisitor visitor, void* argument);

// The "library started" word that tasks made through VOS_TaskCreate wait for. The
// library's start-up sets it once every module came up.
void vosStartedSet();
void vosStartedClear();
uint8_t vosStartedGet();

// The task lock, for the adapter package and the lookups that share it.
void vosTaskLock();
void vosTaskUnlock();

// Events.
VosResult VOS_EvRead(uint32_t mask, uint32_t* events, VosEventFlags flags, uint32_t milliseconds);
VosResult VOS_EvReadEx(uint32_t mask, uint32_t mode, uint32_t milliseconds, uint32_t* events);
VosResult VOS_EvWrite(VosTaskId id, uint32_t events);
VosResult VOS_EvWriteEx(VosTaskId id, uint32_t events);
VosResult tskEventReceive(VosTaskCb* cb, uint32_t mask, uint32_t mode, uint32_t milliseconds, uint32_t* events);
VosResult tskEventSend(VosTaskCb* cb, uint32_t events);
using VosEvReadHook = void (*)(uint32_t mask, uint32_t* events, VosEventFlags flags, uint32_t milliseconds,
                               VosResult result);
VosResult VOS_EvReadHookSet(VosEvReadHook hook);
VosResult VOS_EvReadHookGet(VosEvReadHook* hook);

// Lookups, attributes and control.
VosTaskId VOS_GetCurTaskId();
uint32_t VOS_CheckTaskId(VosTaskId id);
VosTaskId VOS_TaskIdGet(const char* name);
VosTaskId VOS_GetTaskIdByName(const char* name);
VosTaskId VOS_TaskIdGetByOsId(uintptr_t threadHandle);
VosTaskId VOS_TaskIdGetByThreadId(uint32_t threadId);
VosTaskId vosTaskIdByHandleGet(uintptr_t threadHandle);
VosResult VOS_TaskIdListGet(uint32_t* count, VosTaskId* ids);
// A snapshot of the control blocks; the caller releases it with VOS_Free.
VosTaskCb** vosTaskListGet(uint32_t* count);
using VosTaskCbVisitor = void (*)(VosTaskCb* cb, void* argument);
void TSK_TaskForEach(VosTaskCbVisitor visitor, void* argument);
uint32_t VOS_TaskNumGet();
const char* VOS_TaskNameGet(VosTaskId id);
const char* VOS_GetTaskName(VosTaskId id);
VosResult VOS_TaskNameSet(const char* name);
uintptr_t VOS_TaskOsalIdGet(VosTaskId id);
uintptr_t VOS_TaskSysIdGet(VosTaskId id);
uintptr_t VOS_GetSysTaskId(VosTaskId id);
uintptr_t VOS_TaskHandleGetByThreadId(uint32_t threadId);
VosResult VOS_TaskHandleListGet(uintptr_t* handles, uint32_t capacity);
uint32_t vosTaskOsalHandleGet(VosTaskId id);
uint32_t VOS_TaskUsrIdGet(VosTaskId id);
uint32_t VOS_TaskAttrGet(VosTaskId id);
uintptr_t VOS_TaskStatusGet(VosTaskId id);
VosResult VOS_TaskPrioSet(VosTaskId id, uint32_t priority, uint32_t* previous);
VosResult VOS_TaskSuspend(VosTaskId id);
VosResult VOS_TaskResume(VosTaskId id);
VosResult VOS_TaskRestart(VosTaskId id, const uint32_t* args);
VosResult VOS_TaskDelay(uint32_t milliseconds);
VosResult VOS_TaskJoin(VosTaskId id, uint32_t* value);
