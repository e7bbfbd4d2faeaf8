// Sending and receiving packets on the local links: one packet per call, answers received
// into one allocation sized from the head.
#pragma once

#include <cstdint>

#include "vos_socket.h"

// The largest body taken from a peer; the largest legitimate answer body is 36,996 bytes.
constexpr uint32_t UIMSG_MAX_BODY_LEN = 64 * 1024;

// Time-outs of one whole answer, as the requests pass them.
uint32_t Support_RequestTimeoutMs();        // 40 s
uint32_t Support_LogoutRequestTimeoutMs();  // 90 s, the SSL logout

// Sends `packet` and receives its answer into a new buffer (caller frees with VOS_Free);
// the answer length counts head and body. The whole answer has one deadline of `timeoutMs`.
// Whole packets already waiting (late answers) are dropped first. A failure after part of
// an answer came, or on a head whose body is not taken, shuts the link down: it would
// otherwise hand the rest to the next request as its answer.
uint32_t Support_SyncSend(VosSocket socket, const char* packet, uint32_t packetLength, char** answer,
                          uint32_t* answerLength, uint32_t timeoutMs);
// Receives one packet into a new buffer (caller frees); the body length, -1 on failure. A
// failure after the packet's first byte shuts the link down, as Support_SyncSend does.
int32_t Support_RecvPacket(VosSocket socket, char** packet);
// The two with `linkShut` (optional) set to whether the call shut the link.
uint32_t Support_SyncSendEx(VosSocket socket, const char* packet, uint32_t packetLength, char** answer,
                            uint32_t* answerLength, uint32_t timeoutMs, bool* linkShut);
int32_t Support_RecvPacketEx(VosSocket socket, char** packet, bool* linkShut);
// Sends the whole buffer; the bytes sent, -1 on failure.
int Support_SendPacket(VosSocket socket, const char* buffer, int length);
// A TCP socket connected to 127.0.0.1:port.
uint32_t Support_ConnectLocal(uint16_t port, VosSocket* socket);
int Support_SetRecvTimeout(VosSocket socket, uint32_t milliseconds);
int Support_SetSendTimeout(VosSocket socket, uint32_t milliseconds);

// Support_ConnectLocal, then Process_SaveConnect; the table is unchanged when the connect fails.
uint32_t Process_ConnectAndSave(uint16_t port, uint32_t destMark, uint32_t connectType, VosSocket* socket);
// Sets the receive buffer to 0 and back to the size that was in force.
int Process_ResetRecvBuffer(VosSocket socket);

// Frees a request packet that held secrets (passwords, codes) after wiping it.
void Support_FreeSecretPacket(char* packet, uint32_t packetLength);
