// The service client's packet receiver and notification mapping on arbitrary byte streams:
// the bytes arrive on a local socket as a peer would send them, the receive task's packet
// step takes packet after packet into "FAST" until the stream ends, and the urgent reader
// decodes each one.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "client_layer.h"
#include "stream_io.h"
#include "ui_client_state.h"
#include "ui_conn_table.h"
#include "ui_msg_code.h"
#include "ui_receive_task.h"
#include "ui_startup.h"
#include "ui_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzClientLayerStarted()) __builtin_trap();

  int ends[2];
  if (!fuzzFedStream(data, size, ends)) return 0;

  UICONN_ENTRY_S entry;
  entry.uiSrcMark.store(MARK_UI);
  entry.uiDestMark.store(MARK_CSDK);
  entry.uiConnetType.store(CONNECT_TYPE_ASYNC);
  entry.socket.store(ends[1]);
  for (;;) {
    const int32_t body = Process_ReceivePacketProc(&entry);
    if (body < 0) break;
    if (static_cast<uint32_t>(body) > UIMSG_MAX_BODY_LEN) __builtin_trap();
    while (fuzzUrgentQueueCount() > 0) {
      uint32_t type = 0, show = 0;
      char text[UIMSG_KEY_BUFFER_SIZE];
      std::memset(text, 0x5A, sizeof text);  // no terminator but one the reader wrote
      if (Process_UrgentEventProcess(&type, text, &show) != 0) __builtin_trap();
      if (type > UIURGENT_TYPE_EXIT) __builtin_trap();
      if (type == UIURGENT_TYPE_IPSEC_STATUS && (show != 1 || std::memchr(text, '\0', sizeof text) == nullptr)) {
        __builtin_trap();
      }
    }
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return 0;
}
