#include "answering_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "client_layer.h"
#include "stream_io.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"

AnsweringPeer::AnsweringPeer(uint32_t destMark, uint32_t connectType, const uint8_t* answer, size_t size)
    : answer_(answer), size_(size) {
  int ends[2];
  if (!fuzzSocketPair(ends)) return;
  if (Process_SaveConnect(ends[0], destMark, connectType) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  clientEnd_ = ends[0];
  peerEnd_ = ends[1];
  thread_ = std::thread([this] { serve(); });
}

AnsweringPeer::~AnsweringPeer() {
  if (!linked()) return;
  ::shutdown(clientEnd_, SHUT_RDWR);  // wakes the peer, whatever it waits for
  thread_.join();
  Process_ClearConnectTable();
  ::close(clientEnd_);
  ::close(peerEnd_);
  fuzzDrainUrgentQueue();
}

void AnsweringPeer::serve() {
  uint8_t head[UIMSG_HEAD_LEN];
  if (!fuzzReceiveAll(peerEnd_, head, sizeof head)) return;
  std::vector<uint8_t> body(Support_ReadPacketHead(head).uiMsgLen);
  if (!fuzzReceiveAll(peerEnd_, body.data(), body.size())) return;
  fuzzSendAll(peerEnd_, answer_, size_);
  ::shutdown(peerEnd_, SHUT_WR);
  // Whatever the client sends after the answer is taken, so its sends never block.
  uint8_t rest[4096];
  while (::recv(peerEnd_, rest, sizeof rest, 0) > 0) {
  }
}
