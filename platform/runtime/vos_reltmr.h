// Operations on single relative timers of the kernel (stop, pause, resume, restart,
// resize, remaining time, state, an information list), statistics and hand-driven time,
// and the debug command VOS_ReltmrInfoShow with its views. A timer is named by its
// owner's handle variable (phTm: the address of the variable holding the node's
// address), except in VOS_ReltmrStatusGet, which takes the node's address. Each operation
// takes the kernel lock itself; none calls a timer's callback.
#pragma once

#include "vos_reltmrknl.h"
#include "vos_types.h"

// One timer of VOS_ReltmrBaseInfoGet. Address and function fields are pointer-sized on
// the 64-bit host.
struct VosReltmrBaseInfo {
  VosRelTimer** ownerWord;  // the owner's handle-word address
  uint32_t lengthMs;
  uint32_t ownerHandle;
  uint32_t name;  // user word 1 in message mode, word 0 in callback mode
  uint8_t ucMode;
  uint8_t infoByte;
  uint16_t state;
  uint32_t param1;    // user word 2 in message mode, word 1 in callback mode
  uintptr_t param2;   // message mode: user word 3; callback mode: the user's callback (word 2)
};

// Each answers 0 or 22 (the last error and an error record name the fault).
// A successful stop also clears the owner's variable, whatever the timer's state.
VosResult VOS_ReltmrStop(VosRelTimer** phTm);
VosResult VOS_ReltmrPause(VosRelTimer** phTm);
VosResult VOS_ReltmrResume(VosRelTimer** phTm);
VosResult VOS_ReltmrRestart(VosRelTimer** phTm);
VosResult VOS_ReltmrResize(VosRelTimer** phTm, uint32_t milliseconds);
// 0, 22, or 0xFFFFFFFF (last error 22) when an armed timer is not on its bucket.
VosResult VOS_ReltmrRemainTimeGet(VosRelTimer** phTm, uint32_t* puiTicks);
// 22 also when hTm is no node of the kernel's pool or its all-timers list.
VosResult VOS_ReltmrStatusGet(VosRelTimer* hTm, uint32_t* puiStatus);
// *puiCount: the array's capacity on entry, the records filled on return.
VosResult VOS_ReltmrBaseInfoGet(uint32_t* puiCount, VosReltmrBaseInfo* pReltmrInfo);
uint32_t VOS_ReltmrCountGet();
// Runs the kernel's tick operation at once with milliseconds / tick length ticks.
void VOS_ReltmrTimePass(uint32_t milliseconds);
VosResult vosRelTmKnlNull();
VosResult vosReltmrDbgNull();

// The debug command: command 1 summary, 2 per-handle summary, 3 timers by handle (p1
// handle or 0xFFFFFFFF for all, p2 to skip, p3 to show, 0 all), 4 find (p1 handle, p2
// name, p3 parameter 1), 5 one timer (p1 its node address), 6 callback timers (p1
// handle), 7 and 8 the debug package's trace and monitor views; any other prints the
// help. Prints through VOS_ShowPrintf to the channel; always 0.
VosResult VOS_ReltmrInfoShow(uint32_t command, uintptr_t p1, uint32_t p2, uint32_t p3, uint32_t channel);

// The views. Each copies under the kernel lock and prints after releasing it; 0, 22 for a
// bad handle or timer, 12 when the copy buffer cannot be had.
VosResult vosReltmrDbgSummaryShow(uint32_t channel);
VosResult vosReltmrDbgHandleSumShow(uint32_t channel);
VosResult vosReltmrDbgHandleShow(uint32_t handle, uint32_t skip, uint32_t count, uint32_t channel);
VosResult vosReltmrDbgFindShow(uint32_t handle, uint32_t name, uint32_t param1, uint32_t channel);
VosResult vosReltmrDbgDetailShow(const VosRelTimer* timer, uint32_t channel);
VosResult vosReltmrDbgCbkShow(uint32_t handle, uint32_t channel);
VosResult vosReltmrDbgUsedShow(uint32_t channel);
