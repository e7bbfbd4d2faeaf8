// The update-start record on arbitrary contents and lengths: what the control endpoint
// receives is exactly one packet {client, control, async, PREF, 0x1000e} holding the record
// and one zero byte, or, for a record above the body limit, nothing at all.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "client_layer.h"
#include "request_answer.h"
#include "stream_io.h"
#include "ui_conn_table.h"
#include "ui_transport.h"
#include "ui_update.h"

namespace {

uint32_t be32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzClientLayerStarted()) __builtin_trap();
  if (size > kFuzzMaxStream) return 0;
  int ends[2];
  if (!fuzzSocketPair(ends)) return 0;
  if (Process_SaveConnect(ends[0], MARK_RPC, CONNECT_TYPE_ASYNC) != 0) __builtin_trap();

  static const uint8_t kEmpty = 0;
  const uint32_t result = Process_UpdateStart(size != 0 ? data : &kEmpty, static_cast<uint32_t>(size));
  Process_ClearConnectTable();
  ::shutdown(ends[0], SHUT_WR);
  std::vector<uint8_t> received;
  uint8_t chunk[4096];
  for (ssize_t n; (n = ::recv(ends[1], chunk, sizeof chunk, 0)) > 0;) received.insert(received.end(), chunk, chunk + n);
  ::close(ends[0]);
  ::close(ends[1]);

  if (size > UIMSG_MAX_BODY_LEN) {
    fuzzCheck(result == 1 && received.empty());
    return 0;
  }
  fuzzCheck(result == 0 && received.size() == UIMSG_HEAD_LEN + size + 1);
  const uint8_t* head = received.data();
  fuzzCheck(be32(head) == MARK_UI && be32(head + 4) == MARK_RPC && be32(head + 8) == CONNECT_TYPE_ASYNC &&
            be32(head + 12) == UIMSG_MODULE_PREF && be32(head + 16) == 0x1000e && be32(head + 20) == size + 1);
  fuzzCheck(size == 0 || std::memcmp(head + UIMSG_HEAD_LEN, data, size) == 0);
  fuzzCheck(received.back() == 0);
  return 0;
}
