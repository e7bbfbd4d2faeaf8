#include "sys_proxy.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "ddm_log.h"
#include "vos_errno.h"
#include "vos_file.h"
#include "vos_print.h"
#include "vos_string.h"
#include "xkr_mem.h"

namespace {

const char kProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char kConnectionsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const char kSettingsValue[] = "DefaultConnectionSettings";
const char kProfilePathValue[] = "ProfileImagePath";

constexpr uint32_t kFlagsOffset = 8;
constexpr uint32_t kServerLengthOffset = 12;
constexpr uint8_t kFlagDirect = 1;
constexpr uint8_t kFlagManualProxy = 2;
constexpr uint8_t kFlagPacScript = 4;
constexpr uint8_t kFlagAutoDiscovery = 8;
constexpr uint32_t kPacAddressMax = 254;
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;
constexpr uint16_t kDefaultFtpPort = 21;
constexpr uint16_t kDefaultSocksPort = 1080;
constexpr uint32_t kInfoLineSize = 2048;
constexpr uint32_t kInfoPathMax = 260;

// Detection runs on the GUI thread only.
char g_profileKeyName[256];

#define PROXY_LOG(level, ...) DDM_LogWrite(DDM_MODULE_PROXY, (level), __VA_ARGS__)

// The decimal port after the colon. Values that are no TCP port (0, negative, above
// 65535, no number) answer 0, so the caller takes the default rather than a wrapped port.
uint16_t readPort(const char* text) {
  int32_t value = 0;
  VOS_StrToInt(text, &value);
  return value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The bytes of a length-prefixed text, or false when the length field or the text would
// reach past the end of the value.
bool readLengthField(const uint8_t* value, uint32_t size, uint64_t offset, uint32_t& length) {
  if (offset + 4 > size) return false;
  length = Proxy_ReadDword(value + offset);
  return offset + 4 + length <= size;
}

char* copyText(const uint8_t* bytes, uint32_t length) {
  char* text = static_cast<char*>(VOS_Malloc(0, length + 1));
  if (text == nullptr) return nullptr;
  std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

void failDetection(SystemProxyInfo* info) {
  info->kind = SYSTEM_PROXY_NONE;
  info->bypass = nullptr;
}

const char* finalText(uint32_t kind) {
  switch (kind) {
    case SYSTEM_PROXY_AUTO_DISCOVERY: return "[Get proxy][final ::aotodiscovery pac]";
    case SYSTEM_PROXY_SAME: return "[Get proxy][final ::same proxy]";
    case SYSTEM_PROXY_PER_PROTOCOL: return "[Get proxy][final ::diff proxy]";
    case SYSTEM_PROXY_PAC_LOCAL: return "[Get proxy][final ::LOCAL pac]";
    case SYSTEM_PROXY_PAC_REMOTE: return "[Get proxy][final ::remote pac]";
    default: return "[Get proxy][final ::no proxy]";
  }
}

// Reads a value of an open key into a zero-filled heap block with `extra` spare zero
// bytes; size failures fall back to 4 bytes, as the value's own read then decides.
uint8_t* readValue(HKEY key, const char* name, uint32_t extra, uint32_t& size) {
  DWORD length = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &length);
  if (status != ERROR_SUCCESS) {
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][get proxy regedit length %d]", static_cast<int>(length));
    length = 4;
  }
  uint8_t* data = static_cast<uint8_t*>(VOS_Malloc(0, length + extra));
  if (data == nullptr) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:out of memory]");
    return nullptr;
  }
  std::memset(data, 0, length + extra);
  DWORD read = length;
  status = RegQueryValueExA(key, name, nullptr, nullptr, data, &read);
  if (status != ERROR_SUCCESS) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:get proxy regedit info failed][code:%d]",
              static_cast<int>(status));
    VOS_Free(data);
    return nullptr;
  }
  size = read;
  return data;
}

