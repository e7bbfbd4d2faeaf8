// The common course of a request to the service core: find the request link, build the
// packet, send it and wait for its answer. The request functions add their own argument
// checks, answer mapping and finish lines around it.
#pragma once

#include <cstdint>

#include "ui_msg_head.h"
#include "vos_socket.h"

// The log lines of one request function; every text begins with the function's area.
struct UiRequestLines {
  const char* area;         // "[Process ...]", for the allocation-failure line
  const char* linkFailure;  // the request link is missing
  const char* sendFailure;  // the send or the answer failed
};

// The packet to send: `bodyLength` body bytes, of which the first `fillLength` are taken from
// `fill` and the rest are zero.
struct UiRequestBody {
  const void* fill = nullptr;
  uint32_t fillLength = 0;
  uint32_t bodyLength = 0;
  bool secret = false;  // passwords or codes: the packet is wiped before it is freed
};

// An answer as received: head in host order, body and its length (the head's uiMsgLen).
class UiAnswer {
 public:
  UiAnswer() = default;
  ~UiAnswer();
  UiAnswer(const UiAnswer&) = delete;
  UiAnswer& operator=(const UiAnswer&) = delete;

  // Takes a received packet of `length` bytes (head and body); the previous one is freed.
  void take(char* packet, uint32_t length);

  const UIMSG_HEAD_S& head() const { return head_; }
  uint32_t code() const { return head_.uiMsgCode; }
  const char* body() const { return packet_ != nullptr ? packet_ + UIMSG_HEAD_LEN : nullptr; }
  uint32_t bodyLength() const { return bodyLength_; }

 private:
  void release();

  char* packet_ = nullptr;
  UIMSG_HEAD_S head_{};
  uint32_t bodyLength_ = 0;
};

// The request link to the service core ({client, core, sync}); -1 (after the link-failure
// line) when there is none.
VosSocket Support_RequestLink(const UiRequestLines& lines);

// Builds the packet {client, core, sync, module, code}, sends it on the request link and
// receives its answer within `timeoutMs`. 0 with the answer in `answer` (and the link in
// `link` when given); 1 after one log line when no answer arrived.
uint32_t Support_RunRequest(const UiRequestLines& lines, uint32_t module, uint32_t code, const UiRequestBody& body,
                            uint32_t timeoutMs, UiAnswer& answer, VosSocket* link = nullptr);

// Reads one further packet on the request link (an IPsec status, a packet a logout reads
// past) as Support_RecvPacket does.
int32_t Support_RecvOnRequestLink(VosSocket link, char** packet);

// A request link that a receive shut because the stream was out of step takes no more
// requests: the GUI is told with the closed-link event of a lost service link, so that it
// does not go on failing requests without a reason. Support_RunRequest and
// Support_RecvOnRequestLink do so.

// Builds the packet as above in a new buffer (freed with VOS_Free, or with
// Support_FreeSecretPacket when it holds secrets); null after the allocation-failure line.
char* Support_BuildRequest(const UiRequestLines& lines, uint32_t module, uint32_t code, const UiRequestBody& body,
                           uint32_t* packetLength);
