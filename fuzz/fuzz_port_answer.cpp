// The handshake's port request on arbitrary answers: the control endpoint's peer answers
// with the input's bytes as they are; a port is handed on only when it is one TCP can have.
#include "request_answer.h"
#include "ui_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzClientLayerStarted()) __builtin_trap();
  AnsweringPeer peer(MARK_RPC, CONNECT_TYPE_ASYNC, data, size);
  if (!peer.linked()) return 0;
  constexpr uint32_t kLeft = 0xFFFFFFFFu;
  uint32_t port = kLeft;
  uint32_t code = kLeft;
  const uint32_t result = Process_GetRemotePort(&port, &code);
  fuzzCheck(result <= 1);
  if (result == 1) fuzzCheck(port == kLeft && code == kLeft);
  if (port != kLeft) fuzzCheck(result == 0 && port != 0 && port <= 65535 && code == 0x10008);
  return 0;
}
