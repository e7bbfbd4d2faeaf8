// The named mutexes that keep a second (or an older) client from running beside this one,
// and the probe that tells whether the browser plugin's process is alive.
#pragma once

#include <cstdint>

// Creates the three client mutexes; 0 when all three were new (they stay held until
// Process_ClientReleaseMutex), 1 when one already existed or could not be made, with
// none of them held.
uint32_t Process_ClientEnableMutex();
// Closes the client mutexes that are held.
void Process_ClientReleaseMutex();

// Creates the plugin's mutex; 0 when it was new (held until Process_BrowserReleaseMutex),
// 1 when it already existed (the plugin's process runs) or could not be made.
uint32_t Process_BrowserEnableMutex();
void Process_BrowserReleaseMutex();
