// The shell's special folders of the stand-in: the per-user profile's AppData folders.
#include <cstring>
#include <string>

#include "shlobj.h"
#include "win32_profile.h"

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  const char* below = nullptr;
  // The create flag is masked off before the comparison, because the folders are created whether
  // or not the caller asks for it.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
      below = "/AppData/Roaming";
      break;
    case CSIDL_LOCAL_APPDATA:
      below = "/AppData/Local";
      break;
    default:
      return E_INVALIDARG;
  }
  if (path == nullptr) return E_INVALIDARG;
  const std::string host = Win32StandinProfileRoot() + below;
  // The length is tested first, so no folder is made for a path that, with its terminator, would
  // not fit MAX_PATH bytes.
  if (host.size() >= MAX_PATH || !win32_standin::makeFolders(host)) return E_FAIL;
  std::memcpy(path, host.c_str(), host.size() + 1);
  return S_OK;
}
