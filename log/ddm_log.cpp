#include "ddm_log.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

#include "ddm_folder.h"
#include "ddm_log_testing.h"
#include "osal_lock.h"
#include "vos_bounds.h"
#include "vos_dump.h"
#include "vos_errno.h"
#include "vos_file.h"
#include "vos_print.h"
#include "vos_string.h"

const char* const DDM_SERVICE_NAME = "TrelvioPromoteService";
const char* const DDM_CLIENT_NAME = "TrelvioUI";
const char* const DDM_UPDATER_NAME = "TrelvioUpdate";

namespace {

const char* const kModuleTags[DDM_MODULE_COUNT] = {
    "UI",   "RPC",   "CSDK",  "UPDATE", "ZARVO", "CAPI",  "CADM", "CPFM", "CNEM",
    "IPSEC", "NETF", "CAUTH", "NETC",   "CEPS",  "VNIC",  "ROUTE", "PROXY", "PAC",
    "FRAME", "CFM",  "CERT",  "IPSC",   "IKE",   "L2TP",  "PPP",  "PREF", "CAUZ",
};
const char* const kLevelNames[DDM_LEVEL_COUNT] = {"DEBUG", "INFO", "WARN", "ERROR"};

const char kProductName[] = "Trelvio";
const char kLogSuffix[] = ".log";
const char kProductFolderMark[] = "Trelvio\\";
constexpr uint32_t kMakeDirCopyMax = 254;
constexpr uint32_t kUserNameMax = DDM_NAME_MAX - 1;
constexpr uint32_t kNumberTextSize = 16;
constexpr int32_t kNumberSpan = 0x10000000;

// The filter is read by every writing thread; the set-up calls may come from another.
std::atomic<uint8_t> g_filter[DDM_MODULE_COUNT * DDM_LEVEL_COUNT];
std::atomic<uint32_t> g_currentNumber{0};
std::atomic<VosLock> g_lock{nullptr};
// Folder, names: written at start-up; the folder is emptied under the lock.
char g_logFolder[DDM_LOG_DIR_MAX];
char g_processName[DDM_NAME_MAX] = "TrelvioPromoteService";
char g_userName[DDM_NAME_MAX] = "Admin";

// The bounds-checked copy, cut to the field: at most room - 1 characters.
void copyBounded(char* destination, size_t room, const char* source) {
  VOS_strncpy_s(destination, room, source, room - 1);
}

class LockGuard {
 public:
  LockGuard() : lock_(g_lock.load(std::memory_order_acquire)) {
    if (lock_ != nullptr) VOS_LockP(lock_);
  }
  ~LockGuard() {
    if (lock_ != nullptr) VOS_LockV(lock_);
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  VosLock lock_;
};

// Opened for appending, created when missing, closed again: no handle stays open, so
// another program may read or delete the file at any time.
bool appendToFile(const char* path, const char* bytes, size_t length) {
  FILE* stream = nullptr;
  if (VOS_OpenFile(path, &stream, "ab") != VOS_OK || stream == nullptr) return false;
  const bool written = VOS_WriteFile(stream, bytes, static_cast<uint32_t>(length)) == VOS_OK;
  return VOS_CloseFile(stream) == VOS_OK && written;
}

bool formatPath(char* path, uint32_t number) {
  return VOS_snprintf_s(path, DDM_LOG_DIR_MAX, DDM_LOG_DIR_MAX - 1, "%s%s_%s_%d%s", g_logFolder, kProductName,
                        g_processName, static_cast<int>(number), kLogSuffix) >= 0;
}

uint32_t nextNumber(uint32_t number) { return number >= DDM_NUMBER_MAX ? 0 : number + 1; }

struct NumberScan {
  const char* name;
  int32_t largest;
  int32_t smallest;
  int32_t largestLow;    // largest number below 20
  int32_t smallestHigh;  // smallest number above 0xFFFFFEB
};

void scanEntry(void* context, const char* fileName, bool isFolder) {
  NumberScan& scan = *static_cast<NumberScan*>(context);
  if (isFolder) return;
  const char* found = std::strstr(fileName, scan.name);
  if (found == nullptr) return;
  const char* numberStart = found + std::strlen(scan.name);
  if (*numberStart == '\0') return;
  ++numberStart;
  const char* numberEnd = std::strstr(numberStart, kLogSuffix);
  // Names without ".log" after the number, or with a number text too long for it, are
  // no log files of this process.
  if (numberEnd == nullptr || static_cast<size_t>(numberEnd - numberStart) >= kNumberTextSize) return;
  char text[kNumberTextSize];
  std::memcpy(text, numberStart, static_cast<size_t>(numberEnd - numberStart));
  text[numberEnd - numberStart] = '\0';
  int32_t n = 0;
  VOS_StrToInt(text, &n);
  if (n > scan.largest) scan.largest = n;
  if (n < scan.smallest) scan.smallest = n;
  if (n < static_cast<int32_t>(DDM_FILES_KEPT) && n > scan.largestLow) scan.largestLow = n;
  if (n > static_cast<int32_t>(DDM_NUMBER_MAX - DDM_FILES_KEPT) && n < scan.smallestHigh) scan.smallestHigh = n;
}

void formatTimeFields(char* buffer, const SYSTEMTIME& time) {
  std::memset(buffer, 0, DDM_TIME_SIZE);
  VOS_snprintf_s(buffer, DDM_TIME_SIZE, DDM_TIME_SIZE - 1, "%04u-%02u-%02u %02u:%02u:%02u.%06ld",
                 static_cast<unsigned>(time.wYear), static_cast<unsigned>(time.wMonth),
                 static_cast<unsigned>(time.wDay), static_cast<unsigned>(time.wHour),
                 static_cast<unsigned>(time.wMinute), static_cast<unsigned>(time.wSecond),
                 static_cast<long>(time.wMilliseconds));
}

// Finds the last product folder in a program path; both separators count, as Windows
// accepts either.
const char* lastProductFolder(const char* path) {
  const char* found = nullptr;
  const size_t markLength = std::strlen(kProductName);
  for (const char* at = path; (at = std::strstr(at, kProductName)) != nullptr; ++at) {
    if (at[markLength] == '\\' || at[markLength] == '/') found = at;
  }
  return found;
}

const char* lastSeparator(const char* path) {
  const char* back = std::strrchr(path, '\\');
  const char* slash = std::strrchr(path, '/');
  return back == nullptr ? slash : (slash == nullptr ? back : (back > slash ? back : slash));
}

uint32_t programLogFolder(char* buffer, uint32_t size) {
  char path[DDM_NAME_MAX + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path cut to the buffer names another folder: treated like no path.
  if (length == 0 || length >= sizeof path) return 1;
  const char* product = lastProductFolder(path);
  if (product != nullptr) {
    path[product - path + std::strlen(kProductFolderMark)] = '\0';
    if (VOS_snprintf_s(buffer, size, size - 1, "%slog", path) < 0) return 1;
  } else {
    DDM_WriteInitError("[ddm log init failed][reason:%s find %s fail]\n", path, kProductFolderMark);
    const char* separator = lastSeparator(path);
    if (separator == nullptr) return 1;
    path[separator - path] = '\0';
    if (VOS_snprintf_s(buffer, size, size - 1, "%s\\log", path) < 0) return 1;
  }
  return DDM_MakeDir(buffer);
}

// The client's folder: "Trelvio\log" in the user's application-data folder, the same
// folder the fault report collects.
uint32_t clientLogFolder(char* buffer, uint32_t size) {
  char appData[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK ||
      appData[0] == '\0') {
    return 1;
  }
  if (VOS_snprintf_s(buffer, size, size - 1, "%s\\%s", appData, kProductName) < 0 || DDM_MakeDir(buffer) != 0) {
    return 1;
  }
  if (VOS_snprintf_s(buffer, size, size - 1, "%s\\%s\\log", appData, kProductName) < 0) return 1;
  return DDM_MakeDir(buffer);
}

void resumeNewestNumber() {
  int32_t smallest = 0;
  int32_t largest = 0;
  DDM_FindLogNumbers(g_processName, &smallest, &largest);
  g_currentNumber.store(static_cast<uint32_t>(largest), std::memory_order_relaxed);
}

}  // namespace

uint32_t DDM_FormatTime(char* buffer) {
  if (buffer == nullptr) return 1;
  SYSTEMTIME now;
  GetLocalTime(&now);
  formatTimeFields(buffer, now);
  return 0;
}

uint32_t DDM_FormatHead(uint32_t module, uint32_t level, char* buffer) {
  if (buffer == nullptr || module >= DDM_MODULE_COUNT || level >= DDM_LEVEL_COUNT) return 1;
  char time[DDM_TIME_SIZE];
  DDM_FormatTime(time);
  return VOS_snprintf_s(buffer, DDM_HEAD_SIZE, DDM_HEAD_SIZE - 1, "[ %-6s %-6s %s ]", kModuleTags[module],
                        kLevelNames[level], time) < 0
             ? 1
             : 0;
}

uint32_t DDM_FormatText(char* buffer, const char* format, va_list args) {
  if (buffer == nullptr || format == nullptr) return 1;
  buffer[0] = '\0';
  // A count of 1023 keeps the first 1023 characters of a longer text; the full buffer
  // size would have the engine empty it.
  const int written = VOS_vsnprintf_s(buffer, DDM_TEXT_SIZE, DDM_TEXT_SIZE - 1, format, args);
  buffer[DDM_TEXT_SIZE - 1] = '\0';
  return written < 0 && buffer[0] == '\0' ? 1 : 0;
}

uint32_t DDM_WriteLine(const char* path, const char* head, const char* text) {
  if (path == nullptr || head == nullptr || text == nullptr) return 1;
  char line[DDM_LINE_SIZE];
  // The text is cut so that the line always fits: head, user and the line break first.
  const size_t fixed = std::strlen(head) + 1 + std::strlen(g_userName) + 2 + 2;
  const size_t room = fixed < DDM_LINE_SIZE - 1 ? DDM_LINE_SIZE - 1 - fixed : 0;
  const int length = VOS_snprintf_s(line, sizeof line, sizeof line - 1, "%s[%s] %.*s\r\n", head, g_userName,
                                    static_cast<int>(room), text);
  if (length < 0) return 1;
  return appendToFile(path, line, static_cast<size_t>(length)) ? 0 : 1;
}

int32_t DDM_GetFileSizeKB(const char* path) {
  uint32_t size = 0;
  if (path == nullptr || VOS_GetFileSize(path, &size) != 0) return -1;
  return static_cast<int32_t>(size / 1024 + 1);
}

uint32_t DDM_DirExists(const char* folder) { return folder != nullptr && ddmIsFolder(folder) ? 0 : 1; }

uint32_t DDM_DeleteFile(const char* path) { return path != nullptr && VOS_DeleteFile(path) == VOS_OK ? 0 : 1; }

uint32_t DDM_WriteInitError(const char* format, ...) {
  if (format == nullptr) return 1;
  char text[DDM_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  DDM_FormatText(text, format, args);
  va_end(args);
  char path[DDM_LOG_DIR_MAX];
  if (VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%s%ld_LogInfo%s", g_logFolder,
                     static_cast<long>(GetCurrentProcessId()), kLogSuffix) >= 0 &&
      appendToFile(path, text, std::strlen(text))) {
    return 0;
  }
  // The folder may be the very thing that failed: the text then goes where the lines go.
  if (g_logFolder[0] == '\0' ||
      VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%ld_LogInfo%s", static_cast<long>(GetCurrentProcessId()),
                     kLogSuffix) < 0) {
    return 1;
  }
  return appendToFile(path, text, std::strlen(text)) ? 0 : 1;
}

uint32_t DDM_MakeDir(const char* folder) {
  if (folder == nullptr) return 1;
  if (folder[0] == '\0') return 0;
  char copy[kMakeDirCopyMax + 1];
  copyBounded(copy, sizeof copy, folder);
  const size_t length = std::strlen(copy);
  if (length > 0 && (copy[length - 1] == '\\' || copy[length - 1] == '/')) copy[length - 1] = '\0';
  bool made = true;
  {
    LockGuard guard;
    if (DDM_DirExists(copy) != 0) made = VOS_CreateDir(copy) == VOS_OK;
  }
  if (!made) {
    DDM_WriteInitError("[ddm log init failed][reason:mkdir %s failed]\n", copy);
    return 1;
  }
  return 0;
}

uint32_t DDM_SetLogDir(const char* folder) {
  if (folder == nullptr) {
    DDM_WriteInitError("[ddm log init failed][reason:dir is NULL]\n");
    return 1;
  }
  LockGuard guard;
  if (folder[0] == '\0') {
    DDM_WriteInitError("[ddm log init failed][reason:dir is empty]\n");
    g_logFolder[0] = '\0';
    return 0;
  }
  const size_t length = std::strlen(folder);
  const bool ends = folder[length - 1] == '\\';
  char stored[DDM_LOG_DIR_MAX];
  // A folder that does not fit is refused rather than cut into another folder's name.
  if (VOS_snprintf_s(stored, sizeof stored, sizeof stored - 1, ends ? "%s" : "%s\\", folder) < 0) return 1;
  std::memcpy(g_logFolder, stored, sizeof stored);
  return 0;
}

uint32_t DDM_GetLogDir(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 1;
  buffer[0] = '\0';
  const bool programFolder =
      std::strcmp(g_processName, DDM_SERVICE_NAME) == 0 || std::strcmp(g_processName, DDM_UPDATER_NAME) == 0;
  const uint32_t result = programFolder ? programLogFolder(buffer, size) : clientLogFolder(buffer, size);
  if (result != 0) buffer[0] = '\0';
  return result;
}

uint32_t DDM_FindLogNumbers(const char* name, int32_t* smallest, int32_t* largest) {
  if (name == nullptr || smallest == nullptr || largest == nullptr) return 1;
  *largest = 0;
  *smallest = static_cast<int32_t>(DDM_NUMBER_MAX);
  NumberScan scan{name, 0, static_cast<int32_t>(DDM_NUMBER_MAX), 0, static_cast<int32_t>(DDM_NUMBER_MAX)};
  char folder[DDM_LOG_DIR_MAX];
  {
    LockGuard guard;
    std::memcpy(folder, g_logFolder, sizeof folder);
  }
  if (!ddmListFolder(folder, &scanEntry, &scan)) return 1;
  if (scan.largest == static_cast<int32_t>(DDM_NUMBER_MAX) || scan.smallest == 0) {
    // The numbers wrapped: the newest files are the small numbers.
    scan.largest = scan.largestLow;
    scan.smallest = scan.smallestHigh - kNumberSpan;
  }
  *largest = scan.largest;
  *smallest = scan.smallest;
  return 0;
}

uint32_t DDM_LogWrite(uint32_t module, uint32_t level, const char* format, ...) {
  if (format == nullptr || module >= DDM_MODULE_COUNT || level >= DDM_LEVEL_COUNT) return 1;
  if (g_filter[module * DDM_LEVEL_COUNT + level].load(std::memory_order_relaxed) == 0) return 0;
  char head[DDM_HEAD_SIZE];
  char text[DDM_TEXT_SIZE];
  if (DDM_FormatHead(module, level, head) != 0) return 0;
  va_list args;
  va_start(args, format);
  DDM_FormatText(text, format, args);
  va_end(args);

  LockGuard guard;
  if (DDM_MakeDir(g_logFolder) != 0) g_logFolder[0] = '\0';
  uint32_t number = g_currentNumber.load(std::memory_order_relaxed);
  char path[DDM_LOG_DIR_MAX];
  if (!formatPath(path, number)) return 0;
  while (DDM_GetFileSizeKB(path) >= static_cast<int32_t>(DDM_FILE_LIMIT_KB)) {
    number = nextNumber(number);
    int32_t old = static_cast<int32_t>(number) - static_cast<int32_t>(DDM_FILES_KEPT);
    if (old < 0) old += kNumberSpan;
    char oldPath[DDM_LOG_DIR_MAX];
    if (formatPath(oldPath, static_cast<uint32_t>(old))) DDM_DeleteFile(oldPath);
    if (!formatPath(path, number)) break;
  }
  g_currentNumber.store(number, std::memory_order_relaxed);
  DDM_WriteLine(path, head, text);
  return 0;
}

uint32_t DDM_LogInit() {
  if (g_lock.load(std::memory_order_acquire) == nullptr) {
    VosLock lock = VOS_LockCreate();
    if (lock == nullptr) return 1;
    g_lock.store(lock, std::memory_order_release);
  }
  char folder[DDM_LOG_DIR_MAX];
  DDM_GetLogDir(folder, sizeof folder);
  DDM_SetLogDir(folder);
  Dump_InstallFilter();
  Dump_SetDumpDir(g_logFolder);
  char user[DDM_NAME_MAX];
  DWORD userLength = sizeof user;
  if (GetUserNameA(user, &userLength)) DDM_SetUser(user);
  for (uint32_t module = 0; module < DDM_MODULE_COUNT; ++module) {
    for (uint32_t level = 0; level < DDM_LEVEL_COUNT; ++level) {
      g_filter[module * DDM_LEVEL_COUNT + level].store(level == DDM_LEVEL_DEBUG ? 0 : 1, std::memory_order_relaxed);
    }
  }
  // From here on the platform's print hook writes its reports through this log.
  vosLogWriterSet(&DDM_LogWrite);
  return 0;
}

uint32_t DDM_InitByName(const char* name) {
  if (name == nullptr) return 1;
  {
    LockGuard guard;
    copyBounded(g_processName, sizeof g_processName, name);
  }
  if (std::strcmp(name, DDM_CLIENT_NAME) != 0) return 0;
  char folder[DDM_LOG_DIR_MAX];
  DDM_GetLogDir(folder, sizeof folder);
  DDM_SetLogDir(folder);
  Dump_SetDumpDir(g_logFolder);
  resumeNewestNumber();
  DDM_LogWrite(DDM_MODULE_ZARVO, DDM_LEVEL_INFO, "[ddm log init][%s, start log number is %d, pid is %d]", name,
               static_cast<int>(g_currentNumber.load()), static_cast<int>(GetCurrentProcessId()));
  return 0;
}

uint32_t DDM_SetLevel(int32_t level) {
  if (level < 0 || level >= static_cast<int32_t>(DDM_LEVEL_COUNT)) return 1;
  for (uint32_t module = 0; module < DDM_MODULE_COUNT; ++module) {
    for (int32_t l = 0; l < static_cast<int32_t>(DDM_LEVEL_COUNT); ++l) {
      g_filter[module * DDM_LEVEL_COUNT + static_cast<uint32_t>(l)].store(l >= level ? 1 : 0,
                                                                           std::memory_order_relaxed);
    }
  }
  return 0;
}

uint32_t DDM_SetFilter(const uint8_t (*rows)[DDM_LEVEL_COUNT], uint32_t count, uint32_t level) {
  if (rows == nullptr) return 1;
  if (count > DDM_MODULE_COUNT - 1 || level >= DDM_LEVEL_COUNT) {
    DDM_LogWrite(DDM_MODULE_ZARVO, DDM_LEVEL_ERROR, "[ddm log filter failed][reason:filter is too large]");
    return 1;
  }
  // Row i gives module i's four levels; nothing beyond a row or the filter is read.
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = 0; j < DDM_LEVEL_COUNT; ++j) {
      g_filter[i * DDM_LEVEL_COUNT + j].store(rows[i][j], std::memory_order_relaxed);
    }
  }
  return 0;
}

