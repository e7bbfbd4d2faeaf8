// The start-up chain. The order carries dependencies: handles before the partitions, the
// resource tables before tasks and queues, the CPU tick before the tick tasks, the tick
// hook list before the timer kernel registers itself, and the log module last. A failing
// step does not stop the later ones.
#include "vos_start.h"

#include <mutex>

#include "ddm_log.h"
#include "v_sm.h"
#include "v_task_adapt.h"
#include "v_task_compat.h"
#include "vos_cputick.h"
#include "vos_handle.h"
#include "vos_mempt.h"
#include "vos_queue.h"
#include "vos_reltmrknl.h"
#include "vos_rescb.h"
#include "vos_socket.h"
#include "vos_spl.h"
#include "vos_start_testing.h"
#include "vos_task.h"
#include "vos_tick.h"
#include "vos_timer.h"
#include "xkr_mem.h"

namespace {

struct StartStep {
  const char* name;
  VosStartStep run;
};

// Steps that take an argument are given 0.
const StartStep kSteps[VOS_START_STEP_COUNT] = {
    {"vosTickCfgInit", [] { return vosTickCfgInit(); }},
    {"VOS_SplInit", [] { return VOS_SplInit(); }},
    {"vosHandleInit", [] { return vosHandleInit(); }},
    {"vosMemPtInit", [] { return vosMemPtInit(); }},
    {"VOS_CpuTickInit", [] { return VOS_CpuTickInit(); }},
    {"vosRescbinit", [] { return vosRescbinit(); }},
    {"vosReservedInit", [] { return vosReservedInit(); }},
    {"VOS_TaskInit", [] { return VOS_TaskInit(0); }},
    {"vosMemMidHooksReset", [] { return vosMemMidHooksReset(); }},
    {"vosTickTaskStart", [] { return vosTickTaskStart(0); }},
    {"TSK_TaskInit", [] { return TSK_TaskInit(); }},
    {"VOS_TickInit", [] { return VOS_TickInit(); }},
    {"Sema4Init", [] { return Sema4Init(); }},
    {"vosTickHookListReg", [] { return vosTickHookListReg(); }},
    {"vosQueueInit", [] { return vosQueueInit(); }},
    {"vosRelTmKnlInit", [] { return vosRelTmKnlInit(); }},
    {"vosQueueNameRegInit", [] { return vosQueueNameRegInit(); }},
    {"vosTaskNameLockInit", [] { return vosTaskNameLockInit(); }},
    {"XKR_TimerInit", [] { return XKR_TimerInit(); }},
    {"VOS_SocketLibInit", [] { return static_cast<VosResult>(VOS_SocketLibInit()); }},
    {"DDM_LogInit", [] { return static_cast<VosResult>(DDM_LogInit()); }},
};

struct StartState {
  std::mutex lock;
  bool ran = false;
  VosResult result = 0;
  VosStartStep replacements[VOS_START_STEP_COUNT] = {};
};
StartState& state() {
  static StartState* s = new StartState;  // never destroyed: threads may outlive exit
  return *s;
}

}  // namespace

VosResult VOS_Start() {
  StartState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.ran) return s.result;
  VosResult sum = 0;
  VosResult firstFailure = 0;
  for (uint32_t i = 0; i < VOS_START_STEP_COUNT; ++i) {
    const VosStartStep run = s.replacements[i] != nullptr ? s.replacements[i] : kSteps[i].run;
    const VosResult result = run();
    if (result != VOS_OK && firstFailure == 0) firstFailure = result;
    sum += result;
  }
  // Failures may sum to 0 with the 32-bit wrap: then the first failure's result answers.
  s.result = firstFailure == 0 ? VOS_OK : (sum != 0 ? sum : firstFailure);
  s.ran = true;
  if (firstFailure == 0) vosStartedSet();
  return s.result;
}

VosResult vosStartTestingStepSet(uint32_t step, VosStartStep replacement) {
  if (step < 1 || step > VOS_START_STEP_COUNT) return 22;
  StartState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.replacements[step - 1] = replacement;
  return VOS_OK;
}

void vosStartTestingReset() {
  StartState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.ran = false;
  s.result = 0;
}
