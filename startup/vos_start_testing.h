// Test seam of the start-up: the steps replaced one by one, and the once-only state reset.
#pragma once

#include "vos_types.h"

constexpr uint32_t VOS_START_STEP_COUNT = 21;
using VosStartStep = VosResult (*)();

// Step 1 to 21; a null step puts the real one back. 22 for another number.
VosResult vosStartTestingStepSet(uint32_t step, VosStartStep replacement);
// Forgets that VOS_Start ran (the steps' own modules keep their state).
void vosStartTestingReset();