uint8_t DDM_GetFilter(uint32_t module, uint32_t level) {
  if (module >= DDM_MODULE_COUNT || level >= DDM_LEVEL_COUNT) return 0;
  return g_filter[module * DDM_LEVEL_COUNT + level].load(std::memory_order_relaxed);
}

uint32_t DDM_SetUser(const char* user) {
  if (user == nullptr) return 1;
  LockGuard guard;
  copyBounded(g_userName, kUserNameMax + 1, user);
  return 0;
}

uint32_t DDM_SetUserAndDir(const char* user, const char* folder) {
  if (user == nullptr || user[0] == '\0') return 1;
  DDM_SetUser(user);
  if (DDM_MakeDir(folder) != 0) return 1;
  char logFolder[256];
  if (VOS_snprintf_s(logFolder, sizeof logFolder, sizeof logFolder - 1, "%s\\log", folder) < 0) return 1;
  if (DDM_MakeDir(logFolder) != 0) return 1;
  DDM_SetLogDir(logFolder);
  resumeNewestNumber();
  DDM_LogWrite(DDM_MODULE_ZARVO, DDM_LEVEL_INFO,
               "[ddm log init][%s ,ddm log set user  succeed, start log number is %d]", g_logFolder,
               static_cast<int>(g_currentNumber.load()));
  Dump_SetDumpDir(g_logFolder);
  return 0;
}

