// The output sink of the library's debug show commands. In this system it discards every
// line: the show commands compute their values and produce no output.
#pragma once

#include "vos_types.h"

// 0; writes nothing.
uint32_t VOS_ShowPrintf(uint32_t channel, const char* format, ...);
