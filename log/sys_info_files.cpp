#include "sys_info_files.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "ddm_log.h"
#include "sys_command.h"
#include "sys_proxy.h"
#include "vos_bounds.h"
#include "vos_file.h"
#include "vos_print.h"

const char* const SYS_INFO_OS_FILE = "operate_system_info.txt";
const char* const SYS_INFO_ROUTE_FILE = "route_info.txt";
const char* const SYS_INFO_INTERFACE_FILE = "netcard_info.txt";
const char* const SYS_INFO_PROXY_FILE = "proxy_info.txt";

namespace {

const char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kBrowserKey[] = "SOFTWARE\\Microsoft\\Internet Explorer";
const char kBrowserFailed[] = "get ie info failed \n\r";
const char kProductName[] = "Trelvio";
constexpr uint32_t kVersionTextMax = 1024;
constexpr uint32_t kBrowserTextMax = 257;
constexpr uint32_t kNetworkPathSize = 512;
constexpr uint32_t kSystemPathSize = 1024;
constexpr uint32_t kCopyBlock = 4096;

#define SYSINFO_ERROR(...) DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, __VA_ARGS__)

// A system program and its arguments.
struct Listing {
  const char* program;
  const char* const* args;
};

const char* const kRouteArgs[] = {"print", nullptr};
const char* const kInterfaceArgs[] = {"-all", nullptr};
const Listing kRouteListing = {"route", kRouteArgs};
const Listing kInterfaceListing = {"ipconfig", kInterfaceArgs};

uint32_t startListing(const Listing& listing, const char* path, SysCommandOutput output) {
  return SysCommand_StartToFile(listing.program, listing.args, path, output);
}

bool tooLong(const char* path) { return std::strlen(path) > SYS_INFO_PATH_MAX; }

// "<folder><separator><name>" into `path`; false when it does not fit.
bool joinPath(char* path, uint32_t size, const char* format, const char* folder, const char* name) {
  return VOS_snprintf_s(path, size, size - 1, format, folder, name) > 0;
}

// A registry text of at most `limit` bytes, terminated; false when it is missing or longer.
bool readText(HKEY key, const char* name, char* text, uint32_t limit) {
  DWORD type = 0;
  DWORD size = limit;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  text[size < limit ? size : limit] = '\0';
  return true;
}

bool writeText(FILE* file, const char* text) {
  return VOS_WriteFile(file, text, static_cast<uint32_t>(std::strlen(text))) == VOS_OK;
}

// Binary mode: the line ends are written as given, CR LF and no more.
FILE* openReplacing(const char* path) {
  FILE* file = nullptr;
  if (VOS_OpenFile(path, &file, "wb") != VOS_OK) return nullptr;
  return file;
}

uint32_t appendListing(const Listing& listing, const char* path, uint32_t keep, const char* failure) {
  if (path == nullptr || tooLong(path)) return 1;
  if (keep == 0 && Diag_CreateEmptyFile(path) != 0) return 1;
  if (startListing(listing, path, SYS_COMMAND_APPEND) != 0) {
    SYSINFO_ERROR("%s", failure);
    return 1;
  }
  return 0;
}

uint32_t replaceListing(const Listing& listing, const char* path, const char* lengthFailure, const char* failure) {
  if (path == nullptr) return 1;
  if (tooLong(path)) {
    SYSINFO_ERROR("%s", lengthFailure);
    return 1;
  }
  if (startListing(listing, path, SYS_COMMAND_REPLACE) != 0) {
    SYSINFO_ERROR("%s", failure);
    return 1;
  }
  return 0;
}

uint32_t writeOSInfo(const char* folder) {
  char path[kSystemPathSize];
  if (!joinPath(path, sizeof path, "%s/%s", folder, SYS_INFO_OS_FILE)) return 1;
  return Process_GetOSInfo(path);
}

}  // namespace

uint32_t Process_SetSystemInfo(const char* folder) {
  char canonical[MAX_PATH] = {0};
  if (folder == nullptr || tooLong(folder) || !PathCanonicalizeA(canonical, folder)) {
    SYSINFO_ERROR("[Set system info failed][reason:get valid file path error]");
    return 1;
  }
  // One program per file: the route and adapter files are filled once, by the network step.
  Diag_WriteNetworkInfo(canonical);
  writeOSInfo(canonical);
  return 0;
}

uint32_t Process_GetSystemInfo(const char* folder) {
  if (folder == nullptr) return 1;
  char path[kSystemPathSize];
  writeOSInfo(folder);
  if (joinPath(path, sizeof path, "%s/%s", folder, SYS_INFO_ROUTE_FILE)) Process_GetRouteList(path);
  if (joinPath(path, sizeof path, "%s/%s", folder, SYS_INFO_INTERFACE_FILE)) Process_GetInterfaceList(path);
  return 0;
}

