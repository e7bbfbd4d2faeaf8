// The stand-in for the browser plugin: connects to the client's plugin port, sends events
// {plugin, client, async, PREF, code, length}, and decodes what the client sends back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "peer_packet.h"
#include "peer_socket.h"

namespace trelvio::peers {

// Plugin events (the plugin's request codes).
constexpr uint32_t kPluginLogin = 1;
constexpr uint32_t kPluginLogout = 2;
constexpr uint32_t kPluginInformation = 9;
// Codes from the client.
constexpr uint32_t kClientLoginResult = 1;
constexpr uint32_t kClientLogoutNotice = 8;
constexpr uint32_t kClientInformation = 9;

// Record sizes on the wire.
constexpr size_t kPluginLoginSize = 768;
constexpr size_t kPluginTipSize = 1028;
constexpr size_t kPluginInfoSize = 2032;
constexpr size_t kPluginLoginRetSize = 2124;

struct PluginLogin {
  std::string user;          // offset 0, 384 bytes
  std::string second;        // offset 384, 128 bytes
  std::string verification;  // offset 512, 256 bytes
};
Bytes encodePluginLogin(const PluginLogin& login);

struct PluginTip {
  uint32_t tipCode = 0;  // big-endian
  std::string text;      // UTF-8, 1024 bytes
};

struct PluginInfo {
  uint32_t word0 = 0, word4 = 0;  // big-endian
  std::string text;               // 8, 64 bytes
  std::string user;               // 72, 384 bytes
  std::string address;            // 456, 128 bytes
  uint8_t flag = 0;               // 968
  Bytes bytes972;                 // 972, 32 bytes
  uint32_t word1004 = 0;          // big-endian
};

struct PluginLoginResult {
  uint32_t word0 = 0, word4 = 0;  // big-endian
  Bytes bytes8;                   // 64 bytes
  Bytes bytes72;                  // 1024 bytes
  uint32_t result = 0;            // 1096, big-endian: 0 success, 1 failure
  std::string message;            // 1100, 1024 bytes
};

// What a packet from the client is, told by its body's size (a tip carries any code).
enum class ClientMessage { Tip, Information, LoginResult, LogoutNotice, Other };
ClientMessage classify(const Packet& packet);

std::optional<PluginTip> decodeTip(const Packet& packet);
std::optional<PluginInfo> decodeInfo(const Packet& packet);
std::optional<PluginLoginResult> decodeLoginResult(const Packet& packet);
// True for {client, plugin, async, PREF, 8} without body.
bool isLogoutNotice(const Packet& packet);

class StubPlugin {
 public:
  // The largest body the plugin takes from the client; a longer announcement fails the read.
  static constexpr size_t kMaxBody = 1 << 16;

  bool connect(uint16_t port, std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
  bool connected() const { return socket_.valid(); }
  int fd() const { return socket_.fd(); }

  // An event with head {3, 2, 2, 1, code, body size}, sent with one write.
  bool sendEvent(uint32_t code, const Bytes& body = {});
  bool sendLogin(const PluginLogin& login) { return sendEvent(kPluginLogin, encodePluginLogin(login)); }
  // A packet with any head (its length word as given), or bytes as they are.
  bool sendPacket(const PacketHead& head, const Bytes& body);
  bool sendRaw(const Bytes& bytes);

  // The next packet from the client; ReadResult::Timeout when none came in time.
  ReadResult receive(Packet& packet, std::chrono::milliseconds wait);
  // True when the client ended the link within `wait` (an end or a reset, not data).
  bool waitClosedByClient(std::chrono::milliseconds wait);

  void close() { socket_.close(); }
  void reset() { socket_.reset(); }

 private:
  Socket socket_;
};

}  // namespace trelvio::peers
