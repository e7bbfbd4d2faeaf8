// Internal to the plugin listener: the queues and the count its two files share.
#pragma once

#include <atomic>
#include <cstdint>

#include "vos_queue.h"

namespace uiplugin {
extern std::atomic<VosQueueId> g_sendQueue;   // "PLUS": packets for the send task
extern std::atomic<VosQueueId> g_eventQueue;  // "PLUF": events for the GUI
extern std::atomic<uint32_t> g_pluginConnections;
}  // namespace uiplugin
