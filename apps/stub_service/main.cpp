// trelvio_stub_service [--control-port N] [--core-port N] [--script FILE] [--print-packets]
// Serves until SIGTERM, SIGINT or a "quit" line; takes script and command lines on standard
// input; prints its ports, then one line per packet received: its head,
// "recv LINK module M code C length L", or with --print-packets the whole packet,
// "recv LINK HEX". Bodies carry passwords, so only tests that read them ask for them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "stub_script.h"
#include "stub_service.h"

using namespace trelvio::peers;

namespace {

std::mutex outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The words of a head that say what a packet is, never what it carries.
std::string headLine(const PacketHead& head) {
  char text[80];
  std::snprintf(text, sizeof text, "module %u code 0x%x length %u", head.module, head.code, head.length);
  return text;
}

bool portArgument(const char* text, uint16_t& port) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  StubService::Config config;
  std::string scriptPath;
  bool printPackets = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--control-port" && hasValue && portArgument(argv[i + 1], config.controlPort)) {
      ++i;
    } else if (arg == "--core-port" && hasValue && portArgument(argv[i + 1], config.corePort)) {
      ++i;
    } else if (arg == "--script" && hasValue) {
      scriptPath = argv[++i];
    } else if (arg == "--print-packets") {
      printPackets = true;
    } else {
      std::fprintf(stderr, "usage: %s [--control-port N] [--core-port N] [--script FILE] [--print-packets]\n",
                   argv[0]);
      return 2;
    }
  }

  // The signals are taken by sigwait below; threads started later inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  StubService service;
  std::string error;
  if (!scriptPath.empty() && !loadScriptFile(service, scriptPath, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  service.setOnPacket([printPackets](const Received& r) {
    say(std::string("recv ") + linkName(r.link) + " " + (printPackets ? toHex(r.bytes) : headLine(r.head())));
  });
  if (!service.start(config)) {
    std::fprintf(stderr, "cannot listen on control port %u or core port %u\n", config.controlPort, config.corePort);
    return 1;
  }
  say("control-port " + std::to_string(service.controlPort()));
  say("core-port " + std::to_string(service.corePort()));

  std::thread commands([&service] {
    std::string line, why;
    bool quit = false;
    while (!quit && std::getline(std::cin, line)) {
      if (!applyScriptLine(service, line, &why, &quit)) say("error " + why);
    }
    if (quit) kill(getpid(), SIGTERM);
  });
  commands.detach();

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  service.stop();
  std::fflush(stdout);
  // The command reader may still block on standard input: leave without joining it.
  std::_Exit(0);
}
