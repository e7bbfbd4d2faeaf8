// The plugin side on arbitrary byte streams: the bytes arrive on a plugin connection as the
// plugin would send them, the listener's packet step takes packet after packet (recording
// the connection's marks from its first packet and queueing the events for the GUI), and
// the GUI's event reader decodes each event, login record included. The stream is parsed
// here too, apart from the client, and every step must agree with that parse.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "client_layer.h"
#include "request_answer.h"
#include "stream_io.h"
#include "ui_conn_close.h"
#include "ui_plugin.h"
#include "ui_plugin_state.h"
#include "ui_transport.h"

namespace {

constexpr uint8_t kPreset = 0xA5;

struct Expected {
  uint32_t srcMark, destMark, connectType, code;
  const uint8_t* body;
  uint32_t length;
};

uint32_t be32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// The whole packets at the stream's start, up to the first one the receiver must refuse
// (cut short, or a body above the limit).
std::vector<Expected> parseStream(const uint8_t* data, size_t size) {
  std::vector<Expected> packets;
  size_t at = 0;
  while (size - at >= UIMSG_HEAD_LEN) {
    const uint8_t* head = data + at;
    const uint32_t length = be32(head + 20);
    if (length > UIMSG_MAX_BODY_LEN || size - at - UIMSG_HEAD_LEN < length) break;
    packets.push_back({be32(head), be32(head + 4), be32(head + 8), be32(head + 16), head + UIMSG_HEAD_LEN, length});
    at += UIMSG_HEAD_LEN + length;
  }
  return packets;
}

bool startPluginQueues() { return fuzzClientLayerStarted() && Process_PluginQueueInit() == 0; }

uint32_t eventCount() {
  uint32_t count = 0;
  VOS_QueMsgNumGet(uiplugin::g_eventQueue.load(), &count);
  return count;
}

// The event the GUI reads for `packet`: its type and, for a login with a body, the copy.
void checkEvent(const Expected& packet) {
  fuzzCheck(eventCount() == 1);
  uint32_t type = 99;
  UIPLUGIN_LOGIN_S login;
  std::memset(&login, kPreset, sizeof login);
  fuzzCheck(Process_PluginEventProcess(&type, &login) == 0);
  fuzzCheck(type == (packet.code >= 1 && packet.code <= 9 ? packet.code : 0));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&login);
  const uint32_t copied = packet.code == 1 ? std::min<uint32_t>(packet.length, sizeof login) : 0;
  fuzzCheck(copied == 0 || std::memcmp(bytes, packet.body, copied) == 0);
  for (size_t i = copied; i < sizeof login; ++i) fuzzCheck(bytes[i] == kPreset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = startPluginQueues();
  if (!started) __builtin_trap();

  int ends[2];
  if (!fuzzFedStream(data, size, ends)) return 0;

  UICONN_TABLE_S& table = Support_PluginTable();
  UICONN_ENTRY_S& entry = table.entries[0];
  Support_OpenEntry(entry, ends[1]);
  table.count.fetch_add(1);

  const std::vector<Expected> packets = parseStream(data, size);
  const Expected* marks = nullptr;  // the packet whose marks the entry keeps
  for (const Expected& packet : packets) {
    fuzzCheck(Process_ReceivePluginPacketProc(&entry) == static_cast<int32_t>(packet.length));
    if (marks == nullptr || marks->connectType == 0) marks = &packet;
    fuzzCheck(entry.uiSrcMark.load() == marks->srcMark && entry.uiDestMark.load() == marks->destMark &&
              entry.uiConnetType.load() == marks->connectType);
    if (packet.destMark == MARK_UI && packet.connectType == CONNECT_TYPE_ASYNC) {
      checkEvent(packet);
    } else {
      fuzzCheck(eventCount() == 0);
    }
  }
  fuzzCheck(Process_ReceivePluginPacketProc(&entry) == -1);
  Process_PluginConnectClosed(&entry);  // closes the connection's end
  fuzzCheck(entry.socket.load() == 0 && table.count.load() == 0);
  ::close(ends[0]);
  return 0;
}
