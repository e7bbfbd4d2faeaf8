// Wakes a GUI thread blocked in its read of "FAST" or "PLUF", so that it can see its stop
// request: one head-only packet whose code maps to no event the thread acts on.
#pragma once

// 0 when the packet was queued; 1 for an unknown queue name or a failed write.
unsigned Process_PostWakePacket(const char* queueName);
