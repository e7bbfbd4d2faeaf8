// The other end of one client link, as the service would be: it reads the client's first
// packet whole, answers with the given bytes exactly as they are, then ends its side of the
// stream, so a client read that wants more ends at once instead of waiting out a deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

class AnsweringPeer {
 public:
  // Enters the new link {client, destMark, connectType} in the service table. `answer`
  // must outlive the peer.
  AnsweringPeer(uint32_t destMark, uint32_t connectType, const uint8_t* answer, size_t size);
  // Ends the link, waits for the peer and empties the service table.
  ~AnsweringPeer();
  AnsweringPeer(const AnsweringPeer&) = delete;
  AnsweringPeer& operator=(const AnsweringPeer&) = delete;

  bool linked() const { return clientEnd_ >= 0; }

 private:
  void serve();

  const uint8_t* answer_;
  size_t size_;
  int clientEnd_ = -1;
  int peerEnd_ = -1;
  std::thread thread_;
};
