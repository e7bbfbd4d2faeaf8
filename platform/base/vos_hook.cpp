#include "vos_hook.h"

#include "vos_errno.h"

std::atomic<VosHookFunc> g_vosHookTable[VOS_HOOK_SLOT_COUNT];

namespace {

// Constant-initialised, so it is valid before any start-up code of either layer runs.
std::atomic<VosHookDefaultsFn> g_higherDefaults{nullptr};

// Initial state: filled before main, by the first user at the latest.
struct HookTableInit {
  HookTableInit() { vosHookTableReset(); }
};
const HookTableInit g_hookTableInit;

VosResult store(VosHookSlot slot, VosHookFunc hook) {
  g_vosHookTable[slot].store(hook, std::memory_order_release);
  return 0;
}

}  // namespace

void vosHookTableReset() {
  for (auto& slot : g_vosHookTable) slot.store(nullptr, std::memory_order_relaxed);
  vosHookStore(VOS_HOOK_ERROR, &OSAL_ErrorHook);
  vosHookStore(VOS_HOOK_PRINT, &OSAL_PrintHook);
  if (const VosHookDefaultsFn fill = g_higherDefaults.load(std::memory_order_acquire); fill != nullptr) fill();
  std::atomic_thread_fence(std::memory_order_release);
}

void vosHookDefaultsSet(VosHookDefaultsFn fill) {
  g_higherDefaults.store(fill, std::memory_order_release);
  if (fill != nullptr) fill();
}

VosResult VOS_TaskCreateExHookReg(VosHookFunc hook) { return store(VOS_HOOK_TASK_CREATE_EX_NOTICE, hook); }
VosResult VOS_FreeHookReg(VosFreeHook hook) { return store(VOS_HOOK_FREE, reinterpret_cast<VosHookFunc>(hook)); }
VosResult VOS_RefGetHookReg(VosRefGetHook hook) { return store(VOS_HOOK_REF_GET, reinterpret_cast<VosHookFunc>(hook)); }
VosResult VOS_RefIncHookReg(VosRefIncHook hook) { return store(VOS_HOOK_REF_INC, reinterpret_cast<VosHookFunc>(hook)); }
VosResult VOS_CopyOverflowHookReg(VosCopyOverflowHook hook) {
  return store(VOS_HOOK_COPY_OVERFLOW, reinterpret_cast<VosHookFunc>(hook));
}
VosResult VOS_BoundsLogHookReg(VosBoundsLogHook hook) {
  return store(VOS_HOOK_BOUNDS_LOG, reinterpret_cast<VosHookFunc>(hook));
}
VosResult VOS_SemOverloadHookReg(VosHookFunc hook) { return store(VOS_HOOK_SEM_OVERLOAD, hook); }
VosResult VOS_TimeUpdateHookReg(VosHookFunc hook) { return store(VOS_HOOK_TIME_UPDATE, hook); }
VosResult VOS_TaskStartHookReg(VosHookFunc hook) { return store(VOS_HOOK_TASK_START, hook); }
VosResult VOS_TaskExitHookReg(VosHookFunc hook) { return store(VOS_HOOK_TASK_EXIT, hook); }
VosResult VOS_TaskFinishHookReg(VosHookFunc hook) { return store(VOS_HOOK_TASK_FINISH, hook); }
VosResult VOS_TimeChangeHookReg(VosHookFunc hook) { return store(VOS_HOOK_TIME_CHANGE, hook); }
VosResult VOS_VclkTickSourceHookReg(VosHookFunc hook) { return store(VOS_HOOK_VCLK_TICK_SOURCE, hook); }
VosResult VOS_TickRoundHookReg(VosHookFunc hook) { return store(VOS_HOOK_TICK_ROUND, hook); }
VosResult VOS_SmHookReg(VosHookFunc hook) { return store(VOS_HOOK_SM, hook); }
VosResult VOS_VclkAltSourceHookReg(VosHookFunc hook) { return store(VOS_HOOK_VCLK_ALT_SOURCE, hook); }
VosResult VOS_Hook18Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_18, hook); }
VosResult VOS_Hook61Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_61, hook); }
VosResult VOS_Hook64Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_64, hook); }
VosResult VOS_Hook70Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_70, hook); }
VosResult VOS_Hook78Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_78, hook); }
VosResult VOS_Hook79Reg(VosHookFunc hook) { return store(VOS_HOOK_UNREAD_79, hook); }

std::atomic<uint32_t> g_vosQueDefaultMode{4};
std::atomic<VosHookFunc> g_vosVclkTickHook{nullptr};
std::atomic<VosHookFunc> g_vosVclkMsHook{nullptr};
std::atomic<VosHookFunc> g_vosTimerSendHook{nullptr};
std::atomic<VosHookFunc> g_vosTimerPreCallHook{nullptr};
std::atomic<VosHookFunc> g_vosTimerPostCallHook{nullptr};

VosResult VOS_QueDefaultModeSet(uint32_t mode) {
  g_vosQueDefaultMode.store(mode);
  return 0;
}
VosResult VOS_VclkTickHookReg(VosHookFunc hook) { g_vosVclkTickHook.store(hook); return 0; }
VosResult VOS_VclkMsHookReg(VosHookFunc hook) { g_vosVclkMsHook.store(hook); return 0; }
VosResult VOS_TimerSendHookReg(VosHookFunc hook) { g_vosTimerSendHook.store(hook); return 0; }
VosResult VOS_TimerPreCallHookReg(VosHookFunc hook) { g_vosTimerPreCallHook.store(hook); return 0; }
VosResult VOS_TimerPostCallHookReg(VosHookFunc hook) { g_vosTimerPostCallHook.store(hook); return 0; }
