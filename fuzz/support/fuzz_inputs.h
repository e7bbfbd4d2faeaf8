// The input layouts of the fuzz targets, shared with the seed generator so the two stay in
// step. Targets that answer a request read their first byte as the request to send (taken
// modulo the count) and the rest as the peer's answer stream, byte for byte; the others
// read the whole input as what the peer sends.
#pragma once

#include <cstdint>

enum class FuzzSslAuthRequest : uint8_t { Login, PluginLogin, DynamicCode, PwdModify, CertInfo, Count };

enum class FuzzGatewayRequest : uint8_t {
  SitePref,
  AllSiteInfo,
  LinkSelect,
  HostCheck,
  CacheClear,
  CnemStart,
  CnemStop,
  Count
};

enum class FuzzConfigRequest : uint8_t {
  SysConfigRead,
  SysConfigWrite,
  SessionWrite,
  SessionRead,
  SslProfileWrite,
  SslProfileRead,
  IpsecProfileRead,
  ProfileDelete,
  ProfileInput,
  ProfileOutput,
  ProfileSpecifyLink,
  Count
};

enum class FuzzLogoutRequest : uint8_t { Ssl, Ipsec, Count };

// The request an input's first byte picks.
template <typename Request>
Request fuzzPickRequest(uint8_t first) {
  return static_cast<Request>(first % static_cast<uint8_t>(Request::Count));
}