// Finds the ProfileList subkey whose profile folder is the current one.
bool findProfileKey(const char* folder) {
  HKEY list = nullptr;
  LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProfileListKey, 0, KEY_READ, &list);
  if (status != ERROR_SUCCESS) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:open profilelist regedit failed][code:%d]",
              static_cast<int>(status));
    return false;
  }
  DWORD count = 0;
  status = RegQueryInfoKeyA(list, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  if (status != ERROR_SUCCESS || count == 0) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:query profilelist regedit failed][code:%d]",
              static_cast<int>(status));
    RegCloseKey(list);
    return false;
  }
  bool found = false;
  for (DWORD index = 0; index < count && !found; ++index) {
    DWORD chars = sizeof g_profileKeyName;
    if (RegEnumKeyExA(list, index, g_profileKeyName, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][%d : %s]", static_cast<int>(index + 1), g_profileKeyName);
    found = Proxy_IsUserProfileKey(g_profileKeyName, folder) == 1;
  }
  RegCloseKey(list);
  if (!found) {
    // Another user's settings are never a stand-in for the current user's.
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:no profile matches %s]", folder);
  }
  return found;
}

bool splitInto(char* host, uint16_t* port, const char* text, uint16_t defaultPort, const char* name) {
  if (Proxy_SplitHostPort(host, SYSTEM_PROXY_HOST_SIZE, port, text, defaultPort) != 0) {
    PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy failed][%s proxy server extract fail]", name);
    return false;
  }
  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][%s proxy server host is %s ,port is %d]", name, host, *port);
  return true;
}

}  // namespace

uint32_t Proxy_ReadDword(const uint8_t* bytes) {
  if (bytes == nullptr) return 0;
  uint32_t value = 0;
  for (int step = 0; step < 4; ++step) {
    value = value << 8 | bytes[3 - step];
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][pucBuf is %02x , value is %02x]", bytes[step], value);
  }
  return value;
}

uint32_t Proxy_SplitHostPort(char* host, uint32_t size, uint16_t* port, const char* text, uint16_t defaultPort) {
  if (host == nullptr || port == nullptr || text == nullptr || size == 0) return 1;
  const char* colon = std::strchr(text, ':');
  const size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (hostLength + 1 > size) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:buf is too small]");
    return 1;
  }
  std::memcpy(host, text, hostLength);
  host[hostLength] = '\0';
  *port = defaultPort;
  if (colon != nullptr) {
    const uint16_t value = readPort(colon + 1);
    if (value == 0) {
      PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy][proxy port is illegal]");
    } else {
      *port = value;
    }
  }
  return 0;
}

uint32_t Proxy_ParseProtocol(uint32_t* protocol, const char** value, const char* item) {
  if (protocol == nullptr || value == nullptr || item == nullptr) return 1;
  const char* equals = std::strchr(item, '=');
  if (equals == nullptr) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:proxy server use same proxy]");
    *protocol = PROXY_PROTOCOL_ALL;
    return 0;
  }
  static const struct {
    const char* prefix;
    ProxyProtocol protocol;
  } kPrefixes[] = {
      {"http=", PROXY_PROTOCOL_HTTP},   {"https=", PROXY_PROTOCOL_HTTPS}, {"ftp=", PROXY_PROTOCOL_FTP},
      {"gopher=", PROXY_PROTOCOL_GOPHER}, {"socks=", PROXY_PROTOCOL_SOCKS},
  };
  for (const auto& entry : kPrefixes) {
    if (VOS_StrNiCmp(item, entry.prefix, std::strlen(entry.prefix)) == 0) {
      *protocol = entry.protocol;
      *value = item + std::strlen(entry.prefix);
      return 0;
    }
  }
  PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:proxy server not support]");
  *protocol = PROXY_PROTOCOL_NONE;
  return 1;
}

