// Crash dumps: an unhandled crash of any thread writes a dump into the log folder, the
// ten newest dumps are kept, and the process ends without the system's error dialog.
#pragma once

#include <cstdint>

constexpr uint32_t DUMP_DIR_MAX = 260;  // with the terminating zero
constexpr uint32_t DUMP_FILES_KEPT = 10;
constexpr uint32_t DUMP_FILES_LISTED = 50;

uint32_t Dump_InstallFilter();
uint32_t Dump_RemoveFilter();
// 0 when the folder exists and is a folder (stored with a trailing "\"); 1 otherwise,
// keeping the folder stored before.
uint32_t Dump_SetDumpDir(const char* folder);
const char* Dump_GetDumpDir();
// The handler of unhandled exceptions: writes the dump, prunes, and answers 1 (end the
// process without the system's dialog). Without exception pointers the dump file stays
// empty; on the Linux host the signal handlers write the dump and call no filter.
struct _EXCEPTION_POINTERS;
long vosExceptionDumpFilter(struct _EXCEPTION_POINTERS* pointers);
void Dump_CleanOldFiles();
uint32_t Dump_Reserved();
