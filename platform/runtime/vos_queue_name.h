// The queue-name registry's three replaceable operations (hook slots 99 to 101).
#pragma once

#include "vos_types.h"

using VosQueueNameAddFn = uint32_t (*)(const char* name, char outName[4]);
using VosQueueNameRemoveFn = uint32_t (*)(uint32_t queueId);
using VosQueueNameTableInitFn = uint32_t (*)();

uint32_t vosQueueNameAdd(const char* name, char outName[4]);
uint32_t vosQueueNameRemove(uint32_t queueId);
uint32_t vosQueueNameTableInit();
// Puts the registry's own three operations into their hook slots. They are the slots'
// initial values: the registry names this as the hook table's filler before main.
void vosQueueNameHooksDefault();
