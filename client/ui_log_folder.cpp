#include "ui_log_folder.h"

#include "ddm_log.h"
#include "ui_folders.h"
#include "vos_bounds.h"
#include "vos_print.h"

uint32_t Process_GetLogDir(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 1;
  VOS_memset_s(buffer, size, 0, size);
  char appData[UI_PATH_SIZE] = {0};
  if (Process_GetAppDataPath(appData) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get log dir][ui get appdata path][failed]");
    return 1;
  }
  if (VOS_snprintf_s(buffer, size, size - 1, "%s\\%s\\log", appData, "Trelvio") < 0) {
    // A cut path would name another folder.
    VOS_memset_s(buffer, size, 0, size);
    return 1;
  }
  return 0;
}
