// Internal to the stand-in: the host programs behind the system folder's.
#pragma once

#include <string>
#include <vector>

#include "win32_types.h"

namespace win32_standin {

constexpr char kSystemFolder[] = "C:\\Windows\\System32";

// True when `windowsPath` names a file directly in the system folder (case and the kind
// of separator ignored); *name receives its file name ("route.exe").
bool systemFolderFile(const char* windowsPath, std::string* name);

// A program to start on the host: its path and its arguments after its own name.
struct HostCommand {
  std::string program;
  std::vector<std::string> args;
};

// The host command for the system program `name` started with `args`: ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND when the host has none, ERROR_NOT_SUPPORTED for a program of the
// table started with arguments the table does not map.
DWORD systemProgramCommand(const std::string& name, const std::vector<std::string>& args, HostCommand* command);

// Whether the system program file `name` is there (the host has a program for it).
bool systemProgramExists(const std::string& name);

}  // namespace win32_standin
