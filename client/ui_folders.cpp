#include "ui_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "ddm_log.h"
#include "vos_bounds.h"
#include "vos_print.h"

namespace {
char g_profilePath[UI_PATH_SIZE];
}

uint32_t Process_GetAppDataPath(char* buffer) {
  if (buffer == nullptr) return 1;
  // The folder's default location, not where the user may have moved it: the service
  // forms the same path.
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, buffer))) return 1;
  return 0;
}

const char* Process_GetProfilePath() {
  VOS_memset_s(g_profilePath, sizeof g_profilePath, 0, sizeof g_profilePath);
  char appData[UI_PATH_SIZE] = {0};
  if (Process_GetAppDataPath(appData) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get profile path][ui get appdata path failed]");
    return nullptr;
  }
  if (VOS_snprintf_s(g_profilePath, sizeof g_profilePath, sizeof g_profilePath - 1, "%s\\%s\\config", appData,
                     "Trelvio") < 0) {
    // A cut path would name another folder.
    VOS_memset_s(g_profilePath, sizeof g_profilePath, 0, sizeof g_profilePath);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get profile path][profile path too long]");
    return nullptr;
  }
  DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[Process get profile path][succeed][profile path is %s]",
               g_profilePath);
  return g_profilePath;
}
