#include "ui_client_state.h"

namespace {
std::atomic<VosQueueId> g_sendQueue{0};
std::atomic<VosQueueId> g_fastQueue{0};
std::atomic<VosTaskId> g_receiveTask{0};
std::atomic<VosTaskId> g_sendTask{0};
std::atomic<uint32_t> g_exitFlag{0};
std::atomic<uint32_t> g_announcedPort{0};
}  // namespace

VosQueueId Support_SendQueueId() { return g_sendQueue.load(); }
VosQueueId Support_FastQueueId() { return g_fastQueue.load(); }
VosTaskId Support_ReceiveTaskId() { return g_receiveTask.load(); }
VosTaskId Support_SendTaskId() { return g_sendTask.load(); }
void Support_SendQueueIdSet(VosQueueId id) { g_sendQueue.store(id); }
void Support_FastQueueIdSet(VosQueueId id) { g_fastQueue.store(id); }
void Support_ReceiveTaskIdSet(VosTaskId id) { g_receiveTask.store(id); }
void Support_SendTaskIdSet(VosTaskId id) { g_sendTask.store(id); }

std::atomic<uint32_t>& Support_ExitFlag() { return g_exitFlag; }

uint32_t Support_AnnouncedPort() { return g_announcedPort.load(); }
void Support_AnnouncedPortSet(uint32_t port) { g_announcedPort.store(port); }
