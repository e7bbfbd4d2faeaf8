#include "ui_receive_task.h"

#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_conn_close.h"
#include "ui_handshake.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_queue_task.h"
#include "ui_transport.h"
#include "vos_socket_poll.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kTaskEventConnected = 1;
constexpr uint32_t kCloseEventCode = 7;
constexpr uint32_t kShowTypeText = 1;

bool inSet(const UIRECV_SOCKET_SET_S& set, VosSocket socket) {
  for (uint32_t i = 0; i < set.count; ++i) {
    if (set.sockets[i] == socket) return true;
  }
  return false;
}

// The asynchronous sockets the table holds now, in entry order, at most 64.
UIRECV_SOCKET_SET_S currentAsyncSockets() {
  UIRECV_SOCKET_SET_S now;
  for (const UICONN_ENTRY_S& entry : Support_ServiceTable().entries) {
    const VosSocket socket = entry.socket.load();
    if (socket == 0 || entry.uiConnetType.load() != CONNECT_TYPE_ASYNC) continue;
    if (!inSet(now, socket) && now.count < UIRECV_MAX_SOCKETS) now.sockets[now.count++] = socket;
  }
  return now;
}

bool readyIn(const UIRECV_SOCKET_SET_S& set, const uint8_t* ready, VosSocket socket) {
  for (uint32_t i = 0; i < set.count; ++i) {
    if (set.sockets[i] == socket) return ready[i] != 0;
  }
  return false;
}

}  // namespace

void Process_SocketInit(UIRECV_SOCKET_SET_S* set, VosSocket* highest) {
  if (set == nullptr || highest == nullptr) return;
  const uint32_t count = Support_ServiceTable().count.load();
  const UIRECV_SOCKET_SET_S now = currentAsyncSockets();
  // A socket taken out of its entry (closed) changes the set without changing the count.
  bool changed = count != set->builtCount || now.count != set->count;
  for (uint32_t i = 0; !changed && i < now.count; ++i) changed = now.sockets[i] != set->sockets[i];
  if (changed) {
    set->count = now.count;
    for (uint32_t i = 0; i < now.count; ++i) {
      set->sockets[i] = now.sockets[i];
      if (now.sockets[i] > set->highest) set->highest = now.sockets[i];
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process socket init][ui socket init fd is %d !]",
                   static_cast<int>(now.sockets[i]));
    }
    set->builtCount = count;
  }
  *highest = set->highest;
}

void Process_ReceiveThread() {
  uint32_t events = 0;
  VOS_EvRead(kTaskEventConnected, &events, VOS_EV_WAIT, 0);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process receive thread][ui receive thread start!]");
  UIRECV_SOCKET_SET_S set;
  for (;;) {
    VosSocket highest = 0;
    Process_SocketInit(&set, &highest);
    uint8_t ready[UIRECV_MAX_SOCKETS] = {0};
    // A wait without sockets fails as the platform's select does.
    const int waited = set.count == 0 ? -1 : VOS_PollRead(set.sockets, set.count, ready, -1);
    if (Support_ExitFlag().load() != 0) return;  // the client closed its links itself
    if (waited < 0) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process receive thread][ui receive thread select failed!]");
      Process_PostCloseEvent();
      return;
    }
    for (UICONN_ENTRY_S& entry : Support_ServiceTable().entries) {
      const VosSocket socket = entry.socket.load();
      if (socket == 0 || !readyIn(set, ready, socket)) continue;
      if (Process_ReceivePacketProc(&entry) != -1) continue;
      const uint32_t src = entry.uiSrcMark.load();
      const uint32_t dest = entry.uiDestMark.load();
      const uint32_t type = entry.uiConnetType.load();
      Process_SocketClose();
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN,
                   "[Process receive thread][ui connect is closed!,  source mark is %d, dest mark is %d,connet type "
                   "is %d]",
                   static_cast<int>(src), static_cast<int>(dest), static_cast<int>(type));
      Process_ClearConnectTable();
      Process_PostCloseEvent();
      return;
    }
  }
}

