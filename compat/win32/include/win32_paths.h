// Stand-in: the per-user profile and path mapping.
//
// The code keeps Windows path texts; the stand-in hands out host paths below one per-user
// root, TRELVIO_PROFILE_ROOT (default ~/.trelvio), laid out as a Windows profile
// (AppData/Roaming, AppData/Local, AppData/Local/Temp). Every path it is handed has "\"
// mapped to "/", and "C:\Users\<user>" is that same root.
#pragma once

#include <string>

#include "win32_types.h"

#define MAX_PATH 260

extern "C++" {
// A path built by the code, in host form: "\" becomes "/", "C:\Users\<user>\..." becomes
// "<root>/...", any other drive path "X:\..." becomes "<root>/Drives/X/...".
std::string Win32StandinHostPath(const char* windowsPath);
// The profile root (host path, no trailing slash).
std::string Win32StandinProfileRoot();

// With a null module, the running program's host path.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// "<root>/AppData/Local/Temp/" (created when missing).
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
}
