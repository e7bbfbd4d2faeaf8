// Test seam: the first port the plugin listener tries, so tests can run side by side, and the
// length of one wait of the receive task, so a silence need not last a minute.
#pragma once

#include <cstdint>

// 0 restores 29192.
void uiPluginTestingSetFirstPort(uint32_t port);
// The port Process_PluginThread starts its search at.
uint32_t uiPluginTestingFirstPort();
// 0 restores 60 s.
void uiPluginTestingSetWaitMs(uint32_t milliseconds);
