// The receive task "RECV": it watches the service's asynchronous links, copies every
// notification addressed to the client into the queue "FAST", and reports a broken link
// with one closed-link event. The GUI's urgent thread reads "FAST" through
// Process_UrgentEventProcess. The task "SEND" forwards packets from the queue "SEND".
#pragma once

#include <cstdint>

#include "ui_conn_table.h"
#include "vos_socket.h"

// UIURGENT_TYPE: the event type handed to the GUI.
enum UIURGENT_TYPE : uint32_t {
  UIURGENT_TYPE_OTHER_URGENT = 0,  // kind 11, a code not listed
  UIURGENT_TYPE_LOGOUT = 1,        // 0xB0000: the gateway ended the login
  UIURGENT_TYPE_B0001 = 2,
  UIURGENT_TYPE_TUNNEL_LOST = 3,   // 0xB0002: the tunnel was not re-established
  UIURGENT_TYPE_IPSEC_STATUS = 4,  // kind 8
  UIURGENT_TYPE_VNIC_ERROR = 5,    // 0xB0003
  UIURGENT_TYPE_DHCP_ERROR = 6,    // 0xB0004
  UIURGENT_TYPE_EXIT = 7,          // any other kind, the closed-link event included
};

constexpr uint32_t UIRECV_MAX_SOCKETS = 64;

// The sockets "RECV" waits on: the asynchronous service links, rebuilt whenever the table's
// asynchronous sockets change.
struct UIRECV_SOCKET_SET_S {
  VosSocket sockets[UIRECV_MAX_SOCKETS] = {};
  uint32_t count = 0;
  VosSocket highest = 0;  // never decreases
  uint32_t builtCount = 0;  // the table's count at the last build
};

// Task entry of "RECV": runs until a service link breaks, the wait fails or the client exits.
void Process_ReceiveThread();
// Rebuilds the set when the table's asynchronous sockets changed; hands out the highest socket.
void Process_SocketInit(UIRECV_SOCKET_SET_S* set, VosSocket* highest);
// Receives one packet on the entry's socket and queues it when it is for the client; the
// body length, -1 when the link broke.
int32_t Process_ReceivePacketProc(UICONN_ENTRY_S* entry);
// Queues the closed-link event unless the exit flag is set.
void Process_PostCloseEvent();
// Waits for the next packet in "FAST" and decodes it; text (256 bytes) and show type are
// written only for an IPsec status. 0, or 1 on a null argument or a failed read.
uint32_t Process_UrgentEventProcess(uint32_t* type, char* text, uint32_t* showType);
// Maps one packet's answer code as Process_UrgentEventProcess does; the IPsec key is
// copied into `text` and the show type set only for kind 8.
uint32_t Support_UrgentTypeOf(uint32_t code, char* text, uint32_t* showType);
// Task entry of "SEND": forwards queued packets for the life of the process.
void Process_SendThread();
