#include "ui_update.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_transport.h"
#include "vos_bounds.h"
#include "vos_string.h"
#include "xkr_mem.h"

const char* const UI_CLIENT_VERSION = "3.0.3.21";

namespace {

constexpr uint32_t kUpdateStartCode = 0x1000e;
constexpr uint32_t kVersionParts = 4;
constexpr VosMid kPacketMid = 0;

// The client's version as the two words the gateway sends: a << 16 | b and c << 16 | d.
void clientVersion(uint32_t* major, uint32_t* minor) {
  char text[32] = {0};
  VOS_strcpy_s(text, sizeof text, UI_CLIENT_VERSION);
  uint32_t parts[kVersionParts] = {0};
  char* context = nullptr;
  char* token = VOS_strtok_s(text, ".", &context);
  for (uint32_t i = 0; i < kVersionParts && token != nullptr; ++i) {
    int32_t value = 0;
    VOS_StrToInt(token, &value);
    parts[i] = static_cast<uint32_t>(value);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_DEBUG, "[Process update][%d]", value);
    token = VOS_strtok_s(nullptr, ".", &context);
  }
  *major = parts[0] << 16 | parts[1];
  *minor = parts[2] << 16 | parts[3];
}

}  // namespace

uint32_t Process_Update(uint32_t gatewayMajor, uint32_t gatewayMinor) {
  uint32_t localMajor = 0;
  uint32_t localMinor = 0;
  clientVersion(&localMajor, &localMinor);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process update][MS:local version is %08x ,gateway version is %08x.]",
               localMajor, gatewayMajor);
  if (localMajor < gatewayMajor) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process update][MS:%08x < %08x, need to update]", localMajor,
                 gatewayMajor);
    return 1;
  }
  if (localMajor == gatewayMajor) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process update][LS:local version is %08x ,gateway version is %08x.]",
                 localMinor, gatewayMinor);
    if (localMinor < gatewayMinor) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process update][LS:%08x < %08x,need to update]", localMinor,
                   gatewayMinor);
      return 1;
    }
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process update][not need update]");
  return 0;
}

uint32_t Process_UpdateStart(const void* record, uint32_t length) {
  if (record == nullptr || length > UIMSG_MAX_BODY_LEN) return 1;
  const VosSocket socket = Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_ASYNC);
  if (socket == -1) return 1;
  // The record and its zero byte, plus one more zero byte that is never sent.
  const uint32_t packetLength = UIMSG_HEAD_LEN + length + 1;
  char* packet = static_cast<char*>(VOS_Malloc(kPacketMid, packetLength + 1));
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process update start][malloc failed!]");
    return 1;
  }
  std::memset(packet, 0, packetLength + 1);
  Support_FillPacketHead(packet, MARK_UI, MARK_RPC, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, kUpdateStartCode,
                         packetLength);
  std::memcpy(packet + UIMSG_HEAD_LEN, record, length);
  const int sent = Support_SendPacket(socket, packet, static_cast<int>(packetLength));
  VOS_Free(packet);
  return sent == -1 ? 1 : 0;
}
