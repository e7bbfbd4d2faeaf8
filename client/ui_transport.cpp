#include "ui_transport.h"

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "ddm_log.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_transport_testing.h"
#include "vos_bounds.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kRequestTimeoutMs = 40000;
constexpr uint32_t kLogoutTimeoutMs = 90000;
constexpr uint32_t kPacketRestTimeoutMs = 40000;
constexpr VosMid kPacketMid = 0;

std::atomic<uint32_t> g_requestTimeoutMs{kRequestTimeoutMs};
std::atomic<uint32_t> g_logoutTimeoutMs{kLogoutTimeoutMs};
std::atomic<uint32_t> g_packetRestTimeoutMs{kPacketRestTimeoutMs};

using Clock = std::chrono::steady_clock;

// One deadline for a whole answer. The socket's receive time-out is armed with the time left
// and armed again only once a sixty-fourth of it has passed, so a quick answer costs one
// option call while a peer that trickles bytes is still held to the deadline (give or take
// that sixty-fourth).
struct Deadline {
  Clock::time_point end;
  uint32_t armedMs = 0;  // 0: not armed yet
};

// Receives exactly `length` bytes; true when all came. With a deadline every receive waits at
// most about the time left; without one each receive waits as the socket's own time-out
// allows. `taken` (optional) counts the bytes received, whole or not.
bool receiveAll(VosSocket socket, char* buffer, uint32_t length, Deadline* deadline, uint32_t* taken = nullptr) {
  uint32_t received = 0;
  const auto done = [&](bool whole) {
    if (taken != nullptr) *taken = received;
    return whole;
  };
  while (received < length) {
    if (deadline != nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline->end - Clock::now()).count();
      if (left <= 0) return done(false);
      const uint32_t leftMs = static_cast<uint32_t>(left);
      if (deadline->armedMs == 0 || deadline->armedMs - leftMs > deadline->armedMs / 64) {
        if (VOS_RcvTimeoutSet(socket, leftMs) != 0) return done(false);
        deadline->armedMs = leftMs;
      }
    }
    const int got = VOS_Recv(socket, buffer + received, static_cast<int>(length - received), 0);
    if (got < 0 && VOS_GetSockErrNo() == WSAEINTR) continue;  // a signal, not the peer
    if (got <= 0) return done(false);
    received += static_cast<uint32_t>(got);
  }
  return done(true);
}

// A receive that gave up on a packet it had begun, or on a head whose body it does not take,
// leaves the stream out of step: the rest would be read as the next packet (a later request
// would take an earlier answer's tail for its own). Such a link is shut down, both ways, and
// takes nothing more, what it still held dropped unread; the caller learns it through
// `linkShut`.
void shutOutOfStep(VosSocket socket, bool* linkShut) {
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Link out of step after a packet taken in part, shut down, fd is %d",
               static_cast<int>(socket));
  VOS_Shutdown(socket, SD_BOTH);
  char scratch[4096];
  for (;;) {
    u_long pending = 0;
    if (VOS_Ioctlsocket(socket, FIONREAD, &pending) != 0 || pending == 0) break;
    const int take = pending < sizeof scratch ? static_cast<int>(pending) : static_cast<int>(sizeof scratch);
    if (VOS_Recv(socket, scratch, take, 0) <= 0) break;
  }
  if (linkShut != nullptr) *linkShut = true;
}

// The rest of a packet whose first byte has come: it gets a deadline of its own, so a peer
// that stops halfway cannot block a receive task for ever. Bytes already waiting are taken
// without touching the socket's time-out; only a wait arms the deadline, and the socket's own
// time-out comes back afterwards.
class PacketRest {
 public:
  explicit PacketRest(VosSocket socket) : socket_(socket) {}
  ~PacketRest() {
    if (armed_) Support_SetRecvTimeout(socket_, ownTimeoutMs_);
  }
  PacketRest(const PacketRest&) = delete;
  PacketRest& operator=(const PacketRest&) = delete;

  bool receive(char* buffer, uint32_t length) {
    if (length == 0) return true;
    if (!armed_) {
      u_long pending = 0;
      if (VOS_Ioctlsocket(socket_, FIONREAD, &pending) == 0 && pending >= length) {
        return receiveAll(socket_, buffer, length, nullptr);
      }
      if (!arm()) return false;
    }
    return receiveAll(socket_, buffer, length, &deadline_);
  }

 private:
  bool arm() {
    int size = static_cast<int>(sizeof ownTimeoutMs_);
    if (VOS_Getsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ownTimeoutMs_), &size) != 0) {
      return false;
    }
    deadline_.end = Clock::now() + std::chrono::milliseconds(g_packetRestTimeoutMs.load());
    armed_ = true;
    return true;
  }

  VosSocket socket_;
  bool armed_ = false;
  uint32_t ownTimeoutMs_ = 0;
  Deadline deadline_;
};

