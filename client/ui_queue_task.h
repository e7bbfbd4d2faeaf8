// Heap copies of packets through platform queues, and the tasks of the service client.
#pragma once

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
// Creates and starts a platform task running `entry` with (argument, 0, 0, 0).
uint32_t Support_CreateThread(const char* name, uint32_t argument, VosTaskBody entry, VosTaskId* id);
