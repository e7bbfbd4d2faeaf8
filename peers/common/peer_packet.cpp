#include "peer_packet.h"

#include "peer_byte_order.h"

namespace trelvio::peers {

void encodeHead(const PacketHead& head, uint8_t* out) {
  putBe32(out + 0, head.srcMark);
  putBe32(out + 4, head.destMark);
  putBe32(out + 8, head.connectType);
  putBe32(out + 12, head.module);
  putBe32(out + 16, head.code);
  putBe32(out + 20, head.length);
}

PacketHead decodeHead(const uint8_t* in) {
  PacketHead head;
  head.srcMark = getBe32(in + 0);
  head.destMark = getBe32(in + 4);
  head.connectType = getBe32(in + 8);
  head.module = getBe32(in + 12);
  head.code = getBe32(in + 16);
  head.length = getBe32(in + 20);
  return head;
}

Bytes buildPacket(PacketHead head, const Bytes& body) {
  head.length = static_cast<uint32_t>(body.size());
  Bytes packet(kHeadSize + body.size());
  encodeHead(head, packet.data());
  std::copy(body.begin(), body.end(), packet.begin() + kHeadSize);
  return packet;
}

std::string toHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string textField(const Bytes& body, size_t offset, size_t width) {
  std::string text;
  for (size_t i = offset; i < offset + width && i < body.size() && body[i] != 0; ++i) {
    text.push_back(static_cast<char>(body[i]));
  }
  return text;
}

void putText(Bytes& body, size_t offset, size_t width, const std::string& text) {
  if (width == 0) return;
  if (body.size() < offset + width) body.resize(offset + width, 0);
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), body.begin() + static_cast<std::ptrdiff_t>(offset));
  body[offset + n] = 0;
}

}  // namespace trelvio::peers
