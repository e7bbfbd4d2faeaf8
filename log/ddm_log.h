// The per-process log module: filtered, numbered log files of one line per call.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Module tags printed in the line head.
enum DdmModule : uint32_t {
  DDM_MODULE_UI = 0,
  DDM_MODULE_RPC = 1,
  DDM_MODULE_CSDK = 2,
  DDM_MODULE_UPDATE = 3,
  DDM_MODULE_ZARVO = 4,
  DDM_MODULE_CAPI = 5,
  DDM_MODULE_CADM = 6,
  DDM_MODULE_CPFM = 7,
  DDM_MODULE_CNEM = 8,
  DDM_MODULE_IPSEC = 9,
  DDM_MODULE_NETF = 10,
  DDM_MODULE_CAUTH = 11,
  DDM_MODULE_NETC = 12,
  DDM_MODULE_CEPS = 13,
  DDM_MODULE_VNIC = 14,
  DDM_MODULE_ROUTE = 15,
  DDM_MODULE_PROXY = 16,
  DDM_MODULE_PAC = 17,
  DDM_MODULE_FRAME = 18,
  DDM_MODULE_CFM = 19,
  DDM_MODULE_CERT = 20,
  DDM_MODULE_IPSC = 21,
  DDM_MODULE_IKE = 22,
  DDM_MODULE_L2TP = 23,
  DDM_MODULE_PPP = 24,
  DDM_MODULE_PREF = 25,
  DDM_MODULE_CAUZ = 26,
  DDM_MODULE_COUNT = 27,
};

enum DdmLevel : uint32_t {
  DDM_LEVEL_DEBUG = 0,
  DDM_LEVEL_INFO = 1,
  DDM_LEVEL_WARN = 2,
  DDM_LEVEL_ERROR = 3,
  DDM_LEVEL_COUNT = 4,
};

constexpr uint32_t DDM_LOG_DIR_MAX = 260;       // folder text with its terminating zero
constexpr uint32_t DDM_NAME_MAX = 255;          // process and user names with the zero
constexpr uint32_t DDM_HEAD_SIZE = 128;
constexpr uint32_t DDM_TIME_SIZE = 32;
constexpr uint32_t DDM_TEXT_SIZE = 1024;
constexpr uint32_t DDM_LINE_SIZE = 1280;
constexpr uint32_t DDM_FILE_LIMIT_KB = 1024;    // a file counting this many is closed for writing
constexpr uint32_t DDM_FILES_KEPT = 20;
constexpr uint32_t DDM_NUMBER_MAX = 0xFFFFFFF;

// The process names that decide the log folder.
extern const char* const DDM_SERVICE_NAME;  // "TrelvioPromoteService", the initial name
extern const char* const DDM_CLIENT_NAME;   // "TrelvioUI"
extern const char* const DDM_UPDATER_NAME;  // "TrelvioUpdate"

uint32_t DDM_LogWrite(uint32_t module, uint32_t level, const char* format, ...);
uint32_t DDM_LogInit();
uint32_t DDM_InitByName(const char* name);
uint32_t DDM_SetLevel(int32_t level);
uint32_t DDM_SetFilter(const uint8_t (*rows)[DDM_LEVEL_COUNT], uint32_t count, uint32_t level);
uint8_t DDM_GetFilter(uint32_t module, uint32_t level);
uint32_t DDM_SetUser(const char* user);
uint32_t DDM_SetUserAndDir(const char* user, const char* folder);
uint32_t DDM_GetLogDir(char* buffer, uint32_t size);
uint32_t DDM_SetLogDir(const char* folder);
uint32_t DDM_MakeDir(const char* folder);
uint32_t DDM_FindLogNumbers(const char* name, int32_t* smallest, int32_t* largest);

uint32_t DDM_FormatHead(uint32_t module, uint32_t level, char* buffer);   // buffer of DDM_HEAD_SIZE
uint32_t DDM_FormatTime(char* buffer);                                    // buffer of DDM_TIME_SIZE
uint32_t DDM_FormatText(char* buffer, const char* format, va_list args);  // buffer of DDM_TEXT_SIZE
uint32_t DDM_WriteLine(const char* path, const char* head, const char* text);
int32_t DDM_GetFileSizeKB(const char* path);
uint32_t DDM_DirExists(const char* folder);  // 0 when the folder exists
uint32_t DDM_DeleteFile(const char* path);
uint32_t DDM_WriteInitError(const char* format, ...);

// Entry points without a caller in either program.
void* DDM_FindEntryById(void* table, int32_t id);
uint32_t DDM_GetPid();
uint32_t DDM_GetTid();

// The module's current state, for the fault report and tests.
uint32_t DDM_GetCurrentNumber();
// A copy taken under the module lock: log writes may clear the folder meanwhile.
std::string DDM_GetLogFolder();
