// Running one request of the service client against an answering peer and checking what
// every request promises its caller, whatever the answer held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "answering_peer.h"
#include "client_layer.h"
#include "fuzz_inputs.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"

inline void fuzzCheck(bool ok) {
  if (!ok) __builtin_trap();
}

// A key buffer filled with a mark, so a buffer left alone shows.
struct FuzzKey {
  char bytes[UIMSG_KEY_BUFFER_SIZE];
  FuzzKey() { std::memset(bytes, '#', sizeof bytes); }
  bool untouched() const {
    for (const char c : bytes) {
      if (c != '#') return false;
    }
    return true;
  }
  // Result 1: the key as the caller left it; result 0: the key left or a terminated text.
  void check(uint32_t result) const {
    fuzzCheck(result == 0 || result == 1);
    if (result == 1) fuzzCheck(untouched());
    if (result == 0) fuzzCheck(untouched() || strnlen(bytes, sizeof bytes) < sizeof bytes);
  }
};

// Picks the request from the input's first byte and runs `call(request)` while the peer
// answers on the request link with the rest of the input.
template <typename Request, typename Call>
int fuzzAnswerRequest(const uint8_t* data, size_t size, Call call) {
  if (!fuzzClientLayerStarted()) __builtin_trap();
  if (size == 0) return 0;
  AnsweringPeer peer(MARK_CSDK, CONNECT_TYPE_SYNC, data + 1, size - 1);
  if (!peer.linked()) return 0;
  call(fuzzPickRequest<Request>(data[0]));
  return 0;
}
