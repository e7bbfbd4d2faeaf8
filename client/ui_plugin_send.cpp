// What goes to the plugin: the four sends of the GUI, the send task "PLUS", and the GUI's
// reader of the plugin's events.
#include <winsock2.h>

#include <cstring>
#include <initializer_list>

#include "ddm_log.h"
#include "ui_plugin.h"
#include "ui_plugin_state.h"
#include "ui_queue_task.h"
#include "ui_transport.h"
#include "vos_queue.h"
#include "xkr_mem.h"

namespace {

constexpr VosMid kPacketMid = 0;

// The log lines of one send function.
struct SendLines {
  const char* success;
  const char* failed;
  const char* malloc;
};

// Builds {client, plugin, async, PREF, code} with a copy of the record, turns the named words
// big-endian in the copy (never in the caller's record) and sends it.
uint32_t sendToPlugin(uint32_t code, const void* record, uint32_t recordLength, std::initializer_list<uint32_t> bigEndian,
                      const SendLines& lines, VosSocket socket) {
  const uint32_t total = UIMSG_HEAD_LEN + recordLength;
  char* packet = static_cast<char*>(VOS_Malloc(kPacketMid, total + 1));
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", lines.malloc);
    return 1;
  }
  std::memset(packet, 0, total + 1);
  Support_FillPacketHead(packet, MARK_UI, MARK_PLUGIN, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, code, total);
  if (recordLength != 0) std::memcpy(packet + UIMSG_HEAD_LEN, record, recordLength);
  for (const uint32_t offset : bigEndian) {
    uint32_t word = 0;
    std::memcpy(&word, packet + UIMSG_HEAD_LEN + offset, sizeof word);
    word = htonl(word);
    std::memcpy(packet + UIMSG_HEAD_LEN + offset, &word, sizeof word);
  }
  const int sent = Support_SendPacket(socket, packet, static_cast<int>(total));
  VOS_Free(packet);
  if (sent != static_cast<int>(total)) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", lines.failed);
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", lines.success);
  return 0;
}

VosSocket pluginSocket() { return Support_GetConnectFdBySource(MARK_PLUGIN, CONNECT_TYPE_ASYNC); }

}  // namespace

uint32_t Process_SendTipToPlugin(uint32_t code, const UIPLUGIN_TIP_S* tip) {
  if (tip == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process send tip to plugin][invalid parameter!]");
    return 1;
  }
  const VosSocket s = pluginSocket();
  if (s == -1) return 1;
  static const SendLines lines{"[Process send tip to plugin][ui send tip success!]",
                               "[Process send tip to plugin][ui send tip failed!]",
                               "[Process send tip to plugin][malloc failed!]"};
  return sendToPlugin(code, tip, sizeof *tip, {0}, lines, s);
}

uint32_t Process_SendInfoToPlugin(const UIPLUGIN_INFO_S* info) {
  if (info == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process send info to plugin][invalid parameter!]");
    return 1;
  }
  const VosSocket s = pluginSocket();
  if (s == -1) return 1;
  static const SendLines lines{"[Process send info to plugin][ui send tip success!]",
                               "[Process send info to plugin][ui send tip failed!]",
                               "[Process send info to plugin][malloc failed!]"};
  return sendToPlugin(UIPLUGIN_CODE_INFO, info, sizeof *info, {0, 4, 1004}, lines, s);
}

uint32_t Process_SendLoginRetToPlugin(const UIPLUGIN_LOGIN_RET_S* loginRet) {
  if (loginRet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process send login ret to plugin][invalid parameter!]");
    return 1;
  }
  const VosSocket s = pluginSocket();
  if (s == -1) return 1;
  static const SendLines lines{"[Process send login ret to plugin][ui send tip success!]",
                               "[Process send login ret to plugin][ui send tip failed!]",
                               "[Process send login ret to plugin][malloc failed!]"};
  return sendToPlugin(UIPLUGIN_CODE_LOGIN_RET, loginRet, sizeof *loginRet, {0, 4, 1096}, lines, s);
}

