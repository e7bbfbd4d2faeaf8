// Internal to the task module's files: the task table and the task lock.
#pragma once

#include <atomic>

#include "vos_task.h"

namespace vos_task_internal {

// The table of control-block pointers, indexed by ID (entry 0 unused). A growth installs
// a larger copy and keeps the old one for good, so a reader that fetched a table without
// the lock never reads released memory.
struct TaskTable {
  uint32_t size;  // entries, entry 0 included
  std::atomic<VosTaskCb*>* entries;
};

// Null before VOS_TaskInit: every operation then answers its failure.
TaskTable* table();
bool initialised();

// RAII hold of the task lock.
class TaskLock {
 public:
  TaskLock() { vosTaskLock(); }
  ~TaskLock() { vosTaskUnlock(); }
  TaskLock(const TaskLock&) = delete;
  TaskLock& operator=(const TaskLock&) = delete;
};

// The control block of an ID, 0 naming the caller; null for none. Caller holds the lock.
VosTaskCb* cbGetLocked(VosTaskId id);
// The caller's own ID: the thread's cached ID, else a search. Lock not needed.
VosTaskId selfId();
// The task resource table's ID.
uint32_t rescbTableId();

// The steps every new control block goes through, each under the task lock. Fill: the
// block numbered `id` takes its ID, body, mode, name, arguments, event semaphore and a new
// event lock, and enters the table (the event lock's failure is returned, nothing entered).
VosResult cbFillLocked(VosTaskCb* cb, VosTaskId id, const char* name, VosTaskBody body, uint32_t mode,
                       const uint32_t args[4], VosSema eventSema);
// Complete: the OS layer is told, the task counted and the create hooks run.
VosResult cbCompleteLocked(VosTaskCb* cb);
// Undo: event lock and event state go, the table entry is emptied, the block returned.
void cbUndoLocked(VosTaskCb* cb);

}  // namespace vos_task_internal

#define TASK_REPORT(result, format, ...) \
  VOS_REPORT_RECORD(VOS_SRC_VOS_TASK, VOS_REPORT_ERROR, result, format, ##__VA_ARGS__)
