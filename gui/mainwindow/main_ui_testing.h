// Test seam of the main window: what ends the process at the end of the orderly exit
// (default: exit(0)).
#pragma once

#include <functional>

void mainUiTestingSetExit(std::function<void(int)> endProcess);