uint32_t Process_SendLoginoutToPlugin() {
  const VosSocket s = pluginSocket();
  if (s == -1) return 1;
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process send loginout to plugin][ui send loginout start!]");
  static const SendLines lines{"[Process send loginout to plugin][ui send loginout success!]",
                               "[Process send loginout to plugin][ui send loginout failed!]",
                               "[Process send loginout to plugin][ui send loginout failed!]"};
  return sendToPlugin(UIPLUGIN_CODE_LOGOUT, nullptr, 0, {}, lines, s);
}

uint32_t Process_PluginSendPacket(const char* packet, uint32_t length) {
  if (packet == nullptr || length < UIMSG_HEAD_LEN) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Plugin Send Thread][packet of %u bytes has no head]", length);
    return 1;
  }
  const UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
  // Only what was copied goes out: a head announcing more (or less) is refused.
  if (static_cast<uint64_t>(head.uiMsgLen) + UIMSG_HEAD_LEN != length) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR,
                 "[Plugin Send Thread][packet length %u does not match the %u bytes copied]", head.uiMsgLen, length);
    return 1;
  }
  const VosSocket s = Process_GetPluginConnectFd(reinterpret_cast<const UIMSG_HEAD_S*>(packet));
  if (s == -1) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_WARN, "[Plugin Send Thread][Plugin Send Connect is closed!]");
    return 1;
  }
  if (Support_SendPacket(s, packet, static_cast<int>(length)) != static_cast<int>(length)) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Plugin Send Thread][Fail to Send Msg to plugin, errno is %d]",
                 VOS_GetSockErrNo());
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Plugin Send packet][finish]");
  return 0;
}

void Process_PluginSendThread(uint32_t, uint32_t, uint32_t, uint32_t) {
  const UiTaskRunning running;
  static char buffer[UIPLUGIN_SEND_BUFFER_SIZE];  // "PLUS" only
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Plugin Send Thread][start]");
    VosQueueMsg message{};
    const VosResult read = VOS_QueRead(uiplugin::g_sendQueue.load(), &message, VOS_QUE_FLAG_WAIT, 0);
    char* packet = read == VOS_OK ? reinterpret_cast<char*>(message.words[0]) : nullptr;
    if (Support_StopFlag().load() != 0) {
      if (packet != nullptr) VOS_Free(packet);
      return;
    }
    if (read != VOS_OK) {
      DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Plugin Send Thread][Plugin to read msg queue]");
      continue;
    }
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Plugin Send Thread][Start]");
    const uint32_t length = static_cast<uint32_t>(message.words[1]);
    const uint32_t copied = length < sizeof buffer ? length : static_cast<uint32_t>(sizeof buffer);
    if (packet != nullptr) {
      std::memcpy(buffer, packet, copied);
      VOS_Free(packet);
    }
    Process_PluginSendPacket(buffer, packet != nullptr ? copied : 0);
  }
}

uint32_t Process_PluginEventProcess(uint32_t* eventType, UIPLUGIN_LOGIN_S* login) {
  if (eventType == nullptr || login == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin event process][invalid parameter!]");
    return 1;
  }
  char* packet = nullptr;
  if (Support_ReadQueue(uiplugin::g_eventQueue.load(), &packet) != 0 || packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin event process][receive plugin eventqueue failed!]");
    return 1;
  }
  const UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
  *eventType = UIPLUGIN_EVENT_NONE;
  if (head.uiMsgCode >= UIPLUGIN_EVENT_LOGIN && head.uiMsgCode <= UIPLUGIN_EVENT_INFO) *eventType = head.uiMsgCode;
  if (head.uiMsgCode == UIPLUGIN_EVENT_LOGIN && head.uiMsgLen != 0) {
    const uint32_t take = head.uiMsgLen < sizeof *login ? head.uiMsgLen : static_cast<uint32_t>(sizeof *login);
    std::memcpy(login, packet + UIMSG_HEAD_LEN, take);
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process plugin event process][trelvio receive plugin message,message code is 0x%x, ret message type "
               "is %d]",
               head.uiMsgCode, static_cast<int>(*eventType));
  VOS_Free(packet);
  return 0;
}
