// The handshake with the background service: the control endpoint announces the port of
// the service core, the client opens its request link and its notification link there and
// wakes the receive task; and the orderly exit that closes every link.
#pragma once

#include <cstdint>

constexpr uint16_t UI_CONTROL_PORT = 29191;

// Out state of Process_MainSocketConnectRPC.
enum UI_CONNECT_STATE : uint32_t {
  UI_CONNECT_STATE_NONE = 0,         // not connected: a failed step, or the service refused
  UI_CONNECT_STATE_CONNECTED = 1,
  UI_CONNECT_STATE_UNREACHABLE = 2,  // the control endpoint could not be reached
};

// The handshake. Result 1 with state 2: the service is not reachable; 1 with state 0: the
// port request or a core link failed; 0 with state 1: connected; 0 with state 0: refused,
// and the 256-byte key buffer holds the refusal's key.
uint32_t Process_MainSocketConnectRPC(char* key, uint32_t* state);
// Asks the control endpoint for the core's port; the answer code, and on 0x10008 the port.
uint32_t Process_GetRemotePort(uint32_t* port, uint32_t* code);
// The operating system's user name of the process into 32 bytes; 1 when it is empty.
uint32_t Process_GetLoginUser(char* buffer);
// The folder of the running client executable, without the separator before the file
// name, into 260 bytes; empty and 1 when the program is not the client.
uint32_t Process_GetInstallPath(char* buffer);

// Sets the exit flag, then closes every service link and every plugin connection.
void Process_CloseAllSockets();
void Process_SocketClose();
void Process_PluginSocketClose();
