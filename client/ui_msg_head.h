// The 24-byte head of every packet between the client, the service and the plugin, its code
// sets, and the function that writes it. On the wire every head word is big-endian; the
// byte order goes through Winsock's htonl/ntohl, the one byte-order helper of the client.
#pragma once

#include <cstdint>

struct UIMSG_HEAD_S {
  uint32_t uiSrcMark;
  uint32_t uiDestMark;
  uint32_t uiConnetType;
  uint32_t uiModule;
  uint32_t uiMsgCode;
  uint32_t uiMsgLen;  // body length: packet length minus the head
};
static_assert(sizeof(UIMSG_HEAD_S) == 24, "the head is six 32-bit words on the wire");

constexpr uint32_t UIMSG_HEAD_LEN = sizeof(UIMSG_HEAD_S);

enum UIMSG_MARK : uint32_t {
  MARK_RPC = 1,     // the service's control endpoint
  MARK_UI = 2,      // this client
  MARK_PLUGIN = 3,  // the browser plugin
  MARK_CSDK = 4,    // the service core
};

enum UIMSG_CONNECT_TYPE : uint32_t {
  CONNECT_TYPE_SYNC = 1,   // each request followed by its answer
  CONNECT_TYPE_ASYNC = 2,  // read by a receive task
};

enum UIMSG_MODULE : uint32_t {
  UIMSG_MODULE_PREF = 1,
  UIMSG_MODULE_AUTH = 3,
  UIMSG_MODULE_IPSEC = 4,
  UIMSG_MODULE_CNEM = 5,
  UIMSG_MODULE_EPS = 8,
  UIMSG_MODULE_CFM = 9,
};

// Writes the six head words big-endian at `buffer`; uiMsgLen = total - 24. 1 for a null buffer.
uint32_t Support_FillPacketHead(void* buffer, uint32_t srcMark, uint32_t destMark, uint32_t connectType,
                                uint32_t module, uint32_t code, uint32_t totalLength);

// The head at `packet` (wire order) in host order.
UIMSG_HEAD_S Support_ReadPacketHead(const void* packet);
