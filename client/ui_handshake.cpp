#include "ui_handshake.h"

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstring>

#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_conn_close.h"
#include "ui_conn_table.h"
#include "ui_handshake_testing.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_socket_owner.h"
#include "ui_transport.h"
#include "vos_bounds.h"
#include "vos_exe_names.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kHelloCode = 0x10006;     // hello on a core link; the port request on the control endpoint
constexpr uint32_t kPortAnswerCode = 0x10008;
constexpr uint32_t kUserSize = 32;
constexpr uint32_t kInstallPathSize = 260;
constexpr uint32_t kPortRequestLength = UIMSG_HEAD_LEN + kUserSize + kInstallPathSize;  // 316
constexpr uint32_t kTaskEventConnected = 1;

std::atomic<uint16_t> g_controlPort{UI_CONTROL_PORT};

// The entry holding `socket`, or null.
UICONN_ENTRY_S* serviceEntryOf(VosSocket socket) {
  for (UICONN_ENTRY_S& entry : Support_ServiceTable().entries) {
    if (entry.socket.load() == socket) return &entry;
  }
  return nullptr;
}

// Closes one service link of a failed handshake; its entry keeps no closed socket.
void closeServiceLink(VosSocket socket) {
  UICONN_ENTRY_S* entry = serviceEntryOf(socket);
  if (entry == nullptr) return;
  Support_ShutdownEntry(*entry);
  std::lock_guard<std::mutex> guard(Support_LinkLock());
  Support_CloseEntryLocked(*entry);
}

void sendHello(VosSocket socket, uint32_t connectType) {
  char head[UIMSG_HEAD_LEN];
  Support_FillPacketHead(head, MARK_UI, MARK_CSDK, connectType, UIMSG_MODULE_PREF, kHelloCode, UIMSG_HEAD_LEN);
  Support_SendPacket(socket, head, static_cast<int>(sizeof head));  // a lost hello shows as a lost link later
}

void closeTable(UICONN_TABLE_S& table, const char* failureLine) {
  for (UICONN_ENTRY_S& entry : table.entries) Support_ShutdownEntry(entry);
  std::lock_guard<std::mutex> guard(Support_LinkLock());
  for (UICONN_ENTRY_S& entry : table.entries) {
    const VosSocket socket = entry.socket.load();
    if (socket != 0 && Support_CloseEntryLocked(entry) != 0) {
      DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, failureLine, static_cast<int>(socket));
    }
  }
}

}  // namespace

void uiHandshakeTestingSetControlPort(uint16_t port) { g_controlPort.store(port != 0 ? port : UI_CONTROL_PORT); }

uint32_t Process_MainSocketConnectRPC(char* key, uint32_t* state) {
  if (key == nullptr || state == nullptr) return 1;
  *state = UI_CONNECT_STATE_NONE;
  VosSocket control = 0;
  if (Process_ConnectAndSave(g_controlPort.load(), MARK_RPC, CONNECT_TYPE_ASYNC, &control) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process main socket connect RPC][ui can't connect RPC!]");
    *state = UI_CONNECT_STATE_UNREACHABLE;
    return 1;
  }
  // The port request is followed by passwords: it goes only to a service run by this user,
  // root or a system account, never to a listener another ordinary user put on the port.
  if (!Support_ServiceListenerAllowed(g_controlPort.load())) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                 "[Process main socket connect RPC][the control endpoint's listener on port %u is not the "
                 "service's: refused]",
                 static_cast<unsigned>(g_controlPort.load()));
    closeServiceLink(control);
    *state = UI_CONNECT_STATE_UNREACHABLE;
    return 1;
  }
  uint32_t port = 0;
  uint32_t code = 0;
  if (Process_GetRemotePort(&port, &code) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process main socket connect RPC][ui get remote port failed!]");
    closeServiceLink(control);
    return 1;
  }
  if (Support_RetCodeIndex(code) != Support_RetCodeIndex(kPortAnswerCode)) {
    Support_CopyRetMsgKey(RetMsgFamily::PREF, code, key);
    return 0;
  }
  Support_AnnouncedPortSet(port);
  VosSocket request = 0;
  if (Process_ConnectAndSave(static_cast<uint16_t>(port), MARK_CSDK, CONNECT_TYPE_SYNC, &request) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process main socket connect RPC][ui can't connect CSDK!]");
    return 1;
  }
  sendHello(request, CONNECT_TYPE_SYNC);
  VosSocket notification = 0;
  if (Process_ConnectAndSave(static_cast<uint16_t>(port), MARK_CSDK, CONNECT_TYPE_ASYNC, &notification) != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process main socket connect RPC][ui can't connect CSDK!]");
    closeServiceLink(request);
    return 1;
  }
  sendHello(notification, CONNECT_TYPE_ASYNC);
  VOS_EvWrite(Support_ReceiveTaskId(), kTaskEventConnected);
  *state = UI_CONNECT_STATE_CONNECTED;
  return 0;
}

