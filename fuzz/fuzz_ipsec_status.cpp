// The IPsec login's status messages on arbitrary streams: the login goes to a peer that
// answers with the input's bytes as they are, and the status reader takes message after
// message, as the login dialog does, until a read fails or the tunnel is up.
#include <cstring>

#include "request_answer.h"
#include "ui_ipsec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzClientLayerStarted()) __builtin_trap();
  AnsweringPeer peer(MARK_CSDK, CONNECT_TYPE_SYNC, data, size);
  if (!peer.linked()) return 0;
  UIIPSEC_LOGIN_INFO_S info{};
  std::strcpy(info.szServerAddr, "lns.example.test");
  std::strcpy(info.szUserName, "alice");
  std::strcpy(info.szPassword, "secret");
  if (Process_IpsecLogin(&info) != 0) return 0;
  // Every status read takes a whole head at least, so the stream bounds the loop.
  for (size_t read = 0; read <= size / UIMSG_HEAD_LEN; ++read) {
    FuzzKey key;
    constexpr uint32_t kLeft = 7;
    uint32_t state = kLeft;
    uint32_t done = kLeft;
    const uint32_t result = Process_IpsecLoginReceive(key.bytes, &state, &done);
    key.check(result);
    if (result != 0) break;
    fuzzCheck((state == kLeft || state <= 1) && done <= 1);
    if (done == 1) break;
  }
  return 0;
}
