// The service client's layer as the fuzz targets run it: started once per process in the
// current folder (the target's work folder), so its profile, log and notes land there and
// nowhere else; errors only in the log; answer deadlines short, since every peer here ends
// its stream once it has sent its bytes.
#pragma once

#include <cstdint>

// True once the layer is up; the first call starts it.
bool fuzzClientLayerStarted();

// Takes every message waiting in "FAST" (a closed request link posts one) and frees it: no
// GUI reads the queue here, and a full queue would stall the next post.
void fuzzDrainUrgentQueue();

// How many messages wait in "FAST".
uint32_t fuzzUrgentQueueCount();