uint32_t Process_GetOSInfo(const char* path) {
  char canonical[MAX_PATH] = {0};
  if (path == nullptr || !PathCanonicalizeA(canonical, path)) {
    SYSINFO_ERROR("[Get OS info failed][reason:get valid file path error]");
    return 1;
  }
  FILE* file = openReplacing(canonical);
  if (file == nullptr) {
    SYSINFO_ERROR("[Process get OS info][get os info failed][reason: file open failed]");
    return 1;
  }
  HKEY key = nullptr;
  uint32_t result = 1;
  char text[kVersionTextMax + 1];
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    key = nullptr;
    SYSINFO_ERROR("[Process get OS info][get os info failed][reason: regedit open failed]");
  } else if (!readText(key, "ProductName", text, kVersionTextMax)) {
    SYSINFO_ERROR("[Process get OS info][get os info failed][reason: productName read failed]");
  } else if (!writeText(file, text) || !writeText(file, "\r\n")) {
    SYSINFO_ERROR("[Process get OS info][get os info failed][reason: file open failed]");
  } else if (!readText(key, "BuildLabEx", text, kVersionTextMax)) {
    SYSINFO_ERROR("[Process get OS info][get os info, current build read failed]");
  } else if (writeText(file, text)) {
    result = 0;
  }
  if (key != nullptr) RegCloseKey(key);
  if (VOS_CloseFile(file) != VOS_OK) result = 1;
  return result;
}

uint32_t Process_GetRouteList(const char* path) {
  return replaceListing(kRouteListing, path, "[Get route list failed][reason:invalid file path length]",
                        "[Get route list failed][reason:command start failed]");
}

uint32_t Process_GetInterfaceList(const char* path) {
  return replaceListing(kInterfaceListing, path, "[Get interface list failed][reason:invalid file path length]",
                        "[Get interface list failed][reason:command start failed]");
}

uint32_t Diag_WriteNetworkInfo(const char* folder) {
  if (folder == nullptr) return 1;
  char path[kNetworkPathSize];
  if (joinPath(path, sizeof path, "%s\\%s", folder, SYS_INFO_ROUTE_FILE)) Diag_AppendRouteList(path, 0);
  if (joinPath(path, sizeof path, "%s\\%s", folder, SYS_INFO_INTERFACE_FILE)) Diag_AppendInterfaceList(path, 0);
  if (joinPath(path, sizeof path, "%s\\%s", folder, SYS_INFO_PROXY_FILE)) {
    Diag_WriteBrowserVersion(path);
    Proxy_WriteInfoFile(path);  // appended after the browser version, failed or not
  }
  return 0;
}

uint32_t Diag_AppendRouteList(const char* path, uint32_t keep) {
  return appendListing(kRouteListing, path, keep, "[Get route list failed][reason:command start failed]");
}

uint32_t Diag_AppendInterfaceList(const char* path, uint32_t keep) {
  return appendListing(kInterfaceListing, path, keep, "[Get interface list failed][reason:command start failed]");
}

uint32_t Diag_WriteBrowserVersion(const char* path) {
  if (path == nullptr || tooLong(path)) return 1;
  FILE* file = openReplacing(path);
  if (file == nullptr) return 1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    VOS_WriteFile(file, kBrowserFailed, sizeof kBrowserFailed - 1);
    VOS_CloseFile(file);
    return 1;
  }
  uint32_t result = 0;
  char version[kBrowserTextMax + 1];
  if (readText(key, "Version", version, kBrowserTextMax)) {
    // "9.11." is what Internet Explorer 11 leaves in "Version": no version worth reporting.
    if (std::strncmp(version, "9.11.", 5) != 0) writeText(file, version);
  } else if (readText(key, "svcVersion", version, kBrowserTextMax)) {
    writeText(file, version);
  } else {
    VOS_WriteFile(file, kBrowserFailed, sizeof kBrowserFailed - 1);
    result = 1;
  }
  RegCloseKey(key);
  VOS_CloseFile(file);
  return result;
}

uint32_t Diag_CreateEmptyFile(const char* path) {
  if (path == nullptr || tooLong(path)) return 1;
  FILE* file = openReplacing(path);
  if (file == nullptr) return 1;
  return VOS_CloseFile(file) == VOS_OK ? 0 : 1;
}

uint32_t Diag_GetUserLogDir(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 1;
  std::memset(buffer, 0, size);
  char user[DDM_NAME_MAX] = {0};
  DWORD userSize = sizeof user;
  if (!GetUserNameA(user, &userSize) || user[0] == '\0') return 1;
  if (VOS_snprintf_s(buffer, size, size - 1, "C:\\Users\\%s\\AppData\\Roaming\\%s\\log", user, kProductName) < 0) {
    std::memset(buffer, 0, size);
    return 1;
  }
  return 0;
}

uint32_t Process_RunCommand(const char* program, const char* const* args, uint32_t milliseconds) {
  return SysCommand_Run(program, args, milliseconds);
}

uint32_t Diag_AppendFile(const char* target, const char* source) {
  if (target == nullptr || source == nullptr) return 0;
  FILE* in = nullptr;
  FILE* out = nullptr;
  if (VOS_OpenFile(source, &in, "rb") != VOS_OK || in == nullptr) return 0;
  if (VOS_OpenFile(target, &out, "ab") != VOS_OK || out == nullptr) {
    VOS_CloseFile(in);
    return 0;
  }
  // Unbuffered: each block is one write at the file's end, so writers appending at the
  // same time interleave whole blocks only.
  std::setvbuf(out, nullptr, _IONBF, 0);
  char block[kCopyBlock];
  uint32_t result = 1;
  for (;;) {
    uint32_t got = 0;
    if (VOS_ReadFile(in, block, sizeof block, &got) != VOS_OK) result = 0;
    if (got == 0) break;
    if (VOS_WriteFile(out, block, got) != VOS_OK) {
      result = 0;
      break;
    }
  }
  VOS_CloseFile(in);
  if (VOS_CloseFile(out) != VOS_OK) result = 0;
  return result;
}

uint32_t Diag_WaitSystemInfo(uint32_t milliseconds) { return SysCommand_WaitAll(milliseconds); }
