// The words the service client's modules share, owned here so that no module reaches into
// another for them: what the start-up made, the exit flag and the port the control
// endpoint announced. Each has one writer (the start-up, the orderly exit, the handshake).
#pragma once

#include <atomic>
#include <cstdint>

#include "vos_queue.h"
#include "vos_task.h"

// What the start-up made; 0 until it made it.
VosQueueId Support_SendQueueId();
VosQueueId Support_FastQueueId();
VosTaskId Support_ReceiveTaskId();
VosTaskId Support_SendTaskId();
void Support_SendQueueIdSet(VosQueueId id);
void Support_FastQueueIdSet(VosQueueId id);
void Support_ReceiveTaskIdSet(VosTaskId id);
void Support_SendTaskIdSet(VosTaskId id);

// 1 from the orderly exit on: the links the client closes itself are no lost service. It
// is never cleared.
std::atomic<uint32_t>& Support_ExitFlag();

// The port the control endpoint announced (0: none yet).
uint32_t Support_AnnouncedPort();
void Support_AnnouncedPortSet(uint32_t port);
