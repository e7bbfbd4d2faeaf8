// Test seam of the numbered semaphores: the statistics and the overload watch, which no
// operation of the library switches on.
#pragma once

void vosSmTestingStatisticsSet(bool on);
void vosSmTestingOverloadWatchSet(bool on);
// The overload state: 0 normal, 1 recovering, 2 overloaded.
unsigned vosSmTestingOverloadState();
