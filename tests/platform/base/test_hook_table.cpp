#include <gtest/gtest.h>

#include "vos_errno.h"
#include "vos_hook.h"
#include "vos_queue_name.h"
#include "vos_task.h"

namespace {
void someHook() {}
}  // namespace

TEST(HookTable, StartsWithOnlyErrorPrintAndQueueNameHooks) {
  vosHookTableReset();
  for (uint32_t slot = 0; slot < VOS_HOOK_SLOT_COUNT; ++slot) {
    VosHookFunc fn = g_vosHookTable[slot].load();
    switch (slot) {
      case VOS_HOOK_ERROR:
        EXPECT_EQ(reinterpret_cast<VosErrorHook>(fn), &OSAL_ErrorHook);
        break;
      case VOS_HOOK_PRINT:
        EXPECT_EQ(reinterpret_cast<VosPrintHook>(fn), &OSAL_PrintHook);
        break;
      case VOS_HOOK_QUE_NAME_ADD:
        EXPECT_EQ(reinterpret_cast<VosQueueNameAddFn>(fn), &vosQueueNameAdd);
        break;
      case VOS_HOOK_QUE_NAME_REMOVE:
        EXPECT_EQ(reinterpret_cast<VosQueueNameRemoveFn>(fn), &vosQueueNameRemove);
        break;
      case VOS_HOOK_QUE_NAME_TABLE_INIT:
        EXPECT_EQ(reinterpret_cast<VosQueueNameTableInitFn>(fn), &vosQueueNameTableInit);
        break;
      default:
        EXPECT_EQ(fn, nullptr) << "slot " << slot;
    }
  }
  EXPECT_EQ(g_vosQueDefaultMode.load(), 4u);
}

TEST(HookTable, SettersStoreInTheirOwnSlotAndAcceptNull) {
  struct Case {
    VosResult (*setter)(VosHookFunc);
    VosHookSlot slot;
  } cases[] = {
      {&VOS_TaskCreateExHookReg, VOS_HOOK_TASK_CREATE_EX_NOTICE},
      {&VOS_SemOverloadHookReg, VOS_HOOK_SEM_OVERLOAD},
      {&VOS_TimeUpdateHookReg, VOS_HOOK_TIME_UPDATE},
      {&VOS_TaskStartHookReg, VOS_HOOK_TASK_START},
      {&VOS_TaskExitHookReg, VOS_HOOK_TASK_EXIT},
      {&VOS_TaskFinishHookReg, VOS_HOOK_TASK_FINISH},
      {&VOS_TimeChangeHookReg, VOS_HOOK_TIME_CHANGE},
      {&VOS_VclkTickSourceHookReg, VOS_HOOK_VCLK_TICK_SOURCE},
      {&VOS_TickRoundHookReg, VOS_HOOK_TICK_ROUND},
      {&VOS_SmHookReg, VOS_HOOK_SM},
      {&VOS_VclkAltSourceHookReg, VOS_HOOK_VCLK_ALT_SOURCE},
      {&VOS_Hook18Reg, VOS_HOOK_UNREAD_18},
      {&VOS_Hook61Reg, VOS_HOOK_UNREAD_61},
      {&VOS_Hook64Reg, VOS_HOOK_UNREAD_64},
      {&VOS_Hook70Reg, VOS_HOOK_UNREAD_70},
      {&VOS_Hook78Reg, VOS_HOOK_UNREAD_78},
      {&VOS_Hook79Reg, VOS_HOOK_UNREAD_79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.setter(&someHook), 0u);
    EXPECT_EQ(g_vosHookTable[c.slot].load(), &someHook) << c.slot;
    EXPECT_EQ(c.setter(nullptr), 0u);
    EXPECT_EQ(g_vosHookTable[c.slot].load(), nullptr) << c.slot;
  }
  EXPECT_EQ(VOS_CopyOverflowHookReg(nullptr), 0u);
  EXPECT_EQ(VOS_QueDefaultModeSet(7), 0u);
  EXPECT_EQ(g_vosQueDefaultMode.load(), 7u);
  VOS_QueDefaultModeSet(4);
  vosHookTableReset();
}

namespace {
void taskHookA(uint32_t) {}
void taskHookB(uint32_t) {}
}  // namespace

TEST(HookTable, TaskHookSettersRecordTheirHookAndAnswerThePreviousOne) {
  vosHookTableReset();
  EXPECT_EQ(VOS_TaskCreateHookSet(nullptr), nullptr);
  EXPECT_EQ(g_vosHookTable[VOS_HOOK_TASK_CREATE_RECORDED].load(), nullptr);
  EXPECT_EQ(VOS_TaskCreateHookSet(&taskHookA), nullptr);  // nothing was recorded before
  EXPECT_EQ(VOS_TaskCreateHookSet(&taskHookA), &taskHookA);
  EXPECT_EQ(VOS_TaskCreateHookSet(&taskHookB), &taskHookA);
  EXPECT_EQ(vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_CREATE_RECORDED), &taskHookB);
  EXPECT_EQ(VOS_TaskCreateHookSet(nullptr), nullptr);
  EXPECT_EQ(vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_CREATE_RECORDED), &taskHookB);

  EXPECT_EQ(VOS_TaskDeleteHookSet(&taskHookA), 0u);
  EXPECT_EQ(vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_DELETE_RECORDED), &taskHookA);
  EXPECT_EQ(VOS_TaskDeleteHookSet(&taskHookA), 0u);
  EXPECT_EQ(VOS_TaskDeleteHookSet(nullptr), 0u);
  EXPECT_EQ(vosHookGet<VosTaskHookFn>(VOS_HOOK_TASK_DELETE_RECORDED), nullptr);
  vosHookTableReset();
}
