// trelvio_stub_plugin --port N
// Connects to the client's plugin port; takes lines on standard input:
//   login USER SECOND CODE | event CODE [HEX] | raw HEX | close | quit
// and prints what the client sends: "tip CODE TIPCODE TEXT", "info USER ADDRESS",
// "login-result RESULT MESSAGE", "logout", "other HEX", and "closed" at the end.
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "stub_plugin.h"

using namespace trelvio::peers;

namespace {

std::mutex outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool hexBytes(const std::string& text, Bytes& out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = text.substr(i, 2);
    const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    if (*end != '\0') return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

void describe(const Packet& packet) {
  switch (classify(packet)) {
    case ClientMessage::Tip: {
      const PluginTip tip = *decodeTip(packet);
      say("tip " + std::to_string(packet.head.code) + " " + std::to_string(tip.tipCode) + " " + tip.text);
      return;
    }
    case ClientMessage::Information: {
      const PluginInfo info = *decodeInfo(packet);
      say("info " + info.user + " " + info.address);
      return;
    }
    case ClientMessage::LoginResult: {
      const PluginLoginResult ret = *decodeLoginResult(packet);
      say("login-result " + std::to_string(ret.result) + " " + ret.message);
      return;
    }
    case ClientMessage::LogoutNotice: say("logout"); return;
    case ClientMessage::Other: break;
  }
  Bytes bytes(kHeadSize);
  encodeHead(packet.head, bytes.data());
  bytes.insert(bytes.end(), packet.body.begin(), packet.body.end());
  say("other " + toHex(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  unsigned long port = 0;
  if (argc != 3 || std::string(argv[1]) != "--port" || (port = std::strtoul(argv[2], nullptr, 10)) == 0 || port > 65535) {
    std::fprintf(stderr, "usage: %s --port N\n", argv[0]);
    return 2;
  }
  StubPlugin plugin;
  if (!plugin.connect(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "cannot connect to port %lu\n", port);
    return 1;
  }
  say("connected");
  std::thread reader([&plugin] {
    for (;;) {
      Packet packet;
      const ReadResult r = plugin.receive(packet, std::chrono::milliseconds(1000));
      if (r == ReadResult::Timeout) continue;
      if (r != ReadResult::Ok) break;
      describe(packet);
    }
    say("closed");
  });

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    bool ok = true;
    if (verb == "login") {
      PluginLogin login;
      words >> login.user >> login.second >> login.verification;
      ok = plugin.sendLogin(login);
    } else if (verb == "event") {
      uint32_t code = 0;
      std::string hex;
      Bytes body;
      words >> code >> hex;
      ok = hexBytes(hex, body) && plugin.sendEvent(code, body);
    } else if (verb == "raw") {
      std::string hex;
      Bytes bytes;
      words >> hex;
      ok = hexBytes(hex, bytes) && plugin.sendRaw(bytes);
    } else if (verb == "close" || verb == "quit") {
      break;
    } else if (!verb.empty()) {
      ok = false;
    }
    if (!ok) say("error " + line);
  }
  ::shutdown(plugin.fd(), SHUT_RDWR);
  reader.join();
  plugin.close();
  return 0;
}
