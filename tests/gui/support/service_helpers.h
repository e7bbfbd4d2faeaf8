// The stand-in service in this process, on free ports, and the service client started
// against it with short waits; the plugin listener on a free port for the stand-in plugin.
#pragma once

#include <cstdint>

#include "stub_plugin.h"
#include "stub_service.h"

namespace trelvio::guitest {

// The client layer's start-up (once per process; its tasks run until the process ends).
bool startClientLayer();

// A loopback port nobody listens on at the moment.
uint16_t freeLoopbackPort();

struct InProcessService {
  trelvio::peers::StubService service;
  // Starts the stand-in (control endpoint on port 0), points the client's control port at
  // it, shortens the client's answer waits to `timeoutMs` and starts the client layer.
  bool start(const trelvio::peers::Reply& portReply = trelvio::peers::Reply::corePort(), uint32_t timeoutMs = 1500);
};

// The first port the plugin listener tries becomes a free one; that port.
uint16_t choosePluginPort();

// The client's plugin listener (started once per process, on a free port, with the client
// layer) and the stand-in plugin connected to it, its first packet sent so that the
// listener knows where its sends go; null when that failed.
trelvio::peers::StubPlugin* connectedStubPlugin();

}  // namespace trelvio::guitest
