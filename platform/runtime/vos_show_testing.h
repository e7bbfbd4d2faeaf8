// Test seam of the show sink: a test may watch the lines the show commands hand to it.
#pragma once

#include <cstdarg>

#include "vos_types.h"

using VosShowTestingSink = void (*)(uint32_t channel, const char* format, va_list args);
// Null restores discarding.
void vosShowTestingSinkSet(VosShowTestingSink sink);
