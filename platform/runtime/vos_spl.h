// The interrupt-lock emulation: one process-wide critical section. Entries nest in one
// thread (the section counts them); other threads wait.
#pragma once

#include "vos_types.h"

// 0; initialises the section (once; later calls leave it as it is).
VosResult VOS_SplInit();
// 0, the previous level (always 0); enters the section.
uint32_t VOS_SplEnter();
void VOS_SplLeave();
// 1; the constant answer the clocks use for "high precision available".
uint32_t VOS_StubTrue();
