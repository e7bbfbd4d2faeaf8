// The system-information files of the fault report, written into a folder the fault-report
// dialog chooses: the Windows version, the routing table, the network adapters, and the
// browser version with the proxy settings. The routing table and the adapter list come
// from system programs that run on after the call; Diag_WaitSystemInfo waits for them
// before the report is packed.
//
// The system programs: "route print" and "ipconfig -all" on Windows; on the Linux host the
// host's own listings, "ip route show" and "ip addr show" (the kernel's /proc/net/route and
// /proc/net/dev when ip is missing).
#pragma once

#include <cstdint>

// Longest folder or file path taken, in characters.
constexpr uint32_t SYS_INFO_PATH_MAX = 260;

extern const char* const SYS_INFO_OS_FILE;        // "operate_system_info.txt"
extern const char* const SYS_INFO_ROUTE_FILE;     // "route_info.txt"
extern const char* const SYS_INFO_INTERFACE_FILE; // "netcard_info.txt"
extern const char* const SYS_INFO_PROXY_FILE;     // "proxy_info.txt"

// All four files; 0 when the writing was started, 1 for an absent folder, one of more
// than 260 characters or one that cannot be put in canonical form (nothing written).
uint32_t Process_SetSystemInfo(const char* folder);
// The Windows version, route and adapter files (replacing them); 0, or 1 for an absent folder.
uint32_t Process_GetSystemInfo(const char* folder);
// The product name, CR LF and the build description; 0 written, 1 otherwise.
uint32_t Process_GetOSInfo(const char* path);
// The routing table or adapter list into the file, replacing it; 0 started, 1 for an
// absent path, one of more than 260 characters or a program that could not be started.
uint32_t Process_GetRouteList(const char* path);
uint32_t Process_GetInterfaceList(const char* path);
// The route, adapter and proxy files; 0, or 1 for an absent folder.
uint32_t Diag_WriteNetworkInfo(const char* folder);
// The routing table or adapter list appended to the file; with keep 0 the file is emptied
// first. 0 started, 1 for an absent or too long path or a program not started.
uint32_t Diag_AppendRouteList(const char* path, uint32_t keep);
uint32_t Diag_AppendInterfaceList(const char* path, uint32_t keep);
// The browser version (or "get ie info failed \n\r") into the file, replacing it; 0, or 1.
uint32_t Diag_WriteBrowserVersion(const char* path);
// Creates or empties the file; 0, or 1.
uint32_t Diag_CreateEmptyFile(const char* path);
// "C:\Users\<user>\AppData\Roaming\Trelvio\log" for the logged-on user; 0, or 1 with an
// empty buffer when the user name is empty or the text does not fit.
uint32_t Diag_GetUserLogDir(char* buffer, uint32_t size);
// Runs a system program (no command interpreter) with its output discarded and waits for
// its end at most `milliseconds`; 0, or 1 when it could not be started or did not end.
uint32_t Process_RunCommand(const char* program, const char* const* args, uint32_t milliseconds);
// Appends the source file to the target; 1 done, 0 when either cannot be opened.
uint32_t Diag_AppendFile(const char* target, const char* source);
// Waits until the programs started for the files have ended, at most `milliseconds`; 0
// when they all ended (the files are complete), 1 at the time limit.
uint32_t Diag_WaitSystemInfo(uint32_t milliseconds);
