#include "ui_startup.h"

#include <initializer_list>

#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_conn_table.h"
#include "ui_folders.h"
#include "ui_log_level.h"
#include "ui_queue_task.h"
#include "ui_receive_task.h"
#include "vos_print.h"
#include "vos_start.h"

namespace {

constexpr uint32_t kQueueLength = 4096;
constexpr uint32_t kQueueFlags = 10;
constexpr size_t kConfigPathMax = 258;

void taskEntryReceive(uint32_t, uint32_t, uint32_t, uint32_t) { Process_ReceiveThread(); }
void taskEntrySend(uint32_t, uint32_t, uint32_t, uint32_t) { Process_SendThread(); }

}  // namespace

uint32_t Process_StartUp(const char* moduleName) { return Process_StartUpInit(moduleName) != 0 ? 1 : 0; }

uint32_t Process_StartUpInit(const char* moduleName) {
  if (VOS_Start() != VOS_OK) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process start up init][vos start failed!]");
    return 1;
  }
  if (UI_InitializeLogfile(moduleName) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process star tup init][csdk logfile name failed!]");
    return 1;
  }
  Process_ClearConnectTable();
  Support_AnnouncedPortSet(0);  // a new start knows no port yet
  if (Process_QueueInit() != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process star tup init][ui queue init failed!]");
    return 1;
  }
  if (Process_ThreadInit() != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process star tup init][ui thread init failed!]");
    return 1;
  }
  return 0;
}

uint32_t UI_InitializeLogfile(const char* moduleName) {
  if (DDM_InitByName(moduleName) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[UI initialize logfile][CSDK logfile name failed!]");
    return 1;
  }
  char appData[UI_PATH_SIZE] = {0};
  if (Process_GetAppDataPath(appData) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[UI initialize logfile][Get appdata path failed!path is %s]",
                 appData);
    return 1;
  }
  char configPath[UI_PATH_SIZE] = {0};
  uint32_t level = 1;
  // A cut path would name another file: the level then stays as the log module set it.
  const bool formed = VOS_snprintf_s(configPath, sizeof configPath, kConfigPathMax, "%s\\%s\\%s", appData,
                                     "Trelvio", "sysconfig.ini") >= 0;
  if (formed) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[UI initialize logfile][Get sysconfig.ini path is %s]",
                 configPath);
  }
  if (formed && Support_ReadLogLevel(configPath, &level) == 0 && level <= DDM_LEVEL_ERROR) {
    DDM_SetLevel(static_cast<int32_t>(level));
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[UI initialize logfile][Set log level is %d]",
                 static_cast<int>(level));
  } else {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[UI initialize logfile][Set log level is 1]");
  }
  return 0;
}

uint32_t Process_QueueInit() {
  struct Made {
    const char* name;
    void (*record)(VosQueueId id);
  };
  for (const Made& queue : {Made{"SEND", &Support_SendQueueIdSet}, Made{"FAST", &Support_FastQueueIdSet}}) {
    VosQueueId made = 0;
    if (VOS_QueCreate(queue.name, kQueueLength, kQueueFlags, &made) != VOS_OK) {
      DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process queue init][fail to create message queue]");
      return 1;
    }
    queue.record(made);
  }
  return 0;
}

uint32_t Process_ThreadInit() {
  VosTaskId made = 0;
  if (Support_CreateThread("RECV", 0, taskEntryReceive, &made) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process thread init][create emergency process failed!]");
    return 1;
  }
  Support_ReceiveTaskIdSet(made);
  if (Support_CreateThread("SEND", 0, taskEntrySend, &made) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process thread init][pub thread create failed!]");
    return 1;
  }
  Support_SendTaskIdSet(made);
  return 0;
}
