#include "ui_conn_close.h"

#include <winsock2.h>

namespace {

constexpr uint32_t kCloseAsked = 1;
constexpr uint32_t kOneUse = 2;

void take(UICONN_ENTRY_S& entry) { entry.uses.fetch_add(kOneUse); }

// Takes the socket out of the entry and closes it; 0 when someone else already did.
int closeNow(UICONN_ENTRY_S& entry) {
  const VosSocket socket = entry.socket.exchange(0);
  if (socket <= 0) return 0;
  return VOS_CloseSocket(socket);
}

// Drops one reference; the last one of an entry whose close was asked for closes it.
int drop(UICONN_ENTRY_S& entry) {
  const uint32_t before = entry.uses.fetch_sub(kOneUse);
  return before == (kOneUse | kCloseAsked) ? closeNow(entry) : 0;
}

}  // namespace

UiEntryUse::UiEntryUse(UICONN_ENTRY_S& entry) : entry_(entry) { take(entry_); }

UiEntryUse::~UiEntryUse() { drop(entry_); }

VosSocket UiEntryUse::heldSocket() const {
  if ((entry_.uses.load() & kCloseAsked) != 0) return 0;
  return entry_.socket.load();
}

int Support_CloseEntry(UICONN_ENTRY_S& entry) {
  // Held while shutting down, so the number cannot be closed (and reused) under the shutdown.
  take(entry);
  const VosSocket socket = entry.socket.load();
  if (socket > 0) VOS_Shutdown(socket, SD_BOTH);
  entry.uses.fetch_or(kCloseAsked);
  return drop(entry);
}

void Support_OpenEntry(UICONN_ENTRY_S& entry, VosSocket socket) {
  entry.uses.fetch_and(~kCloseAsked);
  entry.socket.store(socket);
}
