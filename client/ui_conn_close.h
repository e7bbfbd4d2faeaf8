// Closing the sockets of connection-table entries, each exactly once. A socket is shut down
// first, which wakes a task blocked on it (closing alone does not on Linux); then, under the
// link lock, its entry is swapped to 0 and only the value taken out is closed. A receive
// task reads from an entry's socket under the same lock, so a socket number is never read
// after it was closed and perhaps handed out again.
#pragma once

#include <mutex>

#include "ui_conn_table.h"

// Held by the receive tasks while they read from an entry's socket.
std::mutex& Support_LinkLock();

// Shuts the entry's socket down (both ways), leaving it in the entry.
void Support_ShutdownEntry(UICONN_ENTRY_S& entry);
// Takes the socket out of the entry (0 stays) and closes it; the close's result, 0 when the
// entry was empty. The caller holds the link lock.
int Support_CloseEntryLocked(UICONN_ENTRY_S& entry);
