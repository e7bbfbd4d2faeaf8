// The client's start-up and event loop, shared by the client program and the guided
// demonstration, which drives the same windows in the same process.
#pragma once

#include <functional>

class MainUI;

struct ClientStartHooks {
  // Runs right after the application object is made, before any check of the start.
  std::function<void()> applicationMade;
  // Runs once the main window is made (and shown, if the start shows it), before the
  // event loop.
  std::function<void(MainUI&)> windowMade;
};

// The client's whole run; its exit code.
int ClientStart_Run(int argc, char* argv[], const ClientStartHooks& hooks = ClientStartHooks());