int32_t Process_ReceivePacketProc(UICONN_ENTRY_S* entry) {
  if (entry == nullptr) return -1;
  char* packet = nullptr;
  int32_t bodyLength = -1;
  {
    // Under the link lock the socket cannot be closed (and its number reused) mid-read; a
    // close shuts it down first, which ends a blocked read.
    std::lock_guard<std::mutex> guard(Support_LinkLock());
    const VosSocket socket = entry->socket.load();
    if (socket != 0) bodyLength = Support_RecvPacket(socket, &packet);
  }
  if (bodyLength == -1 || packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN, "[Process receive packet proc][ui receive packet failed!]");
    return -1;
  }
  const UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
  if (head.uiDestMark == MARK_UI && head.uiConnetType == CONNECT_TYPE_ASYNC) {
    // The received buffer has the layout of a queue copy: it goes into "FAST" as it is. The
    // queue may be full: the write waits for the reader, so nothing is dropped.
    Support_WriteQueueOwned(Support_FastQueueId(), packet, UIMSG_HEAD_LEN + static_cast<uint32_t>(bodyLength));
    return bodyLength;
  }
  if (head.uiDestMark != MARK_UI) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_WARN, "[Process receive packet proc][the packet dest is not ui]");
  }
  VOS_Free(packet);
  return bodyLength;
}

void Process_PostCloseEvent() {
  if (Support_ExitFlag().load() != 0) return;
  char head[UIMSG_HEAD_LEN];
  Support_FillPacketHead(head, MARK_RPC, MARK_UI, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, kCloseEventCode,
                         UIMSG_HEAD_LEN);
  Support_WriteQueue(Support_FastQueueId(), head, UIMSG_HEAD_LEN);
}

uint32_t Support_UrgentTypeOf(uint32_t code, char* text, uint32_t* showType) {
  switch (Support_RetCodeKind(code)) {
    case UIMSG_RET_KIND_URGENT:
      switch (code) {
        case 0xB0000: return UIURGENT_TYPE_LOGOUT;
        case 0xB0001: return UIURGENT_TYPE_B0001;
        case 0xB0002: return UIURGENT_TYPE_TUNNEL_LOST;
        case 0xB0003: return UIURGENT_TYPE_VNIC_ERROR;
        case 0xB0004: return UIURGENT_TYPE_DHCP_ERROR;
        default: return UIURGENT_TYPE_OTHER_URGENT;
      }
    case UIMSG_RET_KIND_IPSEC:
      if (text != nullptr) Support_CopyRetMsgKey(RetMsgFamily::IPSEC, code, text);
      if (showType != nullptr) *showType = kShowTypeText;
      return UIURGENT_TYPE_IPSEC_STATUS;
    default:
      return UIURGENT_TYPE_EXIT;
  }
}

uint32_t Process_UrgentEventProcess(uint32_t* type, char* text, uint32_t* showType) {
  if (type == nullptr || text == nullptr || showType == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process urgent event process][invalid parameter!]");
    return 1;
  }
  char* packet = nullptr;
  if (Support_ReadQueue(Support_FastQueueId(), &packet) != 0 || packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process urgent event process][receive urgent queue failed!]");
    return 1;
  }
  *type = 0;
  const uint32_t code = Support_ReadPacketHead(packet).uiMsgCode;
  *type = Support_UrgentTypeOf(code, text, showType);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO,
               "[Process urgent event process][trelvio receive urgent message,message code is 0x%x, ret message "
               "type is %d, show type is %d]",
               code, static_cast<int>(*type), static_cast<int>(*showType));
  VOS_Free(packet);
  return 0;
}

void Process_SendThread() {
  for (;;) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[Process send thread][ui send thread start!]");
    VosQueueMsg message{};
    if (VOS_QueRead(Support_SendQueueId(), &message, VOS_QUE_FLAG_WAIT, 0) != VOS_OK) {
      DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process send thread][fail to read msg queue]");
      // A queue that cannot be read fails at once: do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    char* packet = reinterpret_cast<char*>(message.words[0]);
    const uint32_t copied = static_cast<uint32_t>(message.words[1]);
    if (packet == nullptr) continue;
    // Only what was copied is sent: a head announcing more would send bytes past the copy.
    if (copied >= UIMSG_HEAD_LEN && Support_ReadPacketHead(packet).uiMsgLen == copied - UIMSG_HEAD_LEN) {
      const VosSocket socket = Support_GetConnectFdByMsgHead(reinterpret_cast<const UIMSG_HEAD_S*>(packet));
      if (socket == -1) {
        DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_WARN, "[Process send thread][ui send connect is closed!]");
      } else if (Support_SendPacket(socket, packet, static_cast<int>(copied)) == -1) {
        DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process send thread][fail to send message,errno is %d, fd is %d]",
                     VOS_GetSockErrNo(), static_cast<int>(socket));
      }
    } else {
      DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process send thread][packet length does not match its copy]");
    }
    VOS_Free(packet);
  }
}
