// What the adaptation layer asks of the task module, which sits above it: the task table's
// search by OS thread ID and the release of the calling task's own control block. The task
// module fills both words when it starts; until then no thread is a task.
#pragma once

#include "vos_types.h"

using VosTaskThreadHandleFindFn = bool (*)(uint32_t threadId, uintptr_t* threadHandle);
using VosTaskSelfReleaseFn = void (*)();
void vosTaskLinkSet(VosTaskThreadHandleFindFn threadHandleFind, VosTaskSelfReleaseFn selfRelease);

// Under the task-table lock, searches the table from slot 1 upward for the control block
// whose OS thread ID is `threadId`; true with its OS thread handle when found.
bool vosTaskThreadHandleFind(uint32_t threadId, uintptr_t* threadHandle);
// Releases the calling task's control block (delete hooks, event semaphore, table slot),
// as a task that ends itself does. Nothing happens when the caller is no task.
void vosTaskSelfRelease();
