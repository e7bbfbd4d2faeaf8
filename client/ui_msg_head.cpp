#include "ui_msg_head.h"

#include <winsock2.h>

#include <cstring>

#include "ddm_log.h"

uint32_t Support_FillPacketHead(void* buffer, uint32_t srcMark, uint32_t destMark, uint32_t connectType,
                                uint32_t module, uint32_t code, uint32_t totalLength) {
  if (buffer == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Invalid packet head parameter!");
    return 1;
  }
  const uint32_t words[6] = {htonl(srcMark), htonl(destMark), htonl(connectType),
                             htonl(module),  htonl(code),     htonl(totalLength - UIMSG_HEAD_LEN)};
  std::memcpy(buffer, words, sizeof words);
  return 0;
}

UIMSG_HEAD_S Support_ReadPacketHead(const void* packet) {
  uint32_t words[6];
  std::memcpy(words, packet, sizeof words);
  return UIMSG_HEAD_S{ntohl(words[0]), ntohl(words[1]), ntohl(words[2]),
                      ntohl(words[3]), ntohl(words[4]), ntohl(words[5])};
}
