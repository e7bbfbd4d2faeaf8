// The programs' own executable names. On Windows they carry ".exe"; on the Linux host the
// programs are built without it. Every comparison with a program's name uses these.
#pragma once

#ifdef _WIN32
constexpr char VOS_EXE_NAME_CLIENT[] = "Trelvio.exe";
constexpr char VOS_EXE_NAME_UPDATER[] = "TrelvioUpdate.exe";
#else
constexpr char VOS_EXE_NAME_CLIENT[] = "Trelvio";
constexpr char VOS_EXE_NAME_UPDATER[] = "TrelvioUpdate";
#endif

// True when the last part of `path` (after its last "\" or "/") is the program name
// `name`, compared as the system compares file names: Windows ignores case, the host
// does not.
bool vosPathHasExeName(const char* path, const char* name);
