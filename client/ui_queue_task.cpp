#include "ui_queue_task.h"

#include <cstring>

#include "ddm_log.h"
#include "v_task.h"
#include "xkr_mem.h"

namespace {
constexpr VosMid kPacketMid = 0;
std::atomic<uint32_t> g_runningTasks{0};
std::atomic<uint32_t> g_stopFlag{0};
}  // namespace

uint32_t Support_WriteQueue(VosQueueId queue, const void* data, uint32_t length) {
  if (data == nullptr) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Input NULL pinter");
    return 1;
  }
  if (length == UINT32_MAX) return 1;  // the copy's zero byte would not fit the size word
  char* copy = static_cast<char*>(VOS_Malloc(kPacketMid, length + 1));
  if (copy == nullptr) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Fail to Malloc Memory");
    return 1;
  }
  std::memset(copy, 0, length + 1);
  std::memcpy(copy, data, length);
  const VosQueueMsg message{{reinterpret_cast<uintptr_t>(copy), length, 0, 0}};
  if (VOS_QueWrite(queue, &message, VOS_QUE_FLAG_WAIT, 0) != VOS_OK) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Fail to write msg queue");
    VOS_Free(copy);
    return 1;
  }
  return 0;
}

uint32_t Support_WriteQueueOwned(VosQueueId queue, char* packet, uint32_t length) {
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Input NULL pinter");
    return 1;
  }
  const VosQueueMsg message{{reinterpret_cast<uintptr_t>(packet), length, 0, 0}};
  if (VOS_QueWrite(queue, &message, VOS_QUE_FLAG_WAIT, 0) != VOS_OK) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "Fail to write msg queue");
    VOS_Free(packet);
    return 1;
  }
  return 0;
}

uint32_t Support_ReadQueue(VosQueueId queue, char** data) {
  if (data == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Input NULL Pointer");
    return 1;
  }
  VosQueueMsg message{};
  const VosResult result = VOS_QueRead(queue, &message, VOS_QUE_FLAG_WAIT, 0);
  if (result != VOS_OK) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "fail to Read msg from queue, errorcode = [%d]",
                 static_cast<int>(result));
    return 1;
  }
  *data = reinterpret_cast<char*>(message.words[0]);
  return 0;
}

uint32_t Support_CreateThread(const char* name, uint32_t argument, VosTaskBody entry, VosTaskId* id) {
  if (name == nullptr || entry == nullptr || id == nullptr) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Input NULL pinter");
    return 1;
  }
  const uint32_t args[4] = {argument, 0, 0, 0};
  // Counted before the task can run, so it can never be seen ended before it began.
  g_runningTasks.fetch_add(1);
  if (VOS_TaskCreate(name, 0, 0, 0, args, entry, id) != VOS_OK) {
    g_runningTasks.fetch_sub(1);
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Fail to create thread");
    return 1;
  }
  return 0;
}

UiTaskRunning::~UiTaskRunning() { g_runningTasks.fetch_sub(1); }

uint32_t Support_RunningTaskCount() { return g_runningTasks.load(); }

std::atomic<uint32_t>& Support_StopFlag() { return g_stopFlag; }
