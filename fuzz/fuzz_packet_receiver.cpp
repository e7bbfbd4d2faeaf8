// The service client's packet receiver and notification mapping on arbitrary byte streams:
// the bytes arrive on a local socket as a peer would send them, the receive task's packet
// step takes packet after packet into "FAST" until the stream ends, and the urgent reader
// decodes each one.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_conn_table.h"
#include "ui_msg_code.h"
#include "ui_receive_task.h"
#include "ui_startup.h"
#include "ui_transport.h"
#include "ui_transport_testing.h"
#include "vos_cputick.h"
#include "vos_hook.h"

namespace {

constexpr size_t kMaxInput = 128 * 1024;  // below what a local socket buffers

void removeScratch();

const std::string& scratchRoot() {
  static const std::string root = "/tmp/trelvio-fuzz-packet-" + std::to_string(getpid());
  return root;
}

void removeScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratchRoot(), ec);
}

bool startClientLayer() {
  std::filesystem::create_directories(scratchRoot());
  setenv("TRELVIO_PROFILE_ROOT", scratchRoot().c_str(), 1);
  // Notes the log module leaves in the current folder go with the scratch folder.
  std::filesystem::current_path(scratchRoot());
  std::atexit(removeScratch);
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  if (Process_StartUp("TrelvioUI") != 0) return false;
  DDM_SetLevel(DDM_LEVEL_ERROR);  // the per-packet INFO lines would only slow the runs
  uiTransportTestingSetTimeouts(0, 0, 50);
  return true;
}

uint32_t fastCount() {
  uint32_t count = 0;
  VOS_QueMsgNumGet(Support_FastQueueId(), &count);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = startClientLayer();
  if (!started) __builtin_trap();
  if (size > kMaxInput) return 0;

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  int bufferSize = static_cast<int>(kMaxInput) * 2;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::send(ends[0], data + written, size - written, MSG_NOSIGNAL);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::shutdown(ends[0], SHUT_WR);  // the stream ends: a receive that needs more fails at once

  UICONN_ENTRY_S entry;
  entry.uiSrcMark.store(MARK_UI);
  entry.uiDestMark.store(MARK_CSDK);
  entry.uiConnetType.store(CONNECT_TYPE_ASYNC);
  entry.socket.store(ends[1]);
  for (;;) {
    const int32_t body = Process_ReceivePacketProc(&entry);
    if (body < 0) break;
    if (static_cast<uint32_t>(body) > UIMSG_MAX_BODY_LEN) __builtin_trap();
    while (fastCount() > 0) {
      uint32_t type = 0, show = 0;
      char text[UIMSG_KEY_BUFFER_SIZE];
      if (Process_UrgentEventProcess(&type, text, &show) != 0) __builtin_trap();
      if (type > UIURGENT_TYPE_EXIT) __builtin_trap();
      if (type == UIURGENT_TYPE_IPSEC_STATUS && (show != 1 || text[UIMSG_KEY_BUFFER_SIZE - 1] != '\0')) {
        __builtin_trap();
      }
    }
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return 0;
}
