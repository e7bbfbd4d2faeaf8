// Heap copies of packets through platform queues, and the tasks of the service client.
#pragma once

#include <atomic>
#include <cstdint>

#include "vos_queue.h"
#include "vos_task.h"

// Writes a copy of `data` (plus one zero byte) to the queue, waiting while it is full. The copy
// belongs to the queue once written; the reader frees it.
uint32_t Support_WriteQueue(VosQueueId queue, const void* data, uint32_t length);
// Writes a packet the caller received into its own heap buffer (length bytes and one zero
// byte after them, as Support_WriteQueue's copies are) without copying it again, waiting
// while the queue is full. The buffer belongs to the queue from the call on: when the write
// fails it is freed.
uint32_t Support_WriteQueueOwned(VosQueueId queue, char* packet, uint32_t length);
// Waits for the next message and hands out its copy (the caller frees it with VOS_Free).
uint32_t Support_ReadQueue(VosQueueId queue, char** data);
// Creates and starts a platform task running `entry` with (argument, 0, 0, 0). The task counts
// as running from here until its body's UiTaskRunning goes: every body started this way holds
// one for its whole run.
uint32_t Support_CreateThread(const char* name, uint32_t argument, VosTaskBody entry, VosTaskId* id);

// Held by a task body for its whole run; its end counts the task out.
class UiTaskRunning {
 public:
  UiTaskRunning() = default;
  ~UiTaskRunning();
  UiTaskRunning(const UiTaskRunning&) = delete;
  UiTaskRunning& operator=(const UiTaskRunning&) = delete;
};

// The tasks Support_CreateThread started whose bodies have not ended yet.
uint32_t Support_RunningTaskCount();
// 1 once the layer is being stopped (only the stop of ui_client_testing.h sets it): a task
// that wakes ends instead of waiting again.
std::atomic<uint32_t>& Support_StopFlag();
