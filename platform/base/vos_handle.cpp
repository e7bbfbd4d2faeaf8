// Handle registry. One lock guards the state; VOS_HandleDataGet alone reads without it,
// which is why the slot array is published through one atomic pointer that carries its
// own capacity, nodes are never given back, and a replaced array is released only at a
// growth that finds no such reader in flight: a reader held up across two growths would
// otherwise read an array already given back.
#include "vos_handle.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "osal_lock.h"
#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_print.h"
#include "vos_string.h"

namespace {

// A slot array and its capacity in one allocation, so a reader never pairs an array
// with another array's capacity.
struct SlotArray {
  uint32_t capacity;
  std::atomic<VosHandleNode*>* slots;  // the capacity entries that follow this head
  SlotArray* olderRetired;             // chain of replaced arrays not yet released
};

struct HandleModule {
  HandleModule* next;
  char name[VOS_HANDLE_NAME_LEN];
  uint32_t index;
  std::atomic<VosHandleDataFreeHook> dataFree;
};

// Names are stored and compared over 31 characters; the hash reads the same 31.
constexpr uint32_t kNameChars = VOS_HANDLE_NAME_LEN - 1;

struct HandleState {
  VosHandleLink* buckets = nullptr;
  uint32_t hashMask = 0;
  std::atomic<SlotArray*> slots{nullptr};
  SlotArray* retired = nullptr;
  std::atomic<uint32_t> readersInFlight{0};  // VOS_HandleDataGet calls between fetch and read
  std::atomic<uint32_t> highest{VOS_HANDLE_NONE};
  uint32_t nextStart = 0;
  uint32_t maxValid = VOS_HANDLE_NONE;
  std::atomic<uint32_t> moduleCount{0};
  std::atomic<HandleModule*> modules{nullptr};
  uint32_t invalidHandle = VOS_HANDLE_NONE;
  OsalLock lock = 0;
};
HandleState g_handles;

void lock() { (void)OSAL_LockP(&g_handles.lock); }
void unlock() { (void)OSAL_LockV(&g_handles.lock); }

void* heapTake(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

SlotArray* newSlotArray(uint32_t capacity) {
  void* memory = heapTake(sizeof(SlotArray) + capacity * sizeof(std::atomic<VosHandleNode*>));
  if (memory == nullptr) return nullptr;
  auto* a = new (memory) SlotArray{capacity, nullptr, nullptr};
  a->slots = reinterpret_cast<std::atomic<VosHandleNode*>*>(a + 1);
  for (uint32_t i = 0; i < capacity; ++i) new (&a->slots[i]) std::atomic<VosHandleNode*>(nullptr);
  return a;
}

// The node in slot h, bounded by the array's capacity.
VosHandleNode* nodeAt(uint32_t h) {
  SlotArray* a = g_handles.slots.load(std::memory_order_acquire);
  if (a == nullptr || h >= a->capacity) return nullptr;
  return a->slots[h].load(std::memory_order_acquire);
}

bool isLive(const VosHandleNode* n) { return n != nullptr && n->mark.load(std::memory_order_acquire) == VOS_HANDLE_MARK; }

bool sameName(const char* a, const char* b) { return VOS_StrNCmp(a, b, kNameChars) == 0; }

void copyName(char* dest, const char* src) { vosNameFieldSet(dest, VOS_HANDLE_NAME_LEN, src); }

VosHandleLink* bucketOf(const char* name) { return &g_handles.buckets[vosHandleNameHash(name) & g_handles.hashMask]; }

void bucketInsert(VosHandleLink* head, VosHandleNode* n) {
  n->link.next = head->next;
  n->link.prev = head;
  head->next->prev = &n->link;
  head->next = &n->link;
}

void bucketUnlink(VosHandleNode* n) {
  if (n->link.next == nullptr) return;
  n->link.prev->next = n->link.next;
  n->link.next->prev = n->link.prev;
  n->link.next = n->link.prev = nullptr;
}

VosHandleNode* findByName(const char* name) {
  VosHandleLink* head = bucketOf(name);
  for (VosHandleLink* l = head->next; l != head; l = l->next) {
    auto* n = reinterpret_cast<VosHandleNode*>(l);
    if (isLive(n) && sameName(n->name, name)) return n;
  }
  return nullptr;
}

VosResult growSlots() {
  SlotArray* old = g_handles.slots.load(std::memory_order_relaxed);
  const uint32_t capacity = old->capacity + VOS_HANDLE_SLOT_STEP;
  SlotArray* grown = newSlotArray(capacity);
  if (grown == nullptr) return VOS_ERR_NOMEM;
  for (uint32_t i = 0; i < old->capacity; ++i) {
    grown->slots[i].store(old->slots[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  g_handles.slots.store(grown, std::memory_order_seq_cst);
  // A reader that may still hold a replaced array counted itself in before fetching it.
  if (g_handles.readersInFlight.load(std::memory_order_seq_cst) == 0) {
    while (g_handles.retired != nullptr) {
      SlotArray* next = g_handles.retired->olderRetired;
      HeapFree(GetProcessHeap(), 0, g_handles.retired);
      g_handles.retired = next;
    }
  }
  old->olderRetired = g_handles.retired;
  g_handles.retired = old;
  return 0;
}

HandleModule* moduleAt(uint32_t index) {
  for (HandleModule* m = g_handles.modules.load(std::memory_order_acquire); m != nullptr; m = m->next) {
    if (m->index == index) return m;
  }
  return nullptr;
}

void notice(VosHandleNode* n, uint32_t finalised) {
  auto hook = vosHookGet<VosHandleNotice>(VOS_HOOK_HANDLE_NOTICE);
  if (hook != nullptr) hook(n, finalised);
}

}  // namespace

uint32_t vosHandleNameHash(const char* name) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < kNameChars && name[i] != '\0'; ++i) {
    h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

uint32_t vosHandleInvalidGet() { return g_handles.invalidHandle; }

VosResult vosHandleInit() {
  const uint32_t pidButt = VOS_HANDLE_PID_BUTT;
  if (pidButt > 0xFFFE) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:The config VOS_HANDLE_PID_BUTT(%d) is larger than 0xFFFF.", static_cast<int>(pidButt));
    return VOS_ERR_INVAL;
  }
  const size_t headBytes = VOS_HANDLE_BUCKETS * sizeof(VosHandleLink);
  auto* heads = static_cast<VosHandleLink*>(heapTake(headBytes));
  if (heads == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM,
                     "[ZARVO-%s]:HANDLE_MALLOC(%lu) for HashHead fail.", static_cast<unsigned long>(headBytes));
    return VOS_ERR_NOMEM;
  }
  for (uint32_t i = 0; i < VOS_HANDLE_BUCKETS; ++i) heads[i].next = heads[i].prev = &heads[i];
  SlotArray* slots = newSlotArray(VOS_HANDLE_SLOT_STEP);
  if (slots == nullptr) {
    HeapFree(GetProcessHeap(), 0, heads);
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM,
                     "[ZARVO-%s]:HANDLE_MALLOC(%lu) for HandleCBArry fail.",
                     static_cast<unsigned long>(VOS_HANDLE_SLOT_STEP * sizeof(void*)));
    return VOS_ERR_NOMEM;
  }
  g_handles.buckets = heads;
  g_handles.hashMask = VOS_HANDLE_BUCKETS - 1;
  g_handles.slots.store(slots, std::memory_order_release);
  g_handles.retired = nullptr;
  g_handles.highest.store(VOS_HANDLE_NONE);
  g_handles.nextStart = 0;
  g_handles.maxValid = VOS_HANDLE_NONE;
  g_handles.moduleCount.store(0);
  g_handles.modules.store(nullptr);
  (void)OSAL_LockCreate(&g_handles.lock);

  VosHandle h = 0;
  VosResult all = VOS_HandleInitialize("vos.sys", &h);
  for (uint32_t i = 1; i < pidButt; ++i) {
    char name[VOS_HANDLE_NAME_LEN];
    (void)VOS_snprintf_s(name, sizeof name, sizeof name - 1, "vos.pid.reserve%d$", static_cast<int>(i));
    all |= VOS_HandleInitialize(name, &h);
  }
  h = VOS_HANDLE_NONE;
  all |= VOS_HandleInitialize("vos.handle.invalid", &h);
  g_handles.invalidHandle = h;
  if (all != 0) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, all, "[ZARVO-%s]:HandleInitialize Failed.");
    return all;
  }
  return 0;
}

