// The start-up of the platform library and the log module in one call. It sits above
// both, so the library itself never depends on the log module.
#pragma once

#include "vos_types.h"

// Runs the 21 initialisations in their fixed order, once per process, and marks the
// library started only when every one answered 0. 0 when started; otherwise the sum of
// the results (32-bit), or the first failure's result when that sum wrapped to 0. A later
// call answers the first call's result and does nothing.
VosResult VOS_Start();
