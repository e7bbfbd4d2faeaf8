// The library's table of 102 optional callback words. A module calls a hook only when its
// word is set (the print hook excepted); a setter stores its one argument and returns 0.
// Words are atomics: they are read without a lock from every thread.
#pragma once

#include <atomic>

#include "vos_types.h"

using VosHookFunc = void (*)();

enum VosHookSlot : uint32_t {
  VOS_HOOK_ERROR = 0,
  VOS_HOOK_PRINT = 1,
  VOS_HOOK_TASK_CREATE_EX_NOTICE = 2,
  VOS_HOOK_FREE = 3,
  VOS_HOOK_REF_GET = 4,
  VOS_HOOK_REF_INC = 5,
  VOS_HOOK_COPY_OVERFLOW = 6,
  VOS_HOOK_CPUTICK_RATE_UNUSED = 7,
  VOS_HOOK_CPUTICK_RATE = 8,
  VOS_HOOK_MEM_EXTRA_SIZE = 9,
  VOS_HOOK_MEM_EXTRA_SIZE_ALT = 10,
  VOS_HOOK_MEM_USAGE_CHECK = 11,
  VOS_HOOK_MEMPT_SIZE_NOTICE = 12,
  VOS_HOOK_MEM_AFTER_FREE_EX = 13,
  VOS_HOOK_MEM_AFTER_FREE = 14,
  VOS_HOOK_TICK_LOOP = 15,
  VOS_HOOK_MEM_FREE_RECORD = 16,
  VOS_HOOK_CPUTICK_EMPTIED = 17,
  VOS_HOOK_UNREAD_18 = 18,
  VOS_HOOK_TIME_SET_CHECK = 19,
  VOS_HOOK_TIME_SET_CHECK2 = 20,
  VOS_HOOK_HANDLE_NOTICE = 21,
  VOS_HOOK_TIME = 22,
  VOS_HOOK_TIME_SHOW_OUT1 = 23,
  VOS_HOOK_TIME_SHOW_OUT2 = 24,
  VOS_HOOK_MEM_ALLOC_FAIL = 25,
  VOS_HOOK_MEM_AFTER_ALLOC = 26,
  VOS_HOOK_MEM_ALLOC_START = 27,
  VOS_HOOK_MEM_LAST_FREE_LOOKUP = 28,
  VOS_HOOK_MEM_ALLOC_RECORD = 29,
  VOS_HOOK_UNREAD_30 = 30,
  VOS_HOOK_UNREAD_31 = 31,
  VOS_HOOK_MEMPT_GROW_HEAD = 32,
  VOS_HOOK_MEM_REFREE_TEXT = 33,
  VOS_HOOK_MEMPT_DELETED = 34,
  VOS_HOOK_MEM_FREE_CHECK = 35,
  VOS_HOOK_UNREAD_36 = 36,
  VOS_HOOK_MEM_AFTER_FREE_PLAIN = 37,
  VOS_HOOK_UNREAD_38 = 38,
  VOS_HOOK_UNREAD_39 = 39,
  VOS_HOOK_UNREAD_40 = 40,
  VOS_HOOK_MEM_PIECE_IDLE = 41,
  VOS_HOOK_FREE_X_CLEAR = 42,
  VOS_HOOK_MEM_FAIL = 43,
  VOS_HOOK_MEM_TRACE = 44,
  VOS_HOOK_UNREAD_45 = 45,
  VOS_HOOK_UNREAD_46 = 46,
  VOS_HOOK_UNREAD_47 = 47,
  VOS_HOOK_MEMPT_DELETE_START = 48,
  VOS_HOOK_MEMPT_CREATED = 49,
  VOS_HOOK_MID_RESET_50 = 50,
  VOS_HOOK_UNREAD_51 = 51,
  VOS_HOOK_UNREAD_52 = 52,
  VOS_HOOK_UNREAD_53 = 53,
  VOS_HOOK_MEM_NODBG_NOTICE = 54,
  VOS_HOOK_UNREAD_55 = 55,
  VOS_HOOK_MEM_FAIL_TRACE = 56,
  VOS_HOOK_UNREAD_57 = 57,
  VOS_HOOK_UNREAD_58 = 58,
  VOS_HOOK_TICK_AFTER_POST = 59,
  VOS_HOOK_UNREAD_60 = 60,
  VOS_HOOK_UNREAD_61 = 61,
  VOS_HOOK_BOUNDS_LOG = 62,
  VOS_HOOK_SEM_OVERLOAD = 63,
  VOS_HOOK_UNREAD_64 = 64,
  VOS_HOOK_MID_ALLOC = 65,
  VOS_HOOK_FREE_X = 66,
  VOS_HOOK_MEM_ADDR_TRANSLATE = 67,
  VOS_HOOK_TIME_OVERRIDE1 = 68,
  VOS_HOOK_TIME_OVERRIDE2 = 69,
  VOS_HOOK_UNREAD_70 = 70,
  VOS_HOOK_TIME_UPDATE = 71,
  VOS_HOOK_UNREAD_72 = 72,
  VOS_HOOK_TICK_PERIODIC = 73,
  VOS_HOOK_TASK_CREATE_RECORDED = 74,
  VOS_HOOK_TASK_DELETE_RECORDED = 75,
  VOS_HOOK_TASK_START = 76,
  VOS_HOOK_TASK_EXIT = 77,
  VOS_HOOK_UNREAD_78 = 78,
  VOS_HOOK_UNREAD_79 = 79,
  VOS_HOOK_TASK_CREATE_EXT = 80,
  VOS_HOOK_TASK_FINISH = 81,
  VOS_HOOK_TICK_WAIT = 82,
  VOS_HOOK_TICK_DEFAULT_83 = 83,
  VOS_HOOK_RELTMR_TICK_PASS = 84,
  VOS_HOOK_CPUTICK_CHECK = 85,
  VOS_HOOK_TICK_POST = 86,
  VOS_HOOK_TIME_CHANGE3 = 87,
  VOS_HOOK_TIME_CHANGE_LIST = 88,
  VOS_HOOK_TIME_CHANGE = 89,
  VOS_HOOK_TIME_INTERNAL_90 = 90,
  VOS_HOOK_TIME_INTERNAL_91 = 91,
  VOS_HOOK_RELTMR_FREED = 92,
  VOS_HOOK_TIME_INTERNAL_93 = 93,
  VOS_HOOK_VCLK_TICK_SOURCE = 94,
  VOS_HOOK_TICK_ROUND = 95,
  VOS_HOOK_SM = 96,
  VOS_HOOK_VCLK_ALT_SOURCE = 97,
  VOS_HOOK_EV_READ = 98,
  VOS_HOOK_QUE_NAME_ADD = 99,
  VOS_HOOK_QUE_NAME_REMOVE = 100,
  VOS_HOOK_QUE_NAME_TABLE_INIT = 101,
  VOS_HOOK_SLOT_COUNT = 102
};

