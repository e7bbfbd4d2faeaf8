#include "ui_conn_table.h"

#include <winsock2.h>

#include "ddm_log.h"
#include "ui_conn_close.h"

namespace {

UICONN_TABLE_S g_serviceTable;
UICONN_TABLE_S g_pluginTable;

bool entryMatches(const UICONN_ENTRY_S& entry, uint32_t connectType) {
  return entry.socket.load() != 0 && entry.uiConnetType.load() == connectType;
}

}  // namespace

UICONN_TABLE_S& Support_ServiceTable() { return g_serviceTable; }
UICONN_TABLE_S& Support_PluginTable() { return g_pluginTable; }

VosSocket Support_GetConnectFdByDest(uint32_t destMark, uint32_t connectType) {
  for (const UICONN_ENTRY_S& entry : g_serviceTable.entries) {
    if (!entryMatches(entry, connectType)) continue;
    const uint32_t src = entry.uiSrcMark.load();
    const uint32_t dest = entry.uiDestMark.load();
    if ((src == destMark && dest == MARK_UI) || (src == MARK_UI && dest == destMark)) return entry.socket.load();
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
               "[Support get connect fd by dest][get i socket connect [dest mark is %d]:[connet type is %d]]",
               static_cast<int>(destMark), static_cast<int>(connectType));
  return -1;
}

VosSocket Support_GetConnectFdBySource(uint32_t srcMark, uint32_t connectType) {
  if (srcMark == MARK_PLUGIN) {
    for (const UICONN_ENTRY_S& entry : g_pluginTable.entries) {
      if (entryMatches(entry, connectType) && entry.uiSrcMark.load() == srcMark) return entry.socket.load();
    }
  }
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR,
               "[Support get connect fd by source][get i socket connect [source mark is %d]:[connet type is %d]]",
               static_cast<int>(srcMark), static_cast<int>(connectType));
  return -1;
}

VosSocket Support_GetConnectFdByMsgHead(const UIMSG_HEAD_S* head) {
  if (head == nullptr) return -1;
  const UIMSG_HEAD_S host = Support_ReadPacketHead(head);
  for (const UICONN_ENTRY_S& entry : g_serviceTable.entries) {
    if (!entryMatches(entry, host.uiConnetType)) continue;
    const uint32_t src = entry.uiSrcMark.load();
    const uint32_t dest = entry.uiDestMark.load();
    if ((src == host.uiSrcMark && dest == host.uiDestMark) || (src == host.uiDestMark && dest == host.uiSrcMark)) {
      return entry.socket.load();
    }
  }
  DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR,
               "[Support get connect fd by message head][get ui socket connect [source mark is %d]:[dest mark is "
               "%d]:[connet type is %d]]",
               static_cast<int>(host.uiSrcMark), static_cast<int>(host.uiDestMark),
               static_cast<int>(host.uiConnetType));
  return -1;
}

uint32_t Process_SaveConnect(VosSocket socket, uint32_t destMark, uint32_t connectType) {
  const uint32_t index = g_serviceTable.count.load();
  if (index >= UICONN_MAX_ENTRIES) return 1;
  UICONN_ENTRY_S& entry = g_serviceTable.entries[index];
  entry.uiSrcMark.store(MARK_UI);
  entry.uiDestMark.store(destMark);
  entry.uiConnetType.store(connectType);
  Support_OpenEntry(entry, socket);  // last: a reader that sees the socket sees the marks
  g_serviceTable.count.store(index + 1);
  return 0;
}

void Support_ClearTable(UICONN_TABLE_S& table) {
  for (UICONN_ENTRY_S& entry : table.entries) {
    entry.socket.store(0);
    entry.uiSrcMark.store(0);
    entry.uiDestMark.store(0);
    entry.uiConnetType.store(0);
  }
  table.count.store(0);
  table.listenSocket.store(0);
  table.listenPort.store(0);
}

void Process_ClearConnectTable() { Support_ClearTable(g_serviceTable); }
