// The connection-settings decoder and the server-list parser on arbitrary bytes: every
// length field is to be checked against the value, every host against its field.
#include <cstdint>
#include <cstring>
#include <string>

#include "sys_proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SystemProxyInfo info;
  std::memset(&info, 0, sizeof info);
  Proxy_DecodeSettings(&info, data, static_cast<uint32_t>(size));
  for (const char* host : {info.httpHost, info.httpsHost, info.ftpHost, info.socksHost, info.pacAddress}) {
    if (std::memchr(host, 0, SYSTEM_PROXY_HOST_SIZE) == nullptr) __builtin_trap();
  }
  if (info.bypass != nullptr) __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::memset(&info, 0, sizeof info);
  Proxy_ParseServerList(&info, text.c_str());
  char host[16];
  uint16_t port = 0;
  Proxy_SplitHostPort(host, sizeof host, &port, text.c_str(), 443);
  return 0;
}
