// The plugin listener's set-up, its accept-and-receive task "PLUR" and the plugin table.
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ddm_log.h"
#include "ui_conn_close.h"
#include "ui_receive_task.h"
#include "ui_plugin.h"
#include "ui_plugin_state.h"
#include "ui_plugin_testing.h"
#include "ui_queue_task.h"
#include "ui_socket_owner.h"
#include "ui_transport.h"
#include "vos_queue.h"
#include "vos_task.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kListenEvent = 1;
constexpr uint32_t kQueueFlags = VOS_QUEUE_MODE_FIFO | VOS_QUEUE_MODE_SYN;
constexpr int kListenBacklog = 10;
constexpr int kWaitMs = 60000;
constexpr uint32_t kLastPort = 65535;
// A failed accept (out of descriptors, say) is retried after a pause that doubles up to a limit,
// so the task does not spin on a listener that stays ready.
constexpr uint32_t kAcceptBackoffFirstMs = 50;
constexpr uint32_t kAcceptBackoffLimitMs = 1600;

std::atomic<uint32_t> g_firstPort{UIPLUGIN_FIRST_PORT};
std::atomic<int> g_waitMs{kWaitMs};
std::atomic<VosTaskId> g_recvTask{VOS_TASK_NONE};
std::atomic<VosTaskId> g_sendTask{VOS_TASK_NONE};
uint32_t g_acceptBackoffMs = 0;  // "PLUR" only

void closeSocket(VosSocket s) {
  VOS_Shutdown(s, SD_BOTH);
  VOS_CloseSocket(s);
}

// Lowers a count that another thread may have reset meanwhile, never below 0.
void lowerCount(std::atomic<uint32_t>& count) {
  uint32_t value = count.load();
  while (value != 0 && !count.compare_exchange_weak(value, value - 1)) {
  }
}

uint32_t createQueue(const char* name, std::atomic<VosQueueId>& id) {
  VosQueueId created = VOS_QUEUE_NONE;
  if (VOS_QueCreate(name, UIPLUGIN_QUEUE_LENGTH, kQueueFlags, &created) != VOS_OK) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Process plugin][Fail to create msg queue]");
    return 1;
  }
  id.store(created);
  return 0;
}

uint32_t createTask(const char* name, VosTaskBody entry, std::atomic<VosTaskId>& id) {
  VosTaskId created = VOS_TASK_NONE;
  if (Support_CreateThread(name, 0, entry, &created) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process plugin][Create Emergency Proc failed!]");
    return 1;
  }
  id.store(created);
  return 0;
}

// One wait's descriptors: the listener first, then each connection with the entry it came from.
struct PluginWaitSet {
  WSAPOLLFD fds[1 + UICONN_MAX_ENTRIES];
  UICONN_ENTRY_S* entries[1 + UICONN_MAX_ENTRIES];
  ULONG count = 0;
};

void Process_PluginFdSet(VosSocket listenSocket, PluginWaitSet* set) {
  set->count = 0;
  set->fds[0] = WSAPOLLFD{static_cast<SOCKET>(listenSocket), POLLIN, 0};
  set->entries[0] = nullptr;
  set->count = 1;
  for (UICONN_ENTRY_S& entry : Support_PluginTable().entries) {
    const VosSocket s = entry.socket.load();
    if (s == 0) continue;
    set->fds[set->count] = WSAPOLLFD{static_cast<SOCKET>(s), POLLIN, 0};
    set->entries[set->count] = &entry;
    ++set->count;
  }
}

UICONN_ENTRY_S* firstFreeEntry() {
  for (UICONN_ENTRY_S& entry : Support_PluginTable().entries) {
    if (entry.socket.load() == 0) return &entry;
  }
  return nullptr;
}

void Process_PluginAccept(VosSocket listenSocket) {
  sockaddr_in peer{};
  int length = static_cast<int>(sizeof peer);
  const VosSocket s = VOS_Accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == VOS_INVALID_SOCKET) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][Plugin recv thread accept error!]");
    g_acceptBackoffMs = g_acceptBackoffMs == 0 ? kAcceptBackoffFirstMs
                                               : std::min(2 * g_acceptBackoffMs, kAcceptBackoffLimitMs);
    VOS_TaskDelay(g_acceptBackoffMs);
    return;
  }
  g_acceptBackoffMs = 0;
  UICONN_TABLE_S& table = Support_PluginTable();
  UICONN_ENTRY_S* entry = table.count.load() < UICONN_MAX_ENTRIES ? firstFreeEntry() : nullptr;
  if (entry == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Plugin max connections arrive, exit");
    closeSocket(s);
    return;
  }
  // Any local process can reach the port: only the client's own user may drive it.
  if (!Support_PluginPeerAllowed(s)) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
                 "[Process plugin][refused a connection not of this user][port %d] fd[%d]",
                 static_cast<int>(ntohs(peer.sin_port)), static_cast<int>(s));
    closeSocket(s);
    return;
  }
  entry->uiSrcMark.store(0);
  entry->uiDestMark.store(0);
  entry->uiConnetType.store(0);
  entry->socket.store(s);
  const uint32_t count = table.count.fetch_add(1) + 1;
  char address[16] = {};
  VOS_inet_ntoa(peer.sin_addr.s_addr, address);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Plugin listen port have new connection][client :%d][%s:%d] fd[%d]",
               static_cast<int>(count), address, static_cast<int>(ntohs(peer.sin_port)), static_cast<int>(s));
}

}  // namespace

