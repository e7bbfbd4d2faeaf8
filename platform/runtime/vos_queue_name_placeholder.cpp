// PLACEHOLDER until the message-queue module lands: the registry operations exist so the
// hook table can start with them, and answer failure (0xFFFFFFFF) as a missing table does.
#include "vos_queue_name.h"

uint32_t vosQueueNameAdd(const char*, char*) { return 0xFFFFFFFFu; }
uint32_t vosQueueNameRemove(uint32_t) { return 0xFFFFFFFFu; }
uint32_t vosQueueNameTableInit() { return 0xFFFFFFFFu; }
