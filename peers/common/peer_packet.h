// The 24-byte packet head of the local protocol and whole packets as byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvio::peers {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeadSize = 24;

// Endpoint marks.
constexpr uint32_t kMarkRpc = 1;     // the service's control endpoint
constexpr uint32_t kMarkUi = 2;      // the client
constexpr uint32_t kMarkPlugin = 3;  // the browser plugin
constexpr uint32_t kMarkCsdk = 4;    // the service core

// Connect types.
constexpr uint32_t kConnectSync = 1;   // request link: each request gets its answer
constexpr uint32_t kConnectAsync = 2;  // notification link, plugin link

// Request families.
constexpr uint32_t kModulePref = 1;
constexpr uint32_t kModuleAuth = 3;
constexpr uint32_t kModuleIpsec = 4;
constexpr uint32_t kModuleCnem = 5;
constexpr uint32_t kModuleEps = 8;
constexpr uint32_t kModuleCfm = 9;

// Codes the stand-ins must know by themselves.
constexpr uint32_t kCodeHello = 0x10006;        // hello on a core link; the port request on the control endpoint
constexpr uint32_t kCodeUpdateStart = 0x1000e;  // never answered: an answer would end the client
constexpr uint32_t kCodeCorePort = 0x10008;     // the port answer
constexpr size_t kPortRequestSize = 316;        // head and the 292-byte user and folder record

struct PacketHead {
  uint32_t srcMark = 0;
  uint32_t destMark = 0;
  uint32_t connectType = 0;
  uint32_t module = 0;
  uint32_t code = 0;
  uint32_t length = 0;  // body length
};

void encodeHead(const PacketHead& head, uint8_t* out);
PacketHead decodeHead(const uint8_t* in);

// Head followed by body; the head's length word is the body's size.
Bytes buildPacket(PacketHead head, const Bytes& body);

struct Packet {
  PacketHead head;
  Bytes body;
};

// A packet's bytes as lower-case hexadecimal, for the program forms' output.
std::string toHex(const Bytes& bytes);

// The text field at `offset` of `width` bytes, up to its first zero byte.
std::string textField(const Bytes& body, size_t offset, size_t width);

// Writes `text` into the field at `offset` of `width` bytes, cut to width - 1 and terminated.
void putText(Bytes& body, size_t offset, size_t width, const std::string& text);

}  // namespace trelvio::peers
