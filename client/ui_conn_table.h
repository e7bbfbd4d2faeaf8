// The two connection tables that map (mark, connect type) to a socket: the service table
// (control endpoint and service core) and the plugin table (listener and plugin links).
// Every word is atomic: the receive tasks write them while the GUI thread reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui_msg_head.h"
#include "vos_socket.h"

constexpr uint32_t UICONN_MAX_ENTRIES = 10;

struct UICONN_ENTRY_S {
  std::atomic<uint32_t> uiSrcMark{0};
  std::atomic<uint32_t> uiDestMark{0};
  std::atomic<uint32_t> uiConnetType{0};
  std::atomic<VosSocket> socket{0};  // 0 marks an empty entry
  // The tasks using the socket, in steps of 2, and bit 0: its close was asked for
  // (ui_conn_close.h).
  std::atomic<uint32_t> uses{0};
};

struct UICONN_TABLE_S {
  std::atomic<VosSocket> listenSocket{0};
  std::atomic<uint32_t> listenPort{0};
  std::atomic<uint32_t> count{0};
  UICONN_ENTRY_S entries[UICONN_MAX_ENTRIES];
};

UICONN_TABLE_S& Support_ServiceTable();
UICONN_TABLE_S& Support_PluginTable();

// Socket of the service-table entry linking the client and `destMark` on `connectType`; -1 when none.
VosSocket Support_GetConnectFdByDest(uint32_t destMark, uint32_t connectType);
// Socket of the plugin-table entry from `srcMark` on `connectType`; -1 when none.
VosSocket Support_GetConnectFdBySource(uint32_t srcMark, uint32_t connectType);
// Socket of the service-table entry matching the head (wire order) in either direction; -1 when none.
VosSocket Support_GetConnectFdByMsgHead(const UIMSG_HEAD_S* head);

// Appends {client, destMark, connectType, socket} to the service table; 1 when it is full.
uint32_t Process_SaveConnect(VosSocket socket, uint32_t destMark, uint32_t connectType);
// Empties the service table, its listener fields included.
void Process_ClearConnectTable();
// Empties a table (the plugin listener clears its own at start).
void Support_ClearTable(UICONN_TABLE_S& table);