// Sends all of the buffer: the system may take only part of a packet at a time.
bool sendAll(VosSocket socket, const char* buffer, uint32_t length) {
  uint32_t sent = 0;
  while (sent < length) {
    const int put = VOS_Send(socket, buffer + sent, static_cast<int>(length - sent), 0);
    if (put < 0 && VOS_GetSockErrNo() == WSAEINTR) continue;
    if (put <= 0) return false;
    sent += static_cast<uint32_t>(put);
  }
  return true;
}

// Drops the whole packets that already wait on a request link (late answers to earlier
// requests), so the answer read after the next send is that request's own. False when one
// of them could not be taken whole: the link is then shut.
bool dropWaitingPackets(VosSocket socket, bool* linkShut) {
  for (;;) {
    u_long pending = 0;
    if (VOS_Ioctlsocket(socket, FIONREAD, &pending) != 0 || pending == 0) return true;
    char* packet = nullptr;
    bool shut = false;
    if (Support_RecvPacketEx(socket, &packet, &shut) < 0) {
      if (linkShut != nullptr) *linkShut = shut;
      return !shut;
    }
    VOS_Free(packet);
  }
}

// A buffer for a packet with `bodyLength` body bytes and one zero byte after it, head copied in.
char* allocatePacket(const char* head, uint32_t bodyLength) {
  const uint32_t size = UIMSG_HEAD_LEN + bodyLength + 1;
  char* packet = static_cast<char*>(VOS_Malloc(kPacketMid, size));
  if (packet == nullptr) return nullptr;
  // Only the zero byte needs writing: a buffer is handed out only once its whole body came.
  std::memcpy(packet, head, UIMSG_HEAD_LEN);
  packet[size - 1] = '\0';
  return packet;
}

uint32_t failSyncSend(VosSocket socket, char* packet) {
  if (packet != nullptr) VOS_Free(packet);
  Support_SetRecvTimeout(socket, 0);
  return 1;
}

}  // namespace

void uiTransportTestingSetTimeouts(uint32_t requestMs, uint32_t logoutMs, uint32_t packetRestMs) {
  g_requestTimeoutMs.store(requestMs != 0 ? requestMs : kRequestTimeoutMs);
  g_logoutTimeoutMs.store(logoutMs != 0 ? logoutMs : kLogoutTimeoutMs);
  g_packetRestTimeoutMs.store(packetRestMs != 0 ? packetRestMs : kPacketRestTimeoutMs);
}

uint32_t Support_RequestTimeoutMs() { return g_requestTimeoutMs.load(); }
uint32_t Support_LogoutRequestTimeoutMs() { return g_logoutTimeoutMs.load(); }

uint32_t Support_SyncSend(VosSocket socket, const char* packet, uint32_t packetLength, char** answer,
                          uint32_t* answerLength, uint32_t timeoutMs) {
  return Support_SyncSendEx(socket, packet, packetLength, answer, answerLength, timeoutMs, nullptr);
}

uint32_t Support_SyncSendEx(VosSocket socket, const char* packet, uint32_t packetLength, char** answer,
                            uint32_t* answerLength, uint32_t timeoutMs, bool* linkShut) {
  if (linkShut != nullptr) *linkShut = false;
  if (packet == nullptr || answer == nullptr || answerLength == nullptr) return 1;
  if (!dropWaitingPackets(socket, linkShut)) return 1;
  if (!sendAll(socket, packet, packetLength)) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Fail To Send Msg , fd is %d", static_cast<int>(socket));
    return 1;
  }
  Deadline deadline{Clock::now() + std::chrono::milliseconds(timeoutMs)};
  Deadline* limit = timeoutMs != 0 ? &deadline : nullptr;

  // From the answer's first byte on, every failure leaves the link out of step.
  char head[UIMSG_HEAD_LEN];
  uint32_t taken = 0;
  if (!receiveAll(socket, head, UIMSG_HEAD_LEN, limit, &taken)) {
    if (taken != 0) shutOutOfStep(socket, linkShut);
    return failSyncSend(socket, nullptr);
  }
  const uint32_t bodyLength = Support_ReadPacketHead(head).uiMsgLen;
  if (bodyLength > UIMSG_MAX_BODY_LEN) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Answer body of %u bytes above the limit of %u, fd is %d",
                 bodyLength, UIMSG_MAX_BODY_LEN, static_cast<int>(socket));
    shutOutOfStep(socket, linkShut);
    return failSyncSend(socket, nullptr);
  }
  char* buffer = allocatePacket(head, bodyLength);
  if (buffer == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "Malloc failed");
    shutOutOfStep(socket, linkShut);
    return failSyncSend(socket, nullptr);
  }
  if (!receiveAll(socket, buffer + UIMSG_HEAD_LEN, bodyLength, limit)) {
    shutOutOfStep(socket, linkShut);
    return failSyncSend(socket, buffer);
  }
  Support_SetRecvTimeout(socket, 0);
  *answer = buffer;
  *answerLength = UIMSG_HEAD_LEN + bodyLength;
  return 0;
}