uint32_t Process_GetRemotePort(uint32_t* port, uint32_t* code) {
  if (port == nullptr || code == nullptr) return 1;
  const VosSocket control = Support_GetConnectFdByDest(MARK_RPC, CONNECT_TYPE_ASYNC);
  if (control == -1) return 1;
  char* packet = static_cast<char*>(VOS_Malloc(0, kPortRequestLength + 1));
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get remote port][malloc failed!]");
    return 1;
  }
  std::memset(packet, 0, kPortRequestLength + 1);
  Support_FillPacketHead(packet, MARK_UI, MARK_RPC, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, kHelloCode,
                         kPortRequestLength);
  Process_GetLoginUser(packet + UIMSG_HEAD_LEN);
  Process_GetInstallPath(packet + UIMSG_HEAD_LEN + kUserSize);
  char* answer = nullptr;
  uint32_t answerLength = 0;
  const uint32_t sent =
      Support_SyncSend(control, packet, kPortRequestLength, &answer, &answerLength, Support_RequestTimeoutMs());
  VOS_Free(packet);
  if (sent != 0) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                 "[Process get remote port][trelvio ui get remote port packet send failed!]");
    return 1;
  }
  const UIMSG_HEAD_S head = Support_ReadPacketHead(answer);
  if (Support_RetCodeKind(head.uiMsgCode) != UIMSG_RET_KIND_PREF) {
    VOS_Free(answer);
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get remote port][message code is not pref!]");
    return 1;
  }
  uint32_t announced = 0;
  if (head.uiMsgCode == kPortAnswerCode) {
    // The port comes from the peer: a body without a whole word or a port TCP cannot have
    // is no answer to connect to.
    if (answerLength < UIMSG_HEAD_LEN + sizeof(uint32_t)) {
      VOS_Free(answer);
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get remote port][port answer body of %u bytes is short!]",
                   answerLength - UIMSG_HEAD_LEN);
      return 1;
    }
    uint32_t word = 0;
    std::memcpy(&word, answer + UIMSG_HEAD_LEN, sizeof word);
    announced = ntohl(word);
    if (announced == 0 || announced > 65535) {
      VOS_Free(answer);
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get remote port][announced port %u is invalid!]",
                   announced);
      return 1;
    }
    *port = announced;
  }
  *code = head.uiMsgCode;
  VOS_Free(answer);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process get remote port][trelvio ui get remote port, message code is 0x%x]", head.uiMsgCode);
  return 0;
}

uint32_t Process_GetLoginUser(char* buffer) {
  if (buffer == nullptr) return 1;
  VOS_memset_s(buffer, kUserSize, 0, kUserSize);
  DWORD size = kUserSize;
  if (!GetUserNameA(buffer, &size) || buffer[0] == '\0') {
    VOS_memset_s(buffer, kUserSize, 0, kUserSize);
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process get login user][login user is %s]", buffer);
  return 0;
}

uint32_t Process_GetInstallPath(char* buffer) {
  if (buffer == nullptr) return 1;
  VOS_memset_s(buffer, kInstallPathSize, 0, kInstallPathSize);
  char path[kInstallPathSize] = {0};
  const DWORD length = GetModuleFileNameA(nullptr, path, kInstallPathSize);
  // A cut path (length at the buffer's size) names no file.
  if (length == 0 || length >= kInstallPathSize || !vosPathHasExeName(path, VOS_EXE_NAME_CLIENT)) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process get install path][get install path failed]");
    return 1;
  }
  const size_t folderLength = length - std::strlen(VOS_EXE_NAME_CLIENT);
  const size_t copied = folderLength > 0 ? folderLength - 1 : 0;  // without the separator
  std::memcpy(buffer, path, copied);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process get install path][install path is %s]", buffer);
  return 0;
}

void Process_CloseAllSockets() {
  // First: the receive task must not take the links closed here for a lost service.
  Support_ExitFlag().store(1);
  Process_SocketClose();
  Process_PluginSocketClose();
}

void Process_SocketClose() {
  closeTable(Support_ServiceTable(), "[Process socket close][close socket failed, fd is %d]");
}

void Process_PluginSocketClose() {
  closeTable(Support_PluginTable(), "[Process plugin socket close][Plugin close socket failed, Fd is %d]");
}