uint32_t Proxy_ParseServerList(SystemProxyInfo* info, const char* text) {
  if (info == nullptr || text == nullptr) return 1;
  if (std::strchr(text, '=') == nullptr) {
    PROXY_LOG(DDM_LEVEL_INFO, "[Get proxy][proxy server use same proxy]");
    info->sameProxy = 1;
    info->kind = SYSTEM_PROXY_SAME;
    if (Proxy_SplitHostPort(info->httpsHost, SYSTEM_PROXY_HOST_SIZE, &info->httpsPort, text, kDefaultHttpsPort) != 0) {
      PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy failed][proxy server extract fail]");
      return 1;
    }
    std::memcpy(info->httpHost, info->httpsHost, SYSTEM_PROXY_HOST_SIZE);
    std::memcpy(info->ftpHost, info->httpsHost, SYSTEM_PROXY_HOST_SIZE);
    info->httpPort = info->httpsPort;
    info->ftpPort = info->httpsPort;
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][proxy server host is %s ,port is %d]", info->httpsHost, info->httpsPort);
    return 0;
  }

  bool failed = false;
  const char* itemStart = text;
  for (;;) {
    const char* separator = std::strchr(itemStart, ';');
    const size_t length = separator != nullptr ? static_cast<size_t>(separator - itemStart) : std::strlen(itemStart);
    char item[1024];
    if (length >= sizeof item) {
      failed = true;
    } else {
      std::memcpy(item, itemStart, length);
      item[length] = '\0';
      uint32_t protocol = PROXY_PROTOCOL_NONE;
      const char* value = item;
      if (Proxy_ParseProtocol(&protocol, &value, item) != 0) {
        PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:get proxy server protocol fail]");
        return 1;
      }
      switch (protocol) {
        case PROXY_PROTOCOL_HTTP:
          failed |= !splitInto(info->httpHost, &info->httpPort, value, kDefaultHttpPort, "HTTP");
          break;
        case PROXY_PROTOCOL_HTTPS:
          failed |= !splitInto(info->httpsHost, &info->httpsPort, value, kDefaultHttpsPort, "HTTPS");
          break;
        case PROXY_PROTOCOL_FTP:
          failed |= !splitInto(info->ftpHost, &info->ftpPort, value, kDefaultFtpPort, "FTP");
          break;
        case PROXY_PROTOCOL_SOCKS:
          failed |= !splitInto(info->socksHost, &info->socksPort, value, kDefaultSocksPort, "SOCKS");
          break;
        default:  // gopher, or an item without "="
          failed = true;
          break;
      }
    }
    if (separator == nullptr) break;
    itemStart = separator + 1;
  }
  info->kind = SYSTEM_PROXY_PER_PROTOCOL;
  return failed ? 1 : 0;
}

