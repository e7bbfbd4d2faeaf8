// Running a system program with its output sent to a file, never through a command
// interpreter: the program and each argument are passed as they are, so no text inside
// them (a folder name with quotes, "&" or "%") can change what runs. Started programs
// run on their own; SysCommand_WaitAll waits for them with a time limit.
//
// The program is looked up in the system folder only and started hidden, its standard
// output and error going to the file.
#pragma once

#include <cstdint>

enum SysCommandOutput : uint32_t {
  SYS_COMMAND_REPLACE = 0,  // the file is created or emptied first
  SYS_COMMAND_APPEND = 1,   // the output goes after what the file holds
};

// Starts `program` with the arguments `args` (null-terminated list, the program's name
// not included) writing into `outputPath`; 0 started, 1 when the program is missing,
// the file cannot be opened or the start fails.
uint32_t SysCommand_StartToFile(const char* program, const char* const* args, const char* outputPath,
                                SysCommandOutput output);
// Waits until every program started so far has ended, at most `milliseconds`; 0 when all
// ended, 1 at the time limit (they keep running).
uint32_t SysCommand_WaitAll(uint32_t milliseconds);
// Runs the program with its output discarded and waits for its end, at most
// `milliseconds` (then it is ended); 0 when it ran to its end, 1 when it could not be
// started or had to be ended.
uint32_t SysCommand_Run(const char* program, const char* const* args, uint32_t milliseconds);
