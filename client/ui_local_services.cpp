#include "ui_local_services.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "ddm_log.h"
#include "sys_proxy.h"
#include "ui_local_services_testing.h"

namespace {

constexpr int32_t kEnglishUnitedStates = 1033;
constexpr int32_t kChineseTaiwan = 1028;
constexpr int32_t kChineseHongKong = 3076;

// Languages the client has texts for, passed through as they are.
const int32_t kOfferedLanguages[] = {1031, 1034, 1036, 1040, 1041, 1042, 1049, 2052, 2070, 14337};

std::atomic<uint32_t> g_platformAnswer{0};

// The text GetDiskFreeSpaceA is given for a folder: its drive root (such as C:\) on Windows, the
// folder itself on the host, whose stand-in maps it.
std::string diskRootOf(const char* folder) {
#ifdef _WIN32
  const std::string path(folder);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
  return path;
#else
  return std::string(folder);
#endif
}

}  // namespace

void uiLocalServicesTestingSetPlatform(uint32_t answer) { g_platformAnswer.store(answer); }

uint32_t Process_EnoughDisk(const char* folder) {
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  const std::string root = folder == nullptr ? std::string() : diskRootOf(folder);
  if (!GetDiskFreeSpaceA(folder == nullptr ? nullptr : root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
  const uint64_t freeBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
  if (freeBytes < UI_UPDATE_DISK_NEED) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process enough disk][disk not enough]");
    return 0;
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process enough disk][disk enough]");
  return 1;
}

uint32_t Process_LogPlatform() {
  const uint32_t answer = g_platformAnswer.load();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, answer == 1 ? "[WIN][ 64bit ]" : "[WIN][ 32bit ]");
  return answer;
}

uint32_t Process_SetAutoStart(uint32_t /*enable*/) { return 0; }

uint32_t Process_GetProxyServerInfo(char* text, uint32_t size, uint16_t* port, char* keyBuffer, uint32_t* found) {
  if (text == nullptr || port == nullptr || keyBuffer == nullptr || found == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get proxy server info][invalid parameter!]");
    return 1;
  }
  if (Proxy_GetProxyServer(text, size, port) != 0) {
    *found = 0;
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get proxy server info][get SystemProxy info error !]");
    return 1;
  }
  *found = 1;
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process get proxy server info][get SystemProxy info success !]");
  return 0;
}

int32_t Process_GetUILanguageId() {
  const int32_t language = GetUserDefaultUILanguage();
  for (int32_t offered : kOfferedLanguages) {
    if (language == offered) return language;
  }
  // Traditional Chinese of Hong Kong reads the Taiwan texts; Taiwan itself has none of its own.
  return language == kChineseHongKong ? kChineseTaiwan : kEnglishUnitedStates;
}
