// Using and closing the sockets of connection-table entries. A receive task that reads from
// an entry's socket holds a reference to the entry for the read; no lock is held across it. A
// close asked for meanwhile shuts the socket down at once, which ends the read (closing alone
// does not on Linux), and whoever drops the entry's last reference closes it: the asker when
// no read is on, else the reading task as its read returns. So a socket number is never
// closed, and perhaps handed out again, while a read is on it, and no closer waits for a
// read. The socket is taken out of its entry (0) as it is closed, exactly once.
#pragma once

#include "ui_conn_table.h"

// A reference to one entry for the length of a scope.
class UiEntryUse {
 public:
  explicit UiEntryUse(UICONN_ENTRY_S& entry);
  ~UiEntryUse();
  UiEntryUse(const UiEntryUse&) = delete;
  UiEntryUse& operator=(const UiEntryUse&) = delete;

  // The entry's socket; 0 when the entry is empty or its close was asked for.
  VosSocket heldSocket() const;

 private:
  UICONN_ENTRY_S& entry_;
};

// Asks for the entry's socket to be closed: shut down (both ways) now, closed by whoever
// drops the last reference. The close's result when it happened here, else 0.
int Support_CloseEntry(UICONN_ENTRY_S& entry);
// Puts a new socket into an empty entry, forgetting the close asked for its last one.
void Support_OpenEntry(UICONN_ENTRY_S& entry, VosSocket socket);
