// The client layer's tasks end before the test folder goes: a line they logged during the
// removal would leave the folder behind, or land in the shared temporary folder once it is gone.
#pragma once

#include <cstdio>

#include "test_env.h"
#include "ui_client_testing.h"

namespace client_stop {

inline bool stopClientLayer() {
  if (uiClientTestingStop(10000)) return true;
  std::fprintf(stderr, "the client layer's tasks did not end within 10 s\n");
  return false;
}

// Registers the stop with the removal of the test folder; call it wherever a test starts the
// layer's tasks.
inline void stopClientLayerBeforeRemoval() { trelvio::test::beforeTempRootRemoval(stopClientLayer); }

}  // namespace client_stop
