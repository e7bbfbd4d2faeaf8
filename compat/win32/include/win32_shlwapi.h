// Stand-in: the shell's path canonicalisation (Windows: <shlwapi.h>).
#pragma once

#include "win32_paths.h"
#include "win32_types.h"

extern "C++" {
// Removes "." and ".." parts of a "\"-separated path into a MAX_PATH buffer; FALSE with
// ERROR_INVALID_PARAMETER for absent texts, ERROR_FILENAME_EXCED_RANGE when too long.
BOOL PathCanonicalizeA(LPSTR destination, LPCSTR path);
}
