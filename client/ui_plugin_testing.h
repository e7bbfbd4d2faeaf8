// Test seam: the first port the plugin listener tries, so tests can run side by side.
#pragma once

#include <cstdint>

// 0 restores 29192.
void uiPluginTestingSetFirstPort(uint32_t port);
// The port Process_PluginThread starts its search at.
uint32_t uiPluginTestingFirstPort();
