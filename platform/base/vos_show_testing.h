// Test seam of the show sink: a test may watch the lines the show commands hand to it.
#pragma once

#include "vos_types.h"

// Receives each line formatted (cut at 1023 characters).
using VosShowTestingSink = void (*)(uint32_t channel, const char* text);
// Null restores discarding.
void vosShowTestingSinkSet(VosShowTestingSink sink);
