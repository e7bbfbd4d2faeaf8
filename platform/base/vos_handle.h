// Named handles: small numbers with a name each, found by name or number, and one data
// word per handle for each of up to eight client modules. Memory comes from the process
// heap, never from a partition (the module starts before the partitions exist).
#pragma once

#include <atomic>
#include <cstdint>

#include "vos_types.h"

using VosHandle = uint32_t;

constexpr uint32_t VOS_HANDLE_NAME_LEN = 32;  // 31 characters and the terminating zero
constexpr uint32_t VOS_HANDLE_PID_BUTT = 100;
constexpr uint32_t VOS_HANDLE_NONE = 0xFFFF;
constexpr uint32_t VOS_HANDLE_MARK = 0x3C5E763E;  // ">v^<"
constexpr uint32_t VOS_HANDLE_MAX_MODULES = 8;
constexpr uint32_t VOS_HANDLE_BUCKETS = 1024;
constexpr uint32_t VOS_HANDLE_SLOT_STEP = 1024;

enum : VosResult {
  VOS_ERR_HANDLE_EXISTS = 0x210213E8,
  VOS_ERR_HANDLE_NO_FREE = 0x210213E9,
  VOS_ERR_HANDLE_NONE_USED = 0x210213EA,
  VOS_ERR_HANDLE_MODULE_EXISTS = 0xFFFFFFFF,
};

struct VosHandleLink {
  VosHandleLink* next;
  VosHandleLink* prev;
};

struct VosHandleNode {
  VosHandleLink link;  // first: a bucket link is its node
  char name[VOS_HANDLE_NAME_LEN];
  std::atomic<uint32_t> mark;  // read without the lock
  uint16_t inUse;
  uint16_t number;
  uint32_t reserved[2];
  uintptr_t moduleData[VOS_HANDLE_MAX_MODULES];  // pointer-sized: modules keep pointers here
};

using VosHandleDataFreeHook = void (*)(uint32_t handle);
using VosHandleNotice = void (*)(VosHandleNode* node, uint32_t finalised);

VosResult vosHandleInit();
VosResult VOS_HandleInitialize(const char* name, VosHandle* handle);
VosResult VOS_HandleFinalize(VosHandle handle);
VosResult VOS_HandleGetByName(const char* pscName, VosHandle* puiHandle);
VosResult VOS_HandleNameGet(VosHandle handle, char* scName);
VosResult VOS_HandleNameSet(VosHandle handle, const char* pscName);
uint32_t VOS_HandleIdValidate(VosHandle handle);
VosResult VOS_HandleMaxGet(uint32_t* max);
VosResult VOS_HandleMaxGetNoLog(uint32_t* max);
VosResult vosHandleMaxGet(uint32_t* max);
VosResult VOS_HandleBeginGet(uint32_t* first);
VosResult VOS_MaxValidHandleSet(uint32_t max);
VosResult VOS_HandleModReg(const char* pscName, uint32_t* puiIndex);
VosResult VOS_HandleModNameGet(uint32_t uiIndex, char* pscName);
VosResult vosHandleDataFreeHookSet(uint32_t uiIndex, VosHandleDataFreeHook hook);
// No lock and no record: the reader may run beside a growth of the slot array.
VosResult VOS_HandleDataGet(VosHandle handle, uint32_t uiIndex, uintptr_t** data);

// The node VOS_HandleDataGet found last, kept by a caller that asks for the same handle
// again and again under a lock of its own; zero-initialised before first use.
struct VosHandleDataMemo {
  uint32_t number;
  uint32_t index;  // the module index the node was found for
  VosHandleNode* node;
};
// The memo's first lookup (and any that misses it): the data word's address as
// VOS_HandleDataGet finds it, null where that answers 22; the memo filled on success.
uintptr_t* vosHandleDataGetMemoFill(VosHandle handle, uint32_t uiIndex, VosHandleDataMemo* memo);
// VOS_HandleDataGet's lookup, the node of the handle's number taken from the memo when it
// holds it: a node keeps its number for good and is never given back, so the memo's
// pointer stays a sound node, and the liveness test reads that node alone. A module
// index once found valid stays valid (modules are never removed) and a live node's number
// is never above the highest. Only a handle new to the memo reads the slot array (with the
// readers' handshake). The data word's address, or null where VOS_HandleDataGet answers
// 22. Inline: it sits on every timer arm and release.
inline uintptr_t* vosHandleDataGetMemo(VosHandle handle, uint32_t uiIndex, VosHandleDataMemo* memo) {
  VosHandleNode* n = memo->node;
  if (n != nullptr && memo->number == (handle & 0xFFFFu) && memo->index == uiIndex) {
    return n->mark.load(std::memory_order_acquire) == VOS_HANDLE_MARK ? &n->moduleData[uiIndex - 1] : nullptr;
  }
  return vosHandleDataGetMemoFill(handle, uiIndex, memo);
}
uint32_t vosHandleNameHash(const char* name);
// Caller holds the handle lock.
VosResult vosHandleNextFreeGet(uint32_t* number);
VosResult vosHandleNodeCreate(VosHandleNode** node);
// The library's invalid handle (the number of "vos.handle.invalid").
uint32_t vosHandleInvalidGet();
