#include "ui_conn_close.h"

#include <winsock2.h>

std::mutex& Support_LinkLock() {
  static std::mutex lock;
  return lock;
}

void Support_ShutdownEntry(UICONN_ENTRY_S& entry) {
  const VosSocket socket = entry.socket.load();
  if (socket > 0) VOS_Shutdown(socket, SD_BOTH);
}

int Support_CloseEntryLocked(UICONN_ENTRY_S& entry) {
  const VosSocket socket = entry.socket.exchange(0);
  if (socket <= 0) return 0;
  VOS_Shutdown(socket, SD_BOTH);
  return VOS_CloseSocket(socket);
}
