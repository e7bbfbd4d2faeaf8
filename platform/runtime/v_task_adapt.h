// The first-generation records kept beside every task with an ID up to 100: the full name
// (the task table keeps only four characters of the names that come through
// VOS_TaskCreate), eight user registers and two parameter words. The records follow the
// task module through a create hook and a delete hook.
#pragma once

#include "vos_task.h"

constexpr uint32_t VOS_TASK_FULL_NAME_SIZE = 52;  // 51 characters and the terminator
constexpr uint32_t VOS_TASK_REG_COUNT = 8;
constexpr uint32_t VOS_TASK_ADAPT_PARAM1 = 75;
constexpr uint32_t VOS_TASK_ADAPT_PARAM2 = 5;

// 65 words. The words that nothing reads keep their places and initial values.
struct VosAdaptTask {
  VosTaskCb* controlBlock;  // null: no task
  char fullName[VOS_TASK_FULL_NAME_SIZE];
  uint32_t unreadA;     // 0xFFFFFFFF
  uint32_t unreadB;     // 0
  uint32_t unreadC;     // 0xFFFFFFFF
  uint32_t unreadD[2];  // 0
  uint32_t unreadE;     // 0
  uint32_t param1;
  uint32_t param2;
  uint32_t unreadF;  // 0
  uint32_t registers[VOS_TASK_REG_COUNT];
  uint32_t unreadG[2];   // 0
  uint32_t unreadH[30];  // 0xFFFFFFFF
  uint32_t unreadI[2];   // 0
};

// Start-up: registers the two hooks, allocates records 0 to 100 with their initial values
// and enters the tasks that already exist. 0, or 12 without memory (the hooks then do
// nothing). A second call changes nothing.
VosResult TSK_TaskInit();
// The create and delete hooks: the record takes or drops the task's control block. An ID
// above 100 is reported and changes nothing.
void TSK_TaskCreateHandle(VosTaskId id);
void TSK_TaskDeleteHandle(VosTaskId id);
// The record of a task (0: the calling task); null above 100 or when it holds no task.
// Records are never released; the caller holds the task lock while it reads or writes
// one.
VosAdaptTask* TSK_AdaptTaskGet(VosTaskId id);
// Writes the initial values into every record.
void vosTaskInfoTableInit();
// The number of records after the start-up (100); 0 before.
uint32_t VOS_GetMaxTaskNum();

// Stores a task's full name (51 characters at most; null gives ""), when it has a record.
void vosAdaptTaskFullNameSet(VosTaskId id, const char* fullName);

// User registers 0 to 7. 22 for a null out pointer, an index of 8 or more, or a task
// without a record.
VosResult VOS_TaskRegGet(VosTaskId id, uint32_t index, uint32_t* value);
VosResult VOS_TaskRegSet(VosTaskId id, uint32_t index, uint32_t value);
// The parameter words; 0xFFFFFFFF without a record.
uint32_t VOS_GetTaskAdaptParam1(VosTaskId id);
uint32_t VOS_GetTaskAdaptParam2(VosTaskId id);

// Makes a thread that is already running a task, without starting a thread: the control
// block gets state 0 and the OS thread ID as both thread ID and handle. 22 for a null
// name or body, a priority above 255 or a thread that is a task already; 12 without a
// control block.
VosResult vosTaskRegister(const char* tableName, VosTaskId* id, VosTaskBody body, uint32_t priority,
                          uint32_t stackSize, uint32_t mode, uint32_t osThreadId);
// The registration with a full name. The Win32 layer does not know the calling thread
// the way registration needs (OS_TaskSelfGet answers 0), so this answers 22 here.
VosResult VOS_TaskRegister(const char* tableName, const char* fullName, VosTaskId* id, VosTaskBody body,
                           uint32_t priority, uint32_t stackSize, uint32_t mode, uint32_t osThreadId);