VosResult vosHandleNextFreeGet(uint32_t* number) {
  SlotArray* a = g_handles.slots.load(std::memory_order_relaxed);
  const uint32_t bound = g_handles.maxValid < a->capacity ? g_handles.maxValid : a->capacity;
  auto freeAt = [&](uint32_t i) { return !isLive(a->slots[i].load(std::memory_order_relaxed)); };
  uint32_t found = VOS_HANDLE_NONE;
  for (uint32_t i = g_handles.nextStart; i < bound && found == VOS_HANDLE_NONE; ++i) {
    if (freeAt(i)) found = i;
  }
  for (uint32_t i = 0; i < g_handles.nextStart && i < bound && found == VOS_HANDLE_NONE; ++i) {
    if (freeAt(i)) found = i;
  }
  if (found == VOS_HANDLE_NONE) return VOS_ERR_HANDLE_NO_FREE;
  g_handles.nextStart = found + 1 >= g_handles.maxValid ? 0 : found + 1;
  *number = found;
  return 0;
}

VosResult vosHandleNodeCreate(VosHandleNode** node) {
  // Room for one data word per registered module beyond eight; never more can register.
  const uint32_t modules = g_handles.moduleCount.load();
  const size_t extra = modules > VOS_HANDLE_MAX_MODULES ? (modules - VOS_HANDLE_MAX_MODULES) * sizeof(uintptr_t) : 0;
  void* memory = heapTake(sizeof(VosHandleNode) + extra);
  *node = memory == nullptr ? nullptr : new (memory) VosHandleNode{};
  return *node == nullptr ? VosResult{VOS_ERR_NOMEM} : VosResult{0};
}

