// The user's Windows proxy settings, read from the registry hive of the user whose
// profile folder is the current one and decoded from the default connection's value.
#pragma once

#include <cstdint>

enum SystemProxyKind : uint32_t {
  SYSTEM_PROXY_NONE = 0,
  SYSTEM_PROXY_AUTO_DISCOVERY = 0x1003,
  SYSTEM_PROXY_SAME = 0x1011,
  SYSTEM_PROXY_PER_PROTOCOL = 0x1012,
  SYSTEM_PROXY_PAC_LOCAL = 0x1101,
  SYSTEM_PROXY_PAC_REMOTE = 0x1102,
};

constexpr uint32_t SYSTEM_PROXY_HOST_SIZE = 256;

// Zero-filled by its user before the call.
struct SystemProxyInfo {
  uint32_t kind;
  char httpHost[SYSTEM_PROXY_HOST_SIZE];
  char httpsHost[SYSTEM_PROXY_HOST_SIZE];
  char ftpHost[SYSTEM_PROXY_HOST_SIZE];
  char socksHost[SYSTEM_PROXY_HOST_SIZE];
  uint16_t httpPort;
  uint16_t httpsPort;
  uint16_t ftpPort;
  uint16_t socksPort;
  char* bypass;  // nothing fills it; users free it when set
  uint32_t sameProxy;
  char pacAddress[SYSTEM_PROXY_HOST_SIZE];
  uint32_t connectionFlags;
};

// Protocols of a server-list item.
enum ProxyProtocol : uint32_t {
  PROXY_PROTOCOL_NONE = 0,
  PROXY_PROTOCOL_ALL = 1,
  PROXY_PROTOCOL_GOPHER = 2,
  PROXY_PROTOCOL_HTTP = 3,
  PROXY_PROTOCOL_HTTPS = 4,
  PROXY_PROTOCOL_FTP = 5,
  PROXY_PROTOCOL_SOCKS = 6,
};

uint32_t Proxy_GetSystemProxy(SystemProxyInfo* info);
uint32_t Proxy_GetProxyServer(char* text, uint32_t size, uint16_t* port);
uint32_t Proxy_WriteInfoFile(const char* path);

// Decodes the "DefaultConnectionSettings" value (steps after the registry read): 0, or 1
// when a length field or text lies past the value's end or the server list fails.
uint32_t Proxy_DecodeSettings(SystemProxyInfo* info, const uint8_t* value, uint32_t size);
uint32_t Proxy_ParseServerList(SystemProxyInfo* info, const char* text);
uint32_t Proxy_ParseProtocol(uint32_t* protocol, const char** value, const char* item);
uint32_t Proxy_SplitHostPort(char* host, uint32_t size, uint16_t* port, const char* text, uint16_t defaultPort);
uint32_t Proxy_ReadDword(const uint8_t* bytes);
// 1 when the profile key's "ProfileImagePath" names exactly the folder (letter case aside).
uint32_t Proxy_IsUserProfileKey(const char* keyName, const char* folder);
