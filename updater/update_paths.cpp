#include "update_paths.h"

#include <windows.h>
#include <shlobj.h>

#include "vos_host_path.h"

std::string Update_SysconfigPath() {
  char appData[MAX_PATH] = {0};
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK || appData[0] == '\0') {
    return std::string();
  }
  return vosHostPath((std::string(appData) + "\\Trelvio\\sysconfig.ini").c_str());
}

std::string Update_TempFolder() {
  char temp[MAX_PATH + 1] = {0};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length >= sizeof temp) return std::string();
  std::string folder = vosHostPath(temp);
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}
