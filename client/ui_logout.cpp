#include "ui_logout.h"

#include <chrono>

#include "ddm_log.h"
#include "ui_msg_code.h"
#include "ui_transport.h"

namespace {

constexpr uint32_t kLogoutSuccess = 0xA0000;

using Clock = std::chrono::steady_clock;

// One further packet within what is left of the deadline; the socket's own time-out (none)
// comes back afterwards.
bool readNext(VosSocket link, Clock::time_point deadline, UiAnswer& answer) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  Support_SetRecvTimeout(link, static_cast<uint32_t>(left));
  char* packet = nullptr;
  const int32_t bodyLength = Support_RecvOnRequestLink(link, &packet);
  Support_SetRecvTimeout(link, 0);
  if (bodyLength < 0) return false;
  answer.take(packet, UIMSG_HEAD_LEN + static_cast<uint32_t>(bodyLength));
  return true;
}

}  // namespace

uint32_t Support_RunLogout(const UiLogoutLines& lines, uint32_t module, uint32_t code, uint32_t timeoutMs, char* key,
                           uint32_t* done) {
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", lines.start);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  UiAnswer answer;
  VosSocket link = 0;
  if (Support_RunRequest(lines.request, module, code, UiRequestBody{}, timeoutMs, answer, &link) != 0) return 1;
  // The whole logout, packets read past included, has the one deadline.
  while (Support_RetCodeKind(answer.code()) != UIMSG_RET_KIND_LOGOUT) {
    if (!readNext(link, deadline, answer)) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", lines.readFailure);
      return 1;
    }
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, lines.readPast, answer.code());
  }
  if (Support_RetCodeInTable(RetMsgFamily::LOGOUT, answer.code()) && answer.code() == kLogoutSuccess) *done = 1;
  Support_CopyRetMsgKey(RetMsgFamily::LOGOUT, answer.code(), key);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, lines.finish, answer.code());
  Process_ResetRecvBuffer(link);
  return 0;
}