uint32_t Proxy_DecodeSettings(SystemProxyInfo* info, const uint8_t* value, uint32_t size) {
  if (info == nullptr || value == nullptr) return 1;
  if (size < kFlagsOffset + 4) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:proxy regedit info is too short][size:%u]", size);
    failDetection(info);
    return 1;
  }
  const uint8_t flags = value[kFlagsOffset];
  info->connectionFlags = flags;
  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][current proxy flags is %08x]", static_cast<unsigned>(flags));
  if (flags == kFlagDirect) {
    PROXY_LOG(DDM_LEVEL_INFO, "[Get proxy][current SYSTEM have no proxy]");
    info->kind = SYSTEM_PROXY_NONE;
    return 0;
  }
  if (flags & kFlagAutoDiscovery) info->kind = SYSTEM_PROXY_AUTO_DISCOVERY;

  char* server = nullptr;
  char* bypass = nullptr;
  auto fail = [&](const char* reason) {
    if (reason != nullptr) PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:%s]", reason);
    VOS_Free(server);
    VOS_Free(bypass);
    failDetection(info);
    return 1u;
  };
  // Every length field is checked against the value: a field past its end is damage.
  const char* const kDamaged = "proxy regedit info is damaged";

  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][proxy server begins at %08x]", kServerLengthOffset);
  uint32_t serverLength = 0;
  if (!readLengthField(value, size, kServerLengthOffset, serverLength)) return fail(kDamaged);
  const uint64_t bypassOffset = uint64_t{kServerLengthOffset} + 4 + serverLength;
  if ((flags & kFlagManualProxy) && serverLength > 0) {
    server = copyText(value + kServerLengthOffset + 4, serverLength);
    if (server == nullptr) return fail("out of memory");
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][proxy server info is %s]", server);
  }
  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][bypass begins at %08x]", static_cast<unsigned>(bypassOffset));
  uint32_t bypassLength = 0;
  if (!readLengthField(value, size, bypassOffset, bypassLength)) return fail(kDamaged);
  if ((flags & kFlagManualProxy) && bypassLength > 0) {
    bypass = copyText(value + bypassOffset + 4, bypassLength);
    if (bypass == nullptr) return fail("out of memory");
    PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][proxy server info is %s]", bypass);
  }
  if ((flags & kFlagManualProxy) && server != nullptr && Proxy_ParseServerList(info, server) != 0) {
    return fail(nullptr);
  }

  const uint64_t pacOffset = bypassOffset + 4 + bypassLength;
  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][pac begins at %08x]", static_cast<unsigned>(pacOffset));
  uint32_t pacLength = 0;
  if (!readLengthField(value, size, pacOffset, pacLength)) return fail(kDamaged);
  std::memset(info->pacAddress, 0, sizeof info->pacAddress);
  if (pacLength > kPacAddressMax) {
    PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy error][pac path is too long]");
  } else if (pacLength > 0) {
    std::memcpy(info->pacAddress, value + pacOffset + 4, pacLength);
    info->pacAddress[pacLength] = '\0';
    if (!(flags & kFlagPacScript)) {
      PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy error][not set pac]");
    } else if (std::strstr(info->pacAddress, "file://") != nullptr) {
      info->kind = SYSTEM_PROXY_PAC_LOCAL;
      PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][local pac]");
    } else {
      info->kind = SYSTEM_PROXY_PAC_REMOTE;
      PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][remote pac]");
    }
  }
  PROXY_LOG(DDM_LEVEL_INFO, "%s", finalText(info->kind));
  VOS_Free(server);
  VOS_Free(bypass);
  return 0;
}

uint32_t Proxy_IsUserProfileKey(const char* keyName, const char* folder) {
  if (keyName == nullptr || folder == nullptr) return 0;
  char path[sizeof kProfileListKey + 256];
  if (VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%s\\%s", kProfileListKey, keyName) < 0) return 0;
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:open Connections regedit failed][code:%d]",
              static_cast<int>(status));
    return 0;
  }
  uint32_t size = 0;
  // One spare zero byte ends a value stored without its terminator.
  uint8_t* profilePath = readValue(key, kProfilePathValue, 1, size);
  RegCloseKey(key);
  if (profilePath == nullptr) return 0;
  // Windows paths compare without regard to letter case; the whole folder must match.
  const uint32_t answer = VOS_StrICmp(reinterpret_cast<const char*>(profilePath), folder) == 0 ? 1 : 0;
  VOS_Free(profilePath);
  return answer;
}

uint32_t Proxy_GetSystemProxy(SystemProxyInfo* info) {
  if (info == nullptr) return 1;
  const char* profile = std::getenv("USERPROFILE");
  if (profile == nullptr) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:get usernameprofile failed][code:%d]",
              static_cast<int>(VOS_ErrorNoGet()));
    failDetection(info);
    return 1;
  }
  PROXY_LOG(DDM_LEVEL_DEBUG, "[Get proxy][current user is %s]", profile);
  if (!findProfileKey(profile)) {
    failDetection(info);
    return 1;
  }
  char path[256 + sizeof kConnectionsKey + 1];
  if (VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%s\\%s", g_profileKeyName, kConnectionsKey) < 0) {
    failDetection(info);
    return 1;
  }
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_USERS, path, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    PROXY_LOG(DDM_LEVEL_ERROR, "[Get proxy failed][reason:open Connections regedit failed][code:%d]",
              static_cast<int>(status));
    failDetection(info);
    return 1;
  }
  uint32_t size = 0;
  uint8_t* value = readValue(key, kSettingsValue, 4, size);
  RegCloseKey(key);
  if (value == nullptr) {
    failDetection(info);
    return 1;
  }
  const uint32_t result = Proxy_DecodeSettings(info, value, size);
  VOS_Free(value);
  return result;
}

