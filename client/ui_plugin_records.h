// The records between the client and the browser plugin, in their wire layout. Texts are
// stored as they come; the words named big-endian travel so and are host order here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui_ssl_auth.h"  // UIPLUGIN_SSL_LOGIN_RET_S, the head of the login result

// The plugin's requests, handed to the GUI as event types unchanged; any other code is 0.
enum UIPLUGIN_EVENT : uint32_t {
  UIPLUGIN_EVENT_NONE = 0,
  UIPLUGIN_EVENT_LOGIN = 1,
  UIPLUGIN_EVENT_LOGOUT = 2,
  UIPLUGIN_EVENT_TUNNEL_START = 3,
  UIPLUGIN_EVENT_TUNNEL_STOP = 4,
  UIPLUGIN_EVENT_HOST_CHECK = 5,
  UIPLUGIN_EVENT_CACHE_CLEAR_ALL = 6,    // cache clear with kind 1
  UIPLUGIN_EVENT_CACHE_CLEAR_OTHER = 7,  // cache clear with kind 0
  UIPLUGIN_EVENT_URGENT_LOGOUT = 8,
  UIPLUGIN_EVENT_INFO = 9,
};

// Codes of the client's packets to the plugin (a tip carries the caller's code).
constexpr uint32_t UIPLUGIN_CODE_LOGIN_RET = 1;
constexpr uint32_t UIPLUGIN_CODE_LOGOUT = 8;
constexpr uint32_t UIPLUGIN_CODE_INFO = 9;

// From the plugin with event 1.
struct UIPLUGIN_LOGIN_S {
  char szUserName[384];
  char szSecond[128];
  char szVerifyCode[256];
};
static_assert(sizeof(UIPLUGIN_LOGIN_S) == 768, "wire size");

struct UIPLUGIN_TIP_S {
  uint32_t uiTipCode;  // big-endian on the wire
  char szTip[1024];    // UTF-8, at most 1023 characters
};
static_assert(sizeof(UIPLUGIN_TIP_S) == 1028, "wire size");

struct UIPLUGIN_INFO_S {
  uint32_t uiWord0;  // big-endian on the wire
  uint32_t uiWord4;  // big-endian on the wire
  char szText[64];
  char szUserName[384];
  char szLoginAddr[128];
  unsigned char aucReserved584[384];
  uint8_t ucFlag;
  unsigned char aucPad969[3];
  unsigned char aucBytes972[32];
  uint32_t uiWord1004;  // big-endian on the wire
  unsigned char aucReserved1008[1024];
};
static_assert(sizeof(UIPLUGIN_INFO_S) == 2032, "wire size");
static_assert(offsetof(UIPLUGIN_INFO_S, ucFlag) == 968 && offsetof(UIPLUGIN_INFO_S, uiWord1004) == 1004,
              "wire offsets");

struct UIPLUGIN_LOGIN_RET_S {
  UIPLUGIN_SSL_LOGIN_RET_S stSslLoginRet;
  uint32_t uiResult;  // big-endian on the wire: 0 success, 1 failure
  char szMessage[1024];
};
static_assert(sizeof(UIPLUGIN_LOGIN_RET_S) == 2124, "wire size");
static_assert(offsetof(UIPLUGIN_LOGIN_RET_S, uiResult) == 1096, "wire offset");
