// The logouts of an SSL and an IPsec connection share one course: the service may send
// packets of other kinds (status messages, notices) on the request link before the logout
// answer, and those are read past until the answer comes or the deadline passes.
#pragma once

#include <cstdint>

#include "ui_request.h"

struct UiLogoutLines {
  UiRequestLines request;
  const char* start;
  const char* readPast;     // "... message code is 0x%x", for each packet read past
  const char* readFailure;  // a further read failed or the deadline passed
  const char* finish;       // "... message code is 0x%x"
};

// Sends the logout {module, code} and waits at most `timeoutMs` in all for the answer of the
// logout kind; the done flag is 1 on its success code, the key from the logout table.
uint32_t Support_RunLogout(const UiLogoutLines& lines, uint32_t module, uint32_t code, uint32_t timeoutMs, char* key,
                           uint32_t* done);