VosResult VOS_HandleInitialize(const char* name, VosHandle* handle) {
  if (name == nullptr || handle == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     name == nullptr ? "pName" : "pHandle");
    return VOS_ERR_INVAL;
  }
  lock();
  if (findByName(name) != nullptr) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_HANDLE_EXISTS,
                     "[ZARVO-%s]:Handle name(%s) has been registered.", name);
    return VOS_ERR_HANDLE_EXISTS;
  }
  SlotArray* a = g_handles.slots.load(std::memory_order_relaxed);
  if (a->capacity - 1 <= g_handles.nextStart && growSlots() != 0) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM,
                     "[ZARVO-%s]:HANDLE_MALLOC(%lu) for HandleCBArr fail.",
                     static_cast<unsigned long>((a->capacity + VOS_HANDLE_SLOT_STEP) * sizeof(void*)));
    return VOS_ERR_NOMEM;
  }
  uint32_t number = 0;
  if (vosHandleNextFreeGet(&number) != 0) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_HANDLE_NO_FREE,
                     "[ZARVO-%s]:vosHandleUpdateNextHandleNum fail.");
    return VOS_ERR_HANDLE_NO_FREE;
  }
  a = g_handles.slots.load(std::memory_order_relaxed);
  // A finalised node stays in its slot for lock-free readers; it serves the slot again.
  VosHandleNode* node = a->slots[number].load(std::memory_order_relaxed);
  if (node != nullptr) {
    const size_t words = sizeof(node->moduleData);
    std::memset(node->moduleData, 0, words);
    node->reserved[0] = node->reserved[1] = 0;
    node->inUse = 0;
  } else if (vosHandleNodeCreate(&node) != 0) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:vosHandleNodeCreate fail.");
    return VOS_ERR_NOMEM;
  }
  copyName(node->name, name);
  node->inUse = 1;
  node->number = static_cast<uint16_t>(number);
  bucketInsert(bucketOf(name), node);
  node->mark.store(VOS_HANDLE_MARK, std::memory_order_release);
  a->slots[number].store(node, std::memory_order_release);
  notice(node, 0);
  *handle = number;
  const uint32_t highest = g_handles.highest.load(std::memory_order_relaxed);
  if (highest == VOS_HANDLE_NONE || number > highest) g_handles.highest.store(number, std::memory_order_release);
  unlock();
  return 0;
}

