// Test seams of host_system.h: the Windows answer and the tray's availability.
#pragma once

#include <optional>

void hostSystemTestingSetWindows(std::optional<bool> windows);
void hostSystemTestingSetTrayAvailable(std::optional<bool> available);