void* DDM_FindEntryById(void* table, int32_t id) {
  if (table == nullptr) return nullptr;
  for (uint8_t* entry = static_cast<uint8_t*>(table);; entry += 20) {
    int32_t entryId;
    std::memcpy(&entryId, entry + 4, sizeof entryId);
    if (entryId < 0) return nullptr;
    if (entryId == id) return entry + 8;
  }
}

uint32_t DDM_GetPid() { return GetCurrentProcessId(); }
uint32_t DDM_GetTid() { return GetCurrentThreadId(); }

uint32_t DDM_GetCurrentNumber() { return g_currentNumber.load(std::memory_order_relaxed); }
std::string DDM_GetLogFolder() {
  LockGuard guard;
  return std::string(g_logFolder);
}

void ddmTestingFormatTime(char* buffer, const SYSTEMTIME& time) { formatTimeFields(buffer, time); }

void ddmTestingSetCurrentNumber(uint32_t number) { g_currentNumber.store(number, std::memory_order_relaxed); }

void ddmTestingReset() {
  for (auto& entry : g_filter) entry.store(0, std::memory_order_relaxed);
  vosLogWriterSet(nullptr);
  // Under the writers' lock: a thread of the code under test may still be writing a line.
  LockGuard guard;
  g_currentNumber.store(0);
  g_logFolder[0] = '\0';
  copyBounded(g_processName, sizeof g_processName, DDM_SERVICE_NAME);
  copyBounded(g_userName, sizeof g_userName, "Admin");
}