VosResult VOS_HandleFinalize(VosHandle handle) {
  const uint32_t h = handle & 0xFFFFu;
  lock();
  const uint32_t highest = g_handles.highest.load(std::memory_order_relaxed);
  if (h == 0 || h > highest) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:MaxHandle(%d), invalid handle(%d).",
                     static_cast<int>(highest), static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  if (h < VOS_HANDLE_PID_BUTT) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:HandleMaxPid(%d), invalid handle(%d).", static_cast<int>(VOS_HANDLE_PID_BUTT),
                     static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  VosHandleNode* node = nodeAt(h);
  if (!isLive(node) || node->inUse == 0) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:invalid handle(%d).",
                     static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  node->inUse = 0;  // a second finalisation fails from here on
  unlock();
  for (HandleModule* m = g_handles.modules.load(std::memory_order_acquire); m != nullptr; m = m->next) {
    VosHandleDataFreeHook hook = m->dataFree.load(std::memory_order_acquire);
    if (hook != nullptr) hook(h);
  }
  lock();
  node->mark.store(0, std::memory_order_release);
  notice(node, 1);
  bucketUnlink(node);
  if (h == g_handles.highest.load(std::memory_order_relaxed)) {
    uint32_t next = VOS_HANDLE_NONE;
    for (uint32_t i = h; i-- > 0;) {
      if (isLive(nodeAt(i))) {
        next = i;
        break;
      }
    }
    g_handles.highest.store(next, std::memory_order_release);
  }
  unlock();
  return 0;
}

VosResult VOS_HandleGetByName(const char* pscName, VosHandle* puiHandle) {
  if (pscName == nullptr || puiHandle == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     pscName == nullptr ? "pscName" : "puiHandle");
    return VOS_ERR_INVAL;
  }
  lock();
  VosHandleNode* n = findByName(pscName);
  if (n != nullptr) *puiHandle = n->number;
  unlock();
  if (n == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:Handle name(%s) has not been registered.", pscName);
    return VOS_ERR_INVAL;
  }
  return 0;
}

VosResult VOS_HandleNameGet(VosHandle handle, char* scName) {
  if (scName == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     "scName");
    return VOS_ERR_INVAL;
  }
  const uint32_t h = handle & 0xFFFFu;
  lock();
  const uint32_t highest = g_handles.highest.load(std::memory_order_relaxed);
  if (h > highest) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:MaxHandleNum(%d), invalid handle(%d).", static_cast<int>(highest), static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  VosHandleNode* n = nodeAt(h);
  if (!isLive(n)) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Invalid Handle(%d).",
                     static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  std::memcpy(scName, n->name, VOS_HANDLE_NAME_LEN);
  scName[VOS_HANDLE_NAME_LEN - 1] = '\0';
  unlock();
  return 0;
}

VosResult VOS_HandleNameSet(VosHandle handle, const char* pscName) {
  if (pscName == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     "pscName");
    return VOS_ERR_INVAL;
  }
  const uint32_t h = handle & 0xFFFFu;
  if (h == 0 || h >= VOS_HANDLE_PID_BUTT) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:FID(%d) set name fail, MaxPid is(%d).", static_cast<int>(h),
                     static_cast<int>(VOS_HANDLE_PID_BUTT));
    return VOS_ERR_INVAL;
  }
  lock();
  VosHandleNode* n = nodeAt(h);
  if (!isLive(n)) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:handle(%d) is not init.",
                     static_cast<int>(h));
    return VOS_ERR_INVAL;
  }
  if (findByName(pscName) != nullptr) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:module name(%s) has been registered.", pscName);
    return VOS_ERR_HANDLE_EXISTS;
  }
  copyName(n->name, pscName);
  bucketUnlink(n);
  bucketInsert(bucketOf(n->name), n);
  unlock();
  return 0;
}