namespace uiplugin {
std::atomic<VosQueueId> g_sendQueue{VOS_QUEUE_NONE};
std::atomic<VosQueueId> g_eventQueue{VOS_QUEUE_NONE};
std::atomic<uint32_t> g_pluginConnections{0};
}  // namespace uiplugin

using uiplugin::g_eventQueue;
using uiplugin::g_pluginConnections;
using uiplugin::g_sendQueue;

void uiPluginTestingSetFirstPort(uint32_t port) { g_firstPort.store(port != 0 ? port : UIPLUGIN_FIRST_PORT); }
uint32_t uiPluginTestingFirstPort() { return g_firstPort.load(); }
void uiPluginTestingSetWaitMs(uint32_t milliseconds) {
  g_waitMs.store(milliseconds != 0 ? static_cast<int>(milliseconds) : kWaitMs);
}

uint32_t Support_PluginConnectionCount() { return g_pluginConnections.load(); }

uint32_t Process_CreatePluginThread() {
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Process plugin][into ui create plugin thread]");
  Support_ClearTable(Support_PluginTable());
  g_pluginConnections.store(0);
  VosTaskId id = VOS_TASK_NONE;
  if (Support_CreateThread("PLUG", 0, Process_PluginThread, &id) != 0) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process plugin][ui create plugin thread failed!]");
    return 1;
  }
  return 0;
}

void Process_PluginThread(uint32_t, uint32_t, uint32_t, uint32_t) {
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Process plugin][into ui plugin thread]");
  if (Process_PluginQueueInit() != 0) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Process plugin][failed to Create plugin queue!]");
    return;
  }
  if (Process_PluginThreadInit() != 0) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Process plugin][failed to Create plugin thread!]");
    return;
  }
  if (Process_PluginListen(g_firstPort.load()) != 0) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Process plugin][failed to create plugin's listen socket!]");
  }
}

uint32_t Process_PluginQueueInit() {
  if (createQueue("PLUS", g_sendQueue) != 0) return 1;
  return createQueue("PLUF", g_eventQueue);
}

uint32_t Process_PluginThreadInit() {
  if (createTask("PLUR", Process_PluginRecvThread, g_recvTask) != 0) return 1;
  return createTask("PLUS", Process_PluginSendThread, g_sendTask);
}

uint32_t Process_PluginListen(uint32_t firstPort) {
  for (uint32_t port = firstPort;; ++port) {
    // The search ends at the last port; it never wraps round to 0.
    if (port == 0 || port > kLastPort) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][No free plugin port from %u to %u]",
                   firstPort, kLastPort);
      return 1;
    }
    const VosSocket s = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == VOS_INVALID_SOCKET) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][Fail to create plugin listen socket]");
      return 1;
    }
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process plugin][Plugin socket][%d]", static_cast<int>(s));
    const int on = 1;
    // Windows lets SO_REUSEADDR bind over a port another program listens on: keep the port ours
    // alone, so a taken port moves the search on.
    if (VOS_SetSockOpt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                       static_cast<int>(sizeof on)) != 0) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][Fail to set plugin listen socket reuseaddr!]");
      VOS_CloseSocket(s);
      return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (VOS_Bind(s, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof address)) != 0) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][Fail to Bind port]");
      VOS_CloseSocket(s);
      continue;
    }
    if (VOS_Listen(s, kListenBacklog) != 0) {
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin][Fail to listen socket]");
      VOS_CloseSocket(s);
      return 1;
    }
    UICONN_TABLE_S& table = Support_PluginTable();
    table.listenSocket.store(s);
    table.listenPort.store(port);
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Plugin listen][port %d][socket %d]", static_cast<int>(port),
                 static_cast<int>(s));
    VOS_EvWrite(g_recvTask.load(), kListenEvent);
    return 0;
  }
}