extern std::atomic<VosHookFunc> g_vosHookTable[VOS_HOOK_SLOT_COUNT];

// Typed access to a slot; modules name the hook's own function type.
template <typename Fn>
inline Fn vosHookGet(VosHookSlot slot) {
  return reinterpret_cast<Fn>(g_vosHookTable[slot].load(std::memory_order_acquire));
}
template <typename Fn>
inline void vosHookStore(VosHookSlot slot, Fn fn) {
  g_vosHookTable[slot].store(reinterpret_cast<VosHookFunc>(fn), std::memory_order_release);
}

// Puts every slot back to its initial value (the error, print and queue-name hooks set,
// all others empty). For tests and for a library restart.
void vosHookTableReset();
// The initial hooks of the layer above (the queue-name registry's): that layer names its
// filler once, before main; the filler runs at once and after every reset.
using VosHookDefaultsFn = void (*)();
void vosHookDefaultsSet(VosHookDefaultsFn fill);

// Hook types of this layer's own setters.
using VosCopyOverflowHook = uint32_t (*)(const void* caller, void* dest, uint32_t destSize, uint32_t needed);
using VosBoundsLogHook = void (*)(const void* entry, int result, const char* text, uint32_t length);
using VosFreeHook = uint32_t (*)(void** pointerCopy);
using VosRefGetHook = uint32_t (*)(void* block, uint32_t* count);
using VosRefIncHook = uint32_t (*)(void* block);

VosResult VOS_TaskCreateExHookReg(VosHookFunc hook);
VosResult VOS_FreeHookReg(VosFreeHook hook);
VosResult VOS_RefGetHookReg(VosRefGetHook hook);
VosResult VOS_RefIncHookReg(VosRefIncHook hook);
VosResult VOS_CopyOverflowHookReg(VosCopyOverflowHook hook);
VosResult VOS_BoundsLogHookReg(VosBoundsLogHook hook);
VosResult VOS_SemOverloadHookReg(VosHookFunc hook);
VosResult VOS_TimeUpdateHookReg(VosHookFunc hook);
VosResult VOS_TaskStartHookReg(VosHookFunc hook);
VosResult VOS_TaskExitHookReg(VosHookFunc hook);
VosResult VOS_TaskFinishHookReg(VosHookFunc hook);
VosResult VOS_TimeChangeHookReg(VosHookFunc hook);
VosResult VOS_VclkTickSourceHookReg(VosHookFunc hook);
VosResult VOS_TickRoundHookReg(VosHookFunc hook);
VosResult VOS_SmHookReg(VosHookFunc hook);
VosResult VOS_VclkAltSourceHookReg(VosHookFunc hook);
// Setters of slots that nothing reads, kept so a host product may store into them.
VosResult VOS_Hook18Reg(VosHookFunc hook);
VosResult VOS_Hook61Reg(VosHookFunc hook);
VosResult VOS_Hook64Reg(VosHookFunc hook);
VosResult VOS_Hook70Reg(VosHookFunc hook);
VosResult VOS_Hook78Reg(VosHookFunc hook);
VosResult VOS_Hook79Reg(VosHookFunc hook);

// Words outside the table.
extern std::atomic<uint32_t> g_vosQueDefaultMode;  // initially 4
extern std::atomic<VosHookFunc> g_vosVclkTickHook;
extern std::atomic<VosHookFunc> g_vosVclkMsHook;
extern std::atomic<VosHookFunc> g_vosTimerSendHook;
extern std::atomic<VosHookFunc> g_vosTimerPreCallHook;
extern std::atomic<VosHookFunc> g_vosTimerPostCallHook;
VosResult VOS_QueDefaultModeSet(uint32_t mode);
VosResult VOS_VclkTickHookReg(VosHookFunc hook);
VosResult VOS_VclkMsHookReg(VosHookFunc hook);
VosResult VOS_TimerSendHookReg(VosHookFunc hook);
VosResult VOS_TimerPreCallHookReg(VosHookFunc hook);
VosResult VOS_TimerPostCallHookReg(VosHookFunc hook);
