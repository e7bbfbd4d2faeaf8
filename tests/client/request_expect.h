// Checks shared by the tests of the request functions: the request's head as the service
// received it, and a key buffer whose untouched state can be recognised.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peer_packet.h"
#include "ui_msg_code.h"

// The packet is {client, core, sync, module, code} with `bodyLength` body bytes.
inline void expectRequestHead(const trelvio::peers::Bytes& packet, uint32_t module, uint32_t code,
                              uint32_t bodyLength) {
  ASSERT_EQ(trelvio::peers::kHeadSize + bodyLength, packet.size());
  const trelvio::peers::PacketHead head = trelvio::peers::decodeHead(packet.data());
  EXPECT_EQ(trelvio::peers::kMarkUi, head.srcMark);
  EXPECT_EQ(trelvio::peers::kMarkCsdk, head.destMark);
  EXPECT_EQ(trelvio::peers::kConnectSync, head.connectType);
  EXPECT_EQ(module, head.module);
  EXPECT_EQ(code, head.code);
  EXPECT_EQ(bodyLength, head.length);
}

// The body of a received packet.
inline trelvio::peers::Bytes bodyOf(const trelvio::peers::Bytes& packet) {
  return packet.size() > trelvio::peers::kHeadSize
             ? trelvio::peers::Bytes(packet.begin() + trelvio::peers::kHeadSize, packet.end())
             : trelvio::peers::Bytes{};
}

// A record's bytes, to compare with what was sent.
template <typename Record>
trelvio::peers::Bytes bytesOf(const Record& record) {
  const auto* at = reinterpret_cast<const uint8_t*>(&record);
  return trelvio::peers::Bytes(at, at + sizeof record);
}

// A 256-byte key buffer, filled with a mark so that an untouched buffer shows.
struct KeyBuffer {
  static constexpr const char* kUntouched = "untouched";
  KeyBuffer() {
    std::memset(bytes, '#', sizeof bytes);
    std::memcpy(bytes, kUntouched, std::strlen(kUntouched) + 1);
  }
  std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
  bool untouched() const {
    KeyBuffer fresh;
    return std::memcmp(fresh.bytes, bytes, sizeof bytes) == 0;
  }
  char bytes[UIMSG_KEY_BUFFER_SIZE];
};

// Number of times `line` occurs in `text`.
inline size_t occurrences(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
  return count;
}
