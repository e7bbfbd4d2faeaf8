#include "client_layer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_msg_code.h"
#include "ui_receive_task.h"
#include "ui_startup.h"
#include "ui_transport_testing.h"
#include "vos_cputick.h"
#include "vos_hook.h"
#include "vos_queue.h"

namespace {

constexpr uint32_t kDeadlineMs = 2000;

bool startClientLayer() {
  std::error_code ec;
  const std::filesystem::path work = std::filesystem::current_path(ec);
  if (ec) return false;
  const std::filesystem::path profile = work / "profile";
  const std::filesystem::path locks = work / "locks";
  std::filesystem::create_directories(profile, ec);
  std::filesystem::create_directories(locks, ec);
  setenv("TRELVIO_PROFILE_ROOT", profile.c_str(), 1);
  setenv("TRELVIO_LOCK_DIR", locks.c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  // The tick's base from its provider slot, not a second of calibration per process.
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  if (Process_StartUp("TrelvioUI") != 0) return false;
  DDM_SetLevel(DDM_LEVEL_ERROR);  // the per-packet INFO lines would only slow the runs
  uiTransportTestingSetTimeouts(kDeadlineMs, kDeadlineMs, kDeadlineMs);
  return true;
}

}  // namespace

bool fuzzClientLayerStarted() {
  static const bool started = startClientLayer();
  return started;
}

uint32_t fuzzUrgentQueueCount() {
  uint32_t count = 0;
  VOS_QueMsgNumGet(Support_FastQueueId(), &count);
  return count;
}

void fuzzDrainUrgentQueue() {
  while (fuzzUrgentQueueCount() > 0) {
    uint32_t type = 0, show = 0;
    char text[UIMSG_KEY_BUFFER_SIZE];
    if (Process_UrgentEventProcess(&type, text, &show) != 0) return;
  }
}
