// Internal to the stand-in: the Win32 error of a failed host file call.
#pragma once

#include "win32_types.h"

namespace win32_standin {

// `error` (an errno value) of a call on the Windows path `path`; a missing file is told
// from a missing folder on the way to it.
DWORD errorFromErrno(int error, const char* path);

}  // namespace win32_standin
