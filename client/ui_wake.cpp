#include "ui_wake.h"

#include "ddm_log.h"
#include "ui_msg_head.h"
#include "ui_queue_task.h"
#include "vos_queue.h"

namespace {
constexpr uint32_t kWakeCode = 0;
}

unsigned Process_PostWakePacket(const char* queueName) {
  const VosQueueId queue = queueName != nullptr ? VOS_QueueIdGetByName(queueName) : VOS_QUEUE_NONE;
  if (queue == VOS_QUEUE_NONE) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN, "[Process post wake packet][no such queue]");
    return 1;
  }
  char head[UIMSG_HEAD_LEN];
  Support_FillPacketHead(head, MARK_RPC, MARK_UI, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, kWakeCode, UIMSG_HEAD_LEN);
  return Support_WriteQueue(queue, head, UIMSG_HEAD_LEN) == 0 ? 0 : 1;
}
