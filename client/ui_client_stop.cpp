// The stop of ui_client_testing.h: each task is woken where it waits, sees the stop flag and
// ends.
#include <winsock2.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "ui_client_testing.h"
#include "ui_conn_table.h"
#include "ui_handshake.h"
#include "ui_queue_task.h"
#include "ui_transport.h"
#include "vos_queue.h"
#include "vos_task.h"

namespace {

constexpr uint32_t kWakeEvent = 1;  // the event "RECV" and "PLUR" wait for before their first wait

void wakeTasks() {
  for (const char* name : {"RECV", "PLUR"}) {
    const VosTaskId id = VOS_TaskIdGet(name);
    if (id != VOS_TASK_NONE) VOS_EvWrite(id, kWakeEvent);
  }
  // The send tasks wait on their queues: an empty message wakes them.
  const VosQueueMsg empty{};
  for (const char* name : {"SEND", "PLUS"}) {
    VosQueueId queue = VOS_QUEUE_NONE;
    if (VOS_QueIdGet(name, &queue) == VOS_OK) VOS_QueWrite(queue, &empty, 0, 0);
  }
  // "PLUR" waits up to a minute on its listener: a connection wakes it before it accepts.
  const uint32_t port = Support_PluginTable().listenPort.load();
  VosSocket knock = 0;
  if (port != 0 && Support_ConnectLocal(static_cast<uint16_t>(port), &knock) == 0) VOS_CloseSocket(knock);
}

}  // namespace

bool uiClientTestingStop(uint32_t waitMs) {
  Support_StopFlag().store(1);
  // Shuts every link down, which ends the receive tasks' waits and reads.
  Process_CloseAllSockets();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (Support_RunningTaskCount() != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wakeTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
