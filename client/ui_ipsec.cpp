#include "ui_ipsec.h"

#include "ddm_log.h"
#include "ui_logout.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_request.h"
#include "ui_transport.h"

namespace {

constexpr uint32_t kIpsecLogin = 5;
constexpr uint32_t kIpsecLogout = 8;
constexpr uint32_t kLastStatusIndex = 47;  // connected

// The indexes of the set-up steps that completed.
bool stepCompleted(uint32_t index) {
  switch (index) {
    case 0: case 6: case 8: case 11: case 22: case 34: case 41: return true;
    default: return false;
  }
}

const UiRequestLines kLoginLines = {"[Process ipsec login]", "[Process ipsec login][login connect fd get failed!]",
                                    ""};
const UiRequestLines kReceiveLines = {"[Process ipsec login recvive]",
                                      "[Process ipsec login recvive][login connect fd get failed!]", ""};
const UiLogoutLines kLogoutLines = {
    {"[Process ipsec logout]", "[Process ipsec logout][ui get connect fd failed!]",
     "[Process ipsec logout][ui ipsec sync send failed!]"},
    "[Process ipsec logout][trelvio ipsec logout start!]",
    "[Process ipsec logout][ipsec logout receive message code is 0x%x]",
    "[Process ipsec logout][ui ipsec recv failed!]",
    "[Process ipsec logout][trelvio ipsec logout finish][message code is 0x%x]",
};

}  // namespace

uint32_t Process_IpsecLogin(const UIIPSEC_LOGIN_INFO_S* info) {
  if (info == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[invalid parameter!]", kLoginLines.area);
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process ipsec login][trelvio ipsec login start!]");
  const VosSocket link = Support_RequestLink(kLoginLines);
  if (link == static_cast<VosSocket>(-1)) return 1;
  uint32_t total = 0;
  const UiRequestBody body{info, sizeof(UIIPSEC_LOGIN_INFO_S), sizeof(UIIPSEC_LOGIN_INFO_S), true};
  char* packet = Support_BuildRequest(kLoginLines, UIMSG_MODULE_IPSEC, kIpsecLogin, body, &total);
  if (packet == nullptr) return 1;
  const int sent = Support_SendPacket(link, packet, static_cast<int>(total));
  Support_FreeSecretPacket(packet, total);
  if (sent < 0) return 1;  // the send wrote its own line
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process ipsec login][trelvio ipsec login send finish!]");
  return 0;
}

uint32_t Process_IpsecStatusWaitMs() { return Support_RequestTimeoutMs(); }

uint32_t Process_IpsecLoginReceive(char* key, uint32_t* state, uint32_t* done, uint32_t waitMs) {
  if (key == nullptr || state == nullptr || done == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[invalid parameter!]", kReceiveLines.area);
    return 1;
  }
  *done = 0;  // the dialog's loop ends only on a status that says so
  const VosSocket link = Support_RequestLink(kReceiveLines);
  if (link == static_cast<VosSocket>(-1)) return 1;
  Support_SetRecvTimeout(link, waitMs != 0 ? waitMs : Support_RequestTimeoutMs());
  char* packet = nullptr;
  const int32_t bodyLength = Support_RecvOnRequestLink(link, &packet);
  Support_SetRecvTimeout(link, 0);
  if (bodyLength < 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process ipsec login recvive][ui recv packet failed!]");
    return 1;
  }
  UiAnswer status;
  status.take(packet, UIMSG_HEAD_LEN + static_cast<uint32_t>(bodyLength));
  const uint32_t code = status.code();
  if (Support_RetCodeKind(code) != UIMSG_RET_KIND_IPSEC) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process ipsec login recvive][ui receive error message type][0x%x]",
                 Support_RetCodeKind(code));
    return 1;
  }
  const uint32_t index = Support_RetCodeIndex(code);
  if (index <= kLastStatusIndex) {
    if (index == kLastStatusIndex) {
      *state = 1;
      *done = 1;
    } else {
      *state = stepCompleted(index) ? 1 : 0;
    }
  }
  Support_CopyRetMsgKey(RetMsgFamily::IPSEC, code, key);
  return 0;
}

uint32_t Process_IpsecLogout(char* key, uint32_t* done) {
  if (key == nullptr || done == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s[invalid parameter!]", kLogoutLines.request.area);
    return 1;
  }
  return Support_RunLogout(kLogoutLines, UIMSG_MODULE_IPSEC, kIpsecLogout, Support_RequestTimeoutMs(), key, done);
}
