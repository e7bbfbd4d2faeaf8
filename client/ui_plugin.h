// The plugin listener: a loopback endpoint for the browser plugin (first port 29192), its
// tasks "PLUG" (set-up), "PLUR" (accept and receive) and "PLUS" (send), the queues "PLUF"
// (events for the GUI) and "PLUS", and the four sends to the plugin.
#pragma once

#include <cstdint>

#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_plugin_records.h"

constexpr uint32_t UIPLUGIN_FIRST_PORT = 29192;
constexpr uint32_t UIPLUGIN_QUEUE_LENGTH = 4096;
constexpr uint32_t UIPLUGIN_SEND_BUFFER_SIZE = 8192;

// Clears the plugin table and starts "PLUG"; 0 or 1.
uint32_t Process_CreatePluginThread();
// Task entry of "PLUG": the queues, the tasks and the listener, then it ends.
void Process_PluginThread(uint32_t, uint32_t, uint32_t, uint32_t);
uint32_t Process_PluginQueueInit();
uint32_t Process_PluginThreadInit();
// Binds 127.0.0.1 from `firstPort` upward (never past 65535) and listens; wakes "PLUR". 0 or 1.
uint32_t Process_PluginListen(uint32_t firstPort);
// Task entry of "PLUR".
void Process_PluginRecvThread(uint32_t, uint32_t, uint32_t, uint32_t);
// Reads one packet of a connection, records the marks, queues events; the body length or -1.
int32_t Process_ReceivePluginPacketProc(UICONN_ENTRY_S* entry);
// Records the marks (host order) from a connection's first packet (head in wire order); 1 for null.
uint32_t Process_SavePluginConnect(UICONN_ENTRY_S* entry, const UIMSG_HEAD_S* head);
// Closes the connection and frees its entry.
void Process_PluginConnectClosed(UICONN_ENTRY_S* entry);
// Socket of the entry whose source mark is the head's destination and whose type is the head's; -1.
VosSocket Process_GetPluginConnectFd(const UIMSG_HEAD_S* head);
// Task entry of "PLUS": forwards packets from the queue "PLUS".
void Process_PluginSendThread(uint32_t, uint32_t, uint32_t, uint32_t);
// Sends one packet copied from the queue "PLUS" (`length` bytes); 0, or 1 when its head's
// length disagrees with what was copied or the send fails.
uint32_t Process_PluginSendPacket(const char* packet, uint32_t length);

// Waits for the next plugin event; its type (0 for an unknown code) and, for a login, the record.
uint32_t Process_PluginEventProcess(uint32_t* eventType, UIPLUGIN_LOGIN_S* login);

uint32_t Process_SendTipToPlugin(uint32_t code, const UIPLUGIN_TIP_S* tip);
uint32_t Process_SendInfoToPlugin(const UIPLUGIN_INFO_S* info);
uint32_t Process_SendLoginRetToPlugin(const UIPLUGIN_LOGIN_RET_S* loginRet);
uint32_t Process_SendLoginoutToPlugin();

// The count of live connections whose source mark is the plugin's (only logged).
uint32_t Support_PluginConnectionCount();
