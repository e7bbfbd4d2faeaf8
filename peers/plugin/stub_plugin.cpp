#include "stub_plugin.h"

#include <sys/socket.h>

#include "peer_byte_order.h"

namespace trelvio::peers {

namespace {

constexpr std::chrono::milliseconds kSendWait{5000};

Bytes slice(const Bytes& body, size_t offset, size_t width) {
  return Bytes(body.begin() + static_cast<std::ptrdiff_t>(offset),
               body.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

bool fromClient(const Packet& packet) {
  return packet.head.srcMark == kMarkUi && packet.head.destMark == kMarkPlugin &&
         packet.head.connectType == kConnectAsync && packet.head.module == kModulePref &&
         packet.head.length == packet.body.size();
}

}  // namespace

Bytes encodePluginLogin(const PluginLogin& login) {
  Bytes body(kPluginLoginSize, 0);
  putText(body, 0, 384, login.user);
  putText(body, 384, 128, login.second);
  putText(body, 512, 256, login.verification);
  return body;
}

ClientMessage classify(const Packet& packet) {
  if (!fromClient(packet)) return ClientMessage::Other;
  if (packet.body.empty()) return packet.head.code == kClientLogoutNotice ? ClientMessage::LogoutNotice : ClientMessage::Other;
  if (packet.body.size() == kPluginTipSize) return ClientMessage::Tip;
  if (packet.body.size() == kPluginInfoSize && packet.head.code == kClientInformation) return ClientMessage::Information;
  if (packet.body.size() == kPluginLoginRetSize && packet.head.code == kClientLoginResult) return ClientMessage::LoginResult;
  return ClientMessage::Other;
}

std::optional<PluginTip> decodeTip(const Packet& packet) {
  if (classify(packet) != ClientMessage::Tip) return std::nullopt;
  PluginTip tip;
  tip.tipCode = getBe32(packet.body.data());
  tip.text = textField(packet.body, 4, 1024);
  return tip;
}

std::optional<PluginInfo> decodeInfo(const Packet& packet) {
  if (classify(packet) != ClientMessage::Information) return std::nullopt;
  const Bytes& b = packet.body;
  PluginInfo info;
  info.word0 = getBe32(b.data());
  info.word4 = getBe32(b.data() + 4);
  info.text = textField(b, 8, 64);
  info.user = textField(b, 72, 384);
  info.address = textField(b, 456, 128);
  info.flag = b[968];
  info.bytes972 = slice(b, 972, 32);
  info.word1004 = getBe32(b.data() + 1004);
  return info;
}

std::optional<PluginLoginResult> decodeLoginResult(const Packet& packet) {
  if (classify(packet) != ClientMessage::LoginResult) return std::nullopt;
  const Bytes& b = packet.body;
  PluginLoginResult ret;
  ret.word0 = getBe32(b.data());
  ret.word4 = getBe32(b.data() + 4);
  ret.bytes8 = slice(b, 8, 64);
  ret.bytes72 = slice(b, 72, 1024);
  ret.result = getBe32(b.data() + 1096);
  ret.message = textField(b, 1100, 1024);
  return ret;
}

bool isLogoutNotice(const Packet& packet) { return classify(packet) == ClientMessage::LogoutNotice; }

bool StubPlugin::connect(uint16_t port, std::chrono::milliseconds wait) {
  socket_ = connectLoopback(port, wait);
  return socket_.valid();
}

bool StubPlugin::sendEvent(uint32_t code, const Bytes& body) {
  PacketHead head{kMarkPlugin, kMarkUi, kConnectAsync, kModulePref, code, static_cast<uint32_t>(body.size())};
  return sendPacket(head, body);
}

bool StubPlugin::sendPacket(const PacketHead& head, const Bytes& body) {
  Bytes bytes(kHeadSize);
  encodeHead(head, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return sendRaw(bytes);
}

bool StubPlugin::sendRaw(const Bytes& bytes) {
  return socket_.valid() && sendPacketBytes(socket_.fd(), bytes, deadlineIn(kSendWait));
}

ReadResult StubPlugin::receive(Packet& packet, std::chrono::milliseconds wait) {
  if (!socket_.valid()) return ReadResult::Error;
  return readPacket(socket_.fd(), packet, deadlineIn(wait), kMaxBody);
}

bool StubPlugin::waitClosedByClient(std::chrono::milliseconds wait) {
  if (!socket_.valid() || !waitReadable(socket_.fd(), wait)) return false;
  uint8_t b = 0;
  const ssize_t n = ::recv(socket_.fd(), &b, 1, MSG_DONTWAIT | MSG_PEEK);
  return n <= 0;
}

}  // namespace trelvio::peers
