// The mapping between the library's task priorities (0 to 255, higher runs sooner) and
// Win32 thread priorities, in bands of 32.
#pragma once

#include "vos_types.h"

// Priorities above 255 are the callers' to refuse; they map like 255.
int Win32_VosPrioToOsPrio(uint32_t vosPriority);
// The lowest library priority of the band; 0xFFFFFFFF for a value outside the table.
uint32_t Win32_OsPrioToVosPrio(int osPriority);