uint32_t VOS_HandleIdValidate(VosHandle handle) {
  const uint32_t h = handle & 0xFFFFu;
  lock();
  const uint32_t highest = g_handles.highest.load(std::memory_order_relaxed);
  const bool above = h > highest;
  const bool live = !above && isLive(nodeAt(h));
  unlock();
  if (above) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:MaxHandleNum(%d), invalid handle(%d).", static_cast<int>(highest), static_cast<int>(h));
  }
  return live ? 1 : 0;
}

VosResult VOS_HandleMaxGetNoLog(uint32_t* max) {
  if (max == nullptr) return VOS_ERR_INVAL;
  const uint32_t highest = g_handles.highest.load(std::memory_order_acquire);
  if (highest == VOS_HANDLE_NONE) return VOS_ERR_HANDLE_NONE_USED;
  *max = highest;
  return 0;
}

VosResult VOS_HandleMaxGet(uint32_t* max) {
  const VosResult r = VOS_HandleMaxGetNoLog(max);
  if (r == VOS_ERR_INVAL) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, r, "[ZARVO-%s]: The parameters(%s) is NULL!", "puiMaxHandle");
  } else if (r != 0) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, r, "[ZARVO-%s]:No handle is in use.");
  }
  return r;
}

VosResult vosHandleMaxGet(uint32_t* max) {
  if (max != nullptr) *max = g_handles.highest.load(std::memory_order_acquire);
  return 0;
}

VosResult VOS_HandleBeginGet(uint32_t* first) {
  if (first == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     "puiHandle");
    return VOS_ERR_INVAL;
  }
  *first = 0;
  return 0;
}

VosResult VOS_MaxValidHandleSet(uint32_t max) {
  if (max >= 0x10000) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]:Inval Param uiMaxHandle(%u).",
                     max);
    return VOS_ERR_INVAL;
  }
  lock();
  g_handles.maxValid = max;
  unlock();
  return 0;
}

VosResult VOS_HandleModReg(const char* pscName, uint32_t* puiIndex) {
  if (pscName == nullptr || puiIndex == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     pscName == nullptr ? "pscName" : "puiIndex");
    return VOS_ERR_INVAL;
  }
  *puiIndex = 0xFFFFFFFFu;
  lock();
  for (HandleModule* m = g_handles.modules.load(std::memory_order_relaxed); m != nullptr; m = m->next) {
    if (sameName(m->name, pscName)) {
      unlock();
      VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                       "[ZARVO-%s]:Handle name(%s) has been registered.", pscName);
      return VOS_ERR_HANDLE_MODULE_EXISTS;
    }
  }
  if (g_handles.moduleCount.load(std::memory_order_relaxed) >= VOS_HANDLE_MAX_MODULES) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM,
                     "[ZARVO-%s]:HANDLE_MAX_MODREG = 8, cur Reg mod num is full.");
    return VOS_ERR_NOMEM;
  }
  void* memory = heapTake(sizeof(HandleModule));
  if (memory == nullptr) {
    unlock();
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_NOMEM, "[ZARVO-%s]:HANDLE_MALLOC(%d) for FuncMod fail.",
                     static_cast<int>(sizeof(HandleModule)));
    return VOS_ERR_NOMEM;
  }
  auto* m = new (memory) HandleModule{};
  copyName(m->name, pscName);
  m->index = g_handles.moduleCount.load(std::memory_order_relaxed) + 1;
  m->next = g_handles.modules.load(std::memory_order_relaxed);
  g_handles.modules.store(m, std::memory_order_release);
  g_handles.moduleCount.store(m->index, std::memory_order_release);
  *puiIndex = m->index;
  unlock();
  return 0;
}

