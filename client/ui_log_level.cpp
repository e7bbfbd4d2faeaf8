#include "ui_log_level.h"

#include "ddm_log.h"
#include "ini_file.h"

uint32_t Support_ReadLogLevel(const char* path, uint32_t* level) {
  if (path == nullptr || level == nullptr) {
    DDM_LogWrite(DDM_MODULE_CPFM, DDM_LEVEL_ERROR, "[Input NULL Pointer][Line :%d]", 384);
    return 1;
  }
  Ini_Load(path);  // a missing file leaves the default
  *level = static_cast<uint32_t>(Ini_GetInt("GLOBAL", "ClientLogLevel", 1));
  Ini_Unload();
  return 0;
}
