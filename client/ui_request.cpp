#include "ui_request.h"

#include <cstring>

#include "ddm_log.h"
#include "ui_conn_table.h"
#include "ui_receive_task.h"
#include "ui_transport.h"
#include "xkr_mem.h"

namespace {

constexpr VosMid kPacketMid = 0;

void freeRequest(char* packet, uint32_t length, bool secret) {
  if (secret) {
    Support_FreeSecretPacket(packet, length);
  } else {
    VOS_Free(packet);
  }
}

void tellGuiWhenShut(bool linkShut) {
  if (linkShut) Process_PostCloseEvent();
}

}  // namespace

// Answers can carry passwords (the configuration, a session, an IPsec profile): every answer
// is wiped before it goes back to the heap.
UiAnswer::~UiAnswer() { release(); }

void UiAnswer::release() {
  if (packet_ != nullptr) Support_FreeSecretPacket(packet_, UIMSG_HEAD_LEN + bodyLength_);
  packet_ = nullptr;
}

void UiAnswer::take(char* packet, uint32_t length) {
  release();
  packet_ = packet;
  head_ = packet != nullptr ? Support_ReadPacketHead(packet) : UIMSG_HEAD_S{};
  bodyLength_ = packet != nullptr && length > UIMSG_HEAD_LEN ? length - UIMSG_HEAD_LEN : 0;
}

VosSocket Support_RequestLink(const UiRequestLines& lines) {
  const VosSocket link = Support_GetConnectFdByDest(MARK_CSDK, CONNECT_TYPE_SYNC);
  if (link == static_cast<VosSocket>(-1)) DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", lines.linkFailure);
  return link;
}

char* Support_BuildRequest(const UiRequestLines& lines, uint32_t module, uint32_t code, const UiRequestBody& body,
                           uint32_t* packetLength) {
  const uint32_t total = UIMSG_HEAD_LEN + body.bodyLength;
  // One byte more than is sent, cleared: the packet always ends in a zero.
  char* packet = static_cast<char*>(VOS_Malloc(kPacketMid, total + 1));
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[malloc failed!]", lines.area);
    return nullptr;
  }
  std::memset(packet, 0, total + 1);
  Support_FillPacketHead(packet, MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, module, code, total);
  const uint32_t fill = body.fillLength < body.bodyLength ? body.fillLength : body.bodyLength;
  if (body.fill != nullptr && fill != 0) std::memcpy(packet + UIMSG_HEAD_LEN, body.fill, fill);
  *packetLength = total;
  return packet;
}

uint32_t Support_RunRequest(const UiRequestLines& lines, uint32_t module, uint32_t code, const UiRequestBody& body,
                            uint32_t timeoutMs, UiAnswer& answer, VosSocket* link) {
  const VosSocket socket = Support_RequestLink(lines);
  if (socket == static_cast<VosSocket>(-1)) return 1;
  uint32_t total = 0;
  char* packet = Support_BuildRequest(lines, module, code, body, &total);
  if (packet == nullptr) return 1;
  char* received = nullptr;
  uint32_t receivedLength = 0;
  bool linkShut = false;
  const uint32_t sent = Support_SyncSendEx(socket, packet, total, &received, &receivedLength, timeoutMs, &linkShut);
  freeRequest(packet, total, body.secret);
  if (sent != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", lines.sendFailure);
    tellGuiWhenShut(linkShut);
    return 1;
  }
  answer.take(received, receivedLength);
  if (link != nullptr) *link = socket;
  return 0;
}

int32_t Support_RecvOnRequestLink(VosSocket link, char** packet) {
  bool linkShut = false;
  const int32_t bodyLength = Support_RecvPacketEx(link, packet, &linkShut);
  tellGuiWhenShut(linkShut);
  return bodyLength;
}