namespace {
// The registered module of an index; null for an index out of range (*inRange false) or
// one not found in the list.
HandleModule* moduleForIndex(uint32_t index, uint32_t* count, bool* inRange) {
  *count = g_handles.moduleCount.load(std::memory_order_acquire);
  *inRange = index != 0 && index <= *count;
  HandleModule* m = *inRange ? moduleAt(index) : nullptr;
  if (*inRange && m == nullptr) VOS_ErrorNoSet(VOS_ERR_INVAL);
  return m;
}
}  // namespace

VosResult VOS_HandleModNameGet(uint32_t uiIndex, char* pscName) {
  if (pscName == nullptr) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL, "[ZARVO-%s]: The parameters(%s) is NULL!",
                     "pscName");
    return VOS_ERR_INVAL;
  }
  uint32_t count = 0;
  bool inRange = false;
  HandleModule* m = moduleForIndex(uiIndex, &count, &inRange);
  if (!inRange) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:MaxModNum(%d), inval Param uiIndex(%d).", static_cast<int>(count),
                     static_cast<int>(uiIndex));
  }
  if (m == nullptr) return VOS_ERR_INVAL;
  lock();
  std::memcpy(pscName, m->name, VOS_HANDLE_NAME_LEN);
  pscName[VOS_HANDLE_NAME_LEN - 1] = '\0';
  unlock();
  return 0;
}

VosResult vosHandleDataFreeHookSet(uint32_t uiIndex, VosHandleDataFreeHook hook) {
  uint32_t count = 0;
  bool inRange = false;
  HandleModule* m = moduleForIndex(uiIndex, &count, &inRange);
  if (!inRange) {
    VOS_REPORT_PRINT(VOS_SRC_VOS_HANDLE, VOS_REPORT_ERROR, VOS_ERR_INVAL,
                     "[ZARVO-%s]:MaxModNum(%d), inval Param uiIndex(%d).", static_cast<int>(count),
                     static_cast<int>(uiIndex));
  }
  if (m == nullptr) return VOS_ERR_INVAL;
  lock();
  m->dataFree.store(hook, std::memory_order_release);
  unlock();
  return 0;
}

namespace {

// The node of a live handle read without the lock (the readers' handshake keeps the slot
// array from being given back meanwhile), or null with the checks VOS_HandleDataGet makes.
VosHandleNode* liveNodeUnlocked(uint32_t h, uint32_t uiIndex) {
  if (h > g_handles.highest.load(std::memory_order_acquire)) return nullptr;
  if (uiIndex == 0 || uiIndex > g_handles.moduleCount.load(std::memory_order_acquire)) return nullptr;
  g_handles.readersInFlight.fetch_add(1, std::memory_order_seq_cst);
  SlotArray* a = g_handles.slots.load(std::memory_order_seq_cst);
  VosHandleNode* n = a != nullptr && h < a->capacity ? a->slots[h].load(std::memory_order_acquire) : nullptr;
  g_handles.readersInFlight.fetch_sub(1, std::memory_order_release);
  return isLive(n) ? n : nullptr;
}

}  // namespace

VosResult VOS_HandleDataGet(VosHandle handle, uint32_t uiIndex, uintptr_t** data) {
  if (data == nullptr) return VOS_ERR_INVAL;
  VosHandleNode* n = liveNodeUnlocked(handle & 0xFFFFu, uiIndex);
  if (n == nullptr) return VOS_ERR_INVAL;
  *data = &n->moduleData[uiIndex - 1];
  return 0;
}

uintptr_t* vosHandleDataGetMemoFill(VosHandle handle, uint32_t uiIndex, VosHandleDataMemo* memo) {
  const uint32_t h = handle & 0xFFFFu;
  VosHandleNode* n = liveNodeUnlocked(h, uiIndex);
  if (n == nullptr) return nullptr;
  memo->node = n;
  memo->number = h;
  memo->index = uiIndex;
  return &n->moduleData[uiIndex - 1];
}
