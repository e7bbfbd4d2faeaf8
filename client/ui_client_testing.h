// Test seam: stops the service client's tasks and waits until they have ended, so that nothing
// of the layer writes (to its log, say) any more before a test removes its folders. Every link
// is closed as the orderly exit closes them; the layer cannot be used again in the process.
#pragma once

#include <cstdint>

// True when every task the layer started had ended within `waitMs`.
bool uiClientTestingStop(uint32_t waitMs);