uint32_t Proxy_GetProxyServer(char* text, uint32_t size, uint16_t* port) {
  if (text == nullptr || port == nullptr || size == 0) return 1;
  std::memset(text, 0, size);
  *port = 0;
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  if (Proxy_GetSystemProxy(&info) != 0) return 1;
  if (info.kind == SYSTEM_PROXY_AUTO_DISCOVERY) PROXY_LOG(DDM_LEVEL_WARN, "[Get proxy][Auto discovery proxy]");
  if (info.socksHost[0] != '\0' && std::strlen(info.socksHost) < size) {
    VOS_snprintf_s(text, size, size - 1, "Socks5:%s", info.socksHost);
    *port = info.socksPort;
  } else if (info.httpsHost[0] != '\0' && std::strlen(info.httpsHost) < size) {
    VOS_snprintf_s(text, size, size - 1, "Https:%s", info.httpsHost);
    *port = info.httpsPort;
  } else if (info.httpHost[0] != '\0' && std::strlen(info.httpHost) < size) {
    // The proxy dialog treats an HTTP proxy as its HTTPS proxy type.
    VOS_snprintf_s(text, size, size - 1, "Https:%s", info.httpHost);
    *port = info.httpPort;
  }
  return 0;
}

uint32_t Proxy_WriteInfoFile(const char* path) {
  if (path == nullptr || std::strlen(path) >= kInfoPathMax + 1) return 1;
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  if (Proxy_GetSystemProxy(&info) != 0) return 1;
  // Text mode, appended: what the caller wrote into the file before stays in front.
  FILE* file = nullptr;
  if (VOS_OpenFile(path, &file, "a") != VOS_OK || file == nullptr) return 1;
  char line[kInfoLineSize];
  auto put = [&](const char* format, auto... args) {
    const int length = VOS_snprintf_s(line, sizeof line, sizeof line - 1, format, args...);
    if (length > 0) VOS_WriteFile(file, line, static_cast<uint32_t>(length));
  };
  put("%s", "proxy type is :");
  switch (info.kind) {
    case SYSTEM_PROXY_NONE: put("%s", "none\n"); break;
    case SYSTEM_PROXY_AUTO_DISCOVERY: put("%s", "auto discovery proxy\n"); break;
    default: {
      const bool pac = info.kind == SYSTEM_PROXY_PAC_LOCAL || info.kind == SYSTEM_PROXY_PAC_REMOTE;
      put("%s", pac ? "pac\n" : "manual\n");
      if (info.pacAddress[0] != '\0') put("pac path is :%s\n", info.pacAddress);
      if (info.httpHost[0] != '\0') put("HttpProxy %s:%d\n", info.httpHost, info.httpPort);
      if (info.httpsHost[0] != '\0') put("HttpsProxy %s:%d\n", info.httpsHost, info.httpsPort);
      if (info.ftpHost[0] != '\0') put("FtpProxy %s:%d\n", info.ftpHost, info.ftpPort);
      if (info.socksHost[0] != '\0') put("SocksProxy %s:%d\n", info.socksHost, info.socksPort);
      put("%s", "\n");
      if (info.bypass != nullptr) {
        put("%s", "bypass is :\n");
        put("%s\n", info.bypass);
      }
      break;
    }
  }
  VOS_CloseFile(file);
  return 0;
}
