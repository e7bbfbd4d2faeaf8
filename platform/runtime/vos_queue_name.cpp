// The registry of four-character queue names: 300 entries, one per distinct name; names
// generated for unnamed queues consist of bytes 127 to 254.
#include "vos_queue_name.h"

#include <atomic>
#include <cstring>

#include "osal_lock.h"
#include "vos_hook.h"
#include "vos_queue.h"
#include "xkr_mem.h"

namespace {

struct VosQueueNameEntry {
  uint32_t inUse;
  char name[4];
};

struct NameRegistry {
  OsalLock lock = 0;
  std::atomic<VosQueueNameEntry*> table{nullptr};
  uint32_t size = VOS_QUE_NAME_TABLE_SIZE;
  uint32_t generation = 0;
};
NameRegistry g_names;

// Every program that can read the three slots links this file (the queue module names the
// operations), so the slots are filled wherever they are read.
struct QueueNameHooksInit {
  QueueNameHooksInit() { vosHookDefaultsSet(&vosQueueNameHooksDefault); }
};
const QueueNameHooksInit g_queueNameHooksInit;

}  // namespace

void vosQueueNameHooksDefault() {
  vosHookStore(VOS_HOOK_QUE_NAME_ADD, &vosQueueNameAdd);
  vosHookStore(VOS_HOOK_QUE_NAME_REMOVE, &vosQueueNameRemove);
  vosHookStore(VOS_HOOK_QUE_NAME_TABLE_INIT, &vosQueueNameTableInit);
}

uint32_t vosQueueNameAdd(const char* name, char outName[4]) {
  if (outName == nullptr) return 0xFFFFFFFFu;
  if (g_names.lock == 0) return 0xFFFFFFFFu;
  (void)OSAL_LockP(&g_names.lock);
  VosQueueNameEntry* table = g_names.table.load();
  if (table == nullptr) {
    (void)OSAL_LockV(&g_names.lock);
    return 0xFFFFFFFFu;
  }
  if (name != nullptr) {
    std::memset(outName, 0, 4);
    for (size_t i = 0; i < 4 && name[i] != '\0'; ++i) outName[i] = name[i];
  } else {
    const uint32_t counter = ++g_names.generation;
    for (uint32_t i = 0; i < 4; ++i) outName[i] = static_cast<char>(((counter >> (7 * i)) % 128) + 127);
  }
  VosQueueNameEntry* freeEntry = nullptr;
  for (uint32_t i = 0; i < g_names.size; ++i) {
    if (table[i].inUse != 0) {
      if (std::memcmp(table[i].name, outName, 4) == 0) {
        (void)OSAL_LockV(&g_names.lock);
        return 0;
      }
    } else if (freeEntry == nullptr) {
      freeEntry = &table[i];
    }
  }
  uint32_t result = 0xFFFFFFFFu;
  if (freeEntry != nullptr) {
    freeEntry->inUse = 1;
    std::memcpy(freeEntry->name, outName, 4);
    result = 0;
  }
  (void)OSAL_LockV(&g_names.lock);
  return result;
}

uint32_t vosQueueNameRemove(uint32_t queueId) {
  if (g_names.lock == 0 || g_names.table.load() == nullptr) return 0xFFFFFFFFu;
  char name[16] = {};
  if (VOS_QueueNameGet(queueId, name) != 0) return 0xFFFFFFFFu;
  (void)OSAL_LockP(&g_names.lock);
  VosQueueNameEntry* table = g_names.table.load();
  uint32_t result = 0xFFFFFFFFu;
  for (uint32_t i = 0; table != nullptr && i < g_names.size; ++i) {
    if (std::memcmp(table[i].name, name, 4) == 0) {
      std::memset(table[i].name, 0, 4);
      table[i].inUse = 0;
      result = 0;
      break;
    }
  }
  (void)OSAL_LockV(&g_names.lock);
  return result;
}

uint32_t vosQueueNameTableInit() {
  if (g_names.lock != 0) (void)OSAL_LockP(&g_names.lock);
  g_names.generation = 0;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(VosQueueNameEntry)) * g_names.size;
  auto* table = static_cast<VosQueueNameEntry*>(VOS_Malloc(0, bytes));
  uint32_t result = 0xFFFFFFFFu;
  if (table != nullptr) {
    std::memset(table, 0, bytes);
    // A table made again (a second start-up) replaces the earlier one.
    VosQueueNameEntry* old = g_names.table.exchange(table);
    if (old != nullptr) (void)VOS_Free(old);
    result = 0;
  }
  if (g_names.lock != 0) (void)OSAL_LockV(&g_names.lock);
  return result;
}

VosResult vosQueueNameRegInit() {
  g_names.size = VOS_QUE_NAME_TABLE_SIZE;
  if (g_names.lock == 0) (void)OSAL_LockCreate(&g_names.lock);
  const auto init = vosHookGet<VosQueueNameTableInitFn>(VOS_HOOK_QUE_NAME_TABLE_INIT);
  return init != nullptr ? init() : 0xFFFFFFFFu;
}