int32_t Support_RecvPacket(VosSocket socket, char** packet) { return Support_RecvPacketEx(socket, packet, nullptr); }

int32_t Support_RecvPacketEx(VosSocket socket, char** packet, bool* linkShut) {
  if (linkShut != nullptr) *linkShut = false;
  if (packet == nullptr) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Input Null Pointer");
    return -1;
  }
  // The first bytes wait as long as the socket's own time-out allows; the rest has a deadline.
  // From the first byte on, every failure leaves the link out of step.
  char head[UIMSG_HEAD_LEN];
  int first = VOS_Recv(socket, head, static_cast<int>(UIMSG_HEAD_LEN), 0);
  while (first < 0 && VOS_GetSockErrNo() == WSAEINTR) first = VOS_Recv(socket, head, static_cast<int>(UIMSG_HEAD_LEN), 0);
  if (first <= 0) return -1;
  const auto outOfStep = [&](char* taken) {
    if (taken != nullptr) VOS_Free(taken);
    shutOutOfStep(socket, linkShut);
    return -1;
  };
  PacketRest rest(socket);
  if (!rest.receive(head + first, UIMSG_HEAD_LEN - static_cast<uint32_t>(first))) return outOfStep(nullptr);
  const uint32_t bodyLength = Support_ReadPacketHead(head).uiMsgLen;
  if (static_cast<int32_t>(bodyLength) < 0) return outOfStep(nullptr);
  if (bodyLength > UIMSG_MAX_BODY_LEN) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Packet body of %u bytes above the limit of %u, fd is %d",
                 bodyLength, UIMSG_MAX_BODY_LEN, static_cast<int>(socket));
    return outOfStep(nullptr);
  }
  char* buffer = allocatePacket(head, bodyLength);
  if (buffer == nullptr) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Malloc failed");
    return outOfStep(nullptr);
  }
  if (!rest.receive(buffer + UIMSG_HEAD_LEN, bodyLength)) return outOfStep(buffer);
  *packet = buffer;
  return static_cast<int32_t>(bodyLength);
}

int Support_SendPacket(VosSocket socket, const char* buffer, int length) {
  if (buffer == nullptr || length < 0 || !sendAll(socket, buffer, static_cast<uint32_t>(length))) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "PUB send packet failed, fd:%d!", static_cast<int>(socket));
    return -1;
  }
  return length;
}

uint32_t Support_ConnectLocal(uint16_t port, VosSocket* socket) {
  if (socket == nullptr) return 1;
  const VosSocket s = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  if (s == VOS_INVALID_SOCKET) {
    DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "Fail to create socket");
    return 1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (VOS_Connect(s, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof address)) != 0) {
    VOS_CloseSocket(s);
    return 1;
  }
  const int noDelay = 1;
  VOS_SetSockOpt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 static_cast<int>(sizeof noDelay));
  *socket = s;
  return 0;
}

int Support_SetRecvTimeout(VosSocket socket, uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return VOS_SetSockOpt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                        static_cast<int>(sizeof value));
}

int Support_SetSendTimeout(VosSocket socket, uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return VOS_SetSockOpt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value),
                        static_cast<int>(sizeof value));
}

uint32_t Process_ConnectAndSave(uint16_t port, uint32_t destMark, uint32_t connectType, VosSocket* socket) {
  if (socket == nullptr) return 1;
  VosSocket s = 0;
  if (Support_ConnectLocal(port, &s) != 0) return 1;
  if (Process_SaveConnect(s, destMark, connectType) != 0) {
    VOS_Shutdown(s, SD_BOTH);
    VOS_CloseSocket(s);
    return 1;
  }
  *socket = s;
  return 0;
}

int Process_ResetRecvBuffer(VosSocket socket) {
  int inForce = 0;
  int length = static_cast<int>(sizeof inForce);
  if (VOS_Getsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&inForce), &length) != 0) return -1;
  const int zero = 0;
  VOS_SetSockOpt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&zero), static_cast<int>(sizeof zero));
  int result = VOS_SetSockOpt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&inForce),
                              static_cast<int>(sizeof inForce));
  // Linux reports twice the size it was given: set half, or the buffer grows on every call.
  int now = 0;
  length = static_cast<int>(sizeof now);
  if (result == 0 && VOS_Getsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&now), &length) == 0 &&
      now > inForce) {
    const int half = inForce / 2;
    result = VOS_SetSockOpt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&half),
                            static_cast<int>(sizeof half));
  }
  return result;
}

void Support_FreeSecretPacket(char* packet, uint32_t packetLength) {
  if (packet == nullptr) return;
  VOS_memset_s(packet, packetLength, 0, packetLength);
  VOS_Free(packet);
}
