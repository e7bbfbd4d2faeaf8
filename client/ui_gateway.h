// Gateway and tunnel requests: first connect (best gateway and version check), all-site
// information, link select, host check, cache clear, tunnel start and stop.
//
// Every function returns 0 when an answer arrived, whatever it says (the out values and the
// key describe it), and 1 when none did; after a 1 the key and the out values are as the
// caller left them. The caller presets flags and results to 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui_gateway_entry.h"

// Body of the first connect, sent as stored.
struct UISSL_FIRST_CONN {
  uint32_t uiLanguageType;  // 0 for language 2052, 1 for 1033
  char szGatewayAddr[256];
  uint32_t uiAutoBest;  // best-gateway selection enabled
  UIGATEWAY_ENTRY_S astGateways[UIGATEWAY_ENTRY_COUNT];
  uint32_t uiGatewayNum;
};
static_assert(sizeof(UISSL_FIRST_CONN) == 2508, "the first-connect body is 2508 bytes");
static_assert(offsetof(UISSL_FIRST_CONN, uiAutoBest) == 260 && offsetof(UISSL_FIRST_CONN, astGateways) == 264 &&
                  offsetof(UISSL_FIRST_CONN, uiGatewayNum) == 2504,
              "first-connect layout");

// The first-connect answer; its words travel big-endian and are in host order here.
struct UIFIRST_CONNECT_CONF_S {
  uint32_t uiAuthType;
  uint32_t uiVerification;
  uint32_t uiVersionMajor;
  uint32_t uiVersionMinor;
  UIGATEWAY_ENTRY_S stBestGateway;
  char szUpdateLocation[256];
};
static_assert(sizeof(UIFIRST_CONNECT_CONF_S) == 412, "the first-connect answer is 412 bytes");
static_assert(offsetof(UIFIRST_CONNECT_CONF_S, stBestGateway) == 16 &&
                  offsetof(UIFIRST_CONNECT_CONF_S, szUpdateLocation) == 156,
              "first-connect answer layout");

// The result of the first connect.
enum UIFIRST_CONNECT_RESULT : uint32_t {
  UIFIRST_CONNECT_OTHER = 0,
  UIFIRST_CONNECT_SUCCESS = 1,               // 0x10000
  UIFIRST_CONNECT_PROXY_AUTH_FAILED = 8,     // 0x1000b
  UIFIRST_CONNECT_PROXY_NEED_AUTH = 9,       // 0x1000c
  UIFIRST_CONNECT_PROXY_UNREACHABLE = 10,    // 0x1000d
};

// Link select: the request sent as stored; in the answer the words at 0 and 132 are big-endian.
struct UILINK_SELECT_S {
  uint32_t uiEnable;  // enable in the request, result in the answer
  char szGatewayAddr[128];
  uint32_t uiPort;
};
static_assert(sizeof(UILINK_SELECT_S) == 136, "the link-select record is 136 bytes");

uint32_t Process_SitePref(const UISSL_FIRST_CONN* request, UIFIRST_CONNECT_CONF_S* conf, char* key, uint32_t* result);
// The 16 entries are copied as the answer holds them (their numbers travel as stored).
uint32_t Process_GetAllSiteInfo(char* key, uint32_t* code, UIGATEWAY_ENTRY_S* entries);
uint32_t Process_SslLinkSelect(const UILINK_SELECT_S* request, char* key, uint32_t* result, UILINK_SELECT_S* answer);
uint32_t Process_SslHostCheck(char* key, uint32_t* done);
// Kind 1 asks for one cache clear (code 13), every other kind for the other (code 14).
uint32_t Process_SslCacheClear(uint32_t kind, char* key, uint32_t* done);
uint32_t Process_SslCnemStart(uint32_t tunnelMode, char* key, uint32_t* done);
uint32_t Process_SslStopCnem(char* key, uint32_t* done);