void Process_PluginRecvThread(uint32_t, uint32_t, uint32_t, uint32_t) {
  uint32_t events = 0;
  VOS_EvRead(kListenEvent, &events, VOS_EV_WAIT, 0);
  const VosSocket listenSocket = Support_PluginTable().listenSocket.load();
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "[Process plugin recv thread][uiMaxFd is %d]",
               static_cast<int>(listenSocket));
  PluginWaitSet set;
  for (;;) {
    Process_PluginFdSet(listenSocket, &set);
    const int ready = WSAPoll(set.fds, set.count, g_waitMs.load());
    if (ready < 0 && WSAGetLastError() == WSAEINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;  // a silence of all connections: wait again
    for (ULONG i = 1; i < set.count; ++i) {
      if (set.fds[i].revents == 0) continue;
      UICONN_ENTRY_S* entry = set.entries[i];
      // The GUI may have closed the connection since the wait began.
      if (entry->socket.load() != static_cast<VosSocket>(set.fds[i].fd)) continue;
      if (Process_ReceivePluginPacketProc(entry) == -1) Process_PluginConnectClosed(entry);
    }
    if (set.fds[0].revents != 0) Process_PluginAccept(listenSocket);
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process plugin recv thread][recv thread select failed!]");
  Process_PostCloseEvent();
}

int32_t Process_ReceivePluginPacketProc(UICONN_ENTRY_S* entry) {
  if (entry == nullptr) return -1;
  VosSocket s = 0;
  char* packet = nullptr;
  int32_t bodyLength = -1;
  {
    // Under the link lock the socket cannot be closed (and its number reused) mid-read; the
    // orderly exit shuts it down first, which ends a blocked read.
    std::lock_guard<std::mutex> guard(Support_LinkLock());
    s = entry->socket.load();
    if (s != 0) bodyLength = Support_RecvPacket(s, &packet);
  }
  if (bodyLength < 0 || packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN, "[Process receive plugin packet proc][ui receive packet failed!] fd : %d",
                 static_cast<int>(s));
    return -1;
  }
  Process_SavePluginConnect(entry, reinterpret_cast<const UIMSG_HEAD_S*>(packet));
  const UIMSG_HEAD_S head = Support_ReadPacketHead(packet);
  if (head.uiDestMark == MARK_UI) {
    if (head.uiConnetType == CONNECT_TYPE_ASYNC) {
      Support_WriteQueue(g_eventQueue.load(), packet, UIMSG_HEAD_LEN + static_cast<uint32_t>(bodyLength));
    }
  } else {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_WARN, "[Process receive plugin packet proc][the packet dest is not ui]");
  }
  VOS_Free(packet);
  return bodyLength;
}

uint32_t Process_SavePluginConnect(UICONN_ENTRY_S* entry, const UIMSG_HEAD_S* head) {
  if (entry == nullptr || head == nullptr) return 1;
  if (entry->uiConnetType.load() != 0) return 0;  // the first packet fixed the marks
  const UIMSG_HEAD_S host = Support_ReadPacketHead(head);
  entry->uiSrcMark.store(host.uiSrcMark);
  entry->uiDestMark.store(host.uiDestMark);
  entry->uiConnetType.store(host.uiConnetType);
  if (host.uiSrcMark == MARK_PLUGIN) g_pluginConnections.fetch_add(1);
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_INFO, "[Save plugin socket connect][source :%d]:[dest mark :%d]:[connet type :%d]",
               static_cast<int>(host.uiSrcMark), static_cast<int>(host.uiDestMark),
               static_cast<int>(host.uiConnetType));
  return 0;
}

void Process_PluginConnectClosed(UICONN_ENTRY_S* entry) {
  if (entry == nullptr) return;
  // The entry is free once its socket word is 0; whoever swaps the socket out closes it, once.
  VosSocket s = 0;
  {
    std::lock_guard<std::mutex> guard(Support_LinkLock());
    s = entry->socket.load();
    Support_CloseEntryLocked(*entry);
  }
  const uint32_t type = entry->uiConnetType.load();
  const uint32_t source = entry->uiSrcMark.load();
  if (type == CONNECT_TYPE_ASYNC && source == MARK_PLUGIN) {
    lowerCount(g_pluginConnections);
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_WARN, "[plugin connection is disconnected from ui][fd is %d][%d]",
                 static_cast<int>(s), static_cast<int>(g_pluginConnections.load()));
  } else if (type == CONNECT_TYPE_ASYNC) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_WARN, "[Unkown connection is closed][fd is %d]", static_cast<int>(s));
  }
  entry->uiSrcMark.store(0);
  entry->uiDestMark.store(0);
  entry->uiConnetType.store(0);
  lowerCount(Support_PluginTable().count);
}

VosSocket Process_GetPluginConnectFd(const UIMSG_HEAD_S* head) {
  if (head == nullptr) return -1;
  const UIMSG_HEAD_S host = Support_ReadPacketHead(head);
  for (const UICONN_ENTRY_S& entry : Support_PluginTable().entries) {
    const VosSocket s = entry.socket.load();
    if (s != 0 && entry.uiSrcMark.load() == host.uiDestMark && entry.uiConnetType.load() == host.uiConnetType) {
      return s;
    }
  }
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR,
               "[Process plugin][Get plugin socket connect [source :%d]:[uiDestMark :%d]:[uiConnetType :%d]]",
               static_cast<int>(host.uiSrcMark), static_cast<int>(host.uiDestMark),
               static_cast<int>(host.uiConnetType));
  return -1;
}
