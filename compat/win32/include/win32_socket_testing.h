// Test seam of the stand-in's socket library: the version WSAStartup grants.
#pragma once

#include "win32_types.h"

// From now on WSAStartup reports `version` as granted, whatever was asked; 0 restores the
// normal answer (the version asked, at most 2.2).
void win32SocketTestingGrantVersion(WORD version);
