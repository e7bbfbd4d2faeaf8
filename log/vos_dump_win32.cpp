// Crash dumps on Windows: the unhandled-exception filter writes a minidump of the thread
// stacks and thread information (never full memory, which would carry the passwords and
// codes held in the process) into a file only the user may read, keeps the ten newest
// dumps, and ends the process without the system's dialog.
#include <windows.h>
#include <dbghelp.h>
#include <sddl.h>

#include <cstring>

#include "ddm_folder.h"
#include "vos_dump.h"
#include "vos_print.h"

namespace {

constexpr DWORD kDumpKind = MiniDumpNormal | MiniDumpWithThreadInfo;
const char kDumpPattern[] = "*pid*time*.dmp";

char g_dumpDir[DUMP_DIR_MAX];
// Built at installation: the handler allocates nothing.
SECURITY_ATTRIBUTES g_userOnly;
PSECURITY_DESCRIPTOR g_userOnlyDescriptor = nullptr;

// A descriptor whose one entry gives the current user full access, nobody else any.
void prepareUserOnlyDescriptor() {
  if (g_userOnlyDescriptor != nullptr) return;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
  alignas(TOKEN_USER) char buffer[256];
  DWORD length = 0;
  char* sidText = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sidText)) {
    char sddl[256];
    if (VOS_snprintf_s(sddl, sizeof sddl, sizeof sddl - 1, "D:P(A;;FA;;;%s)", sidText) >= 0) {
      ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &g_userOnlyDescriptor, nullptr);
    }
    LocalFree(sidText);
  }
  CloseHandle(token);
  g_userOnly.nLength = sizeof g_userOnly;
  g_userOnly.lpSecurityDescriptor = g_userOnlyDescriptor;
  g_userOnly.bInheritHandle = FALSE;
}

struct DumpEntry {
  char name[MAX_PATH];
  ULONGLONG created;
};

LONG WINAPI topLevelFilter(EXCEPTION_POINTERS* pointers) { return vosExceptionDumpFilter(pointers); }

}  // namespace

uint32_t Dump_InstallFilter() {
  prepareUserOnlyDescriptor();
  SetUnhandledExceptionFilter(&topLevelFilter);
  return 0;
}

uint32_t Dump_RemoveFilter() {
  SetUnhandledExceptionFilter(nullptr);
  return 0;
}

uint32_t Dump_SetDumpDir(const char* folder) {
  if (folder == nullptr || folder[0] == '\0' || !ddmIsFolder(folder)) return 1;
  const size_t length = std::strlen(folder);
  const bool ends = folder[length - 1] == '\\';
  char stored[DUMP_DIR_MAX];
  if (VOS_snprintf_s(stored, sizeof stored, sizeof stored - 1, ends ? "%s" : "%s\\", folder) < 0) return 1;
  std::memcpy(g_dumpDir, stored, sizeof stored);
  return 0;
}

const char* Dump_GetDumpDir() { return g_dumpDir; }

long vosExceptionDumpFilter(struct _EXCEPTION_POINTERS* pointers) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char path[MAX_PATH];
  if (VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%spid_%ul_time_%02u_%02u_%02u.dmp", g_dumpDir,
                     static_cast<unsigned>(GetCurrentProcessId()), static_cast<unsigned>(now.wHour),
                     static_cast<unsigned>(now.wMinute), static_cast<unsigned>(now.wSecond)) >= 0) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, g_userOnlyDescriptor != nullptr ? &g_userOnly : nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (pointers != nullptr) {
        MINIDUMP_EXCEPTION_INFORMATION exception;
        exception.ThreadId = GetCurrentThreadId();
        exception.ExceptionPointers = pointers;
        exception.ClientPointers = FALSE;  // the pointers are this process's own
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, static_cast<MINIDUMP_TYPE>(kDumpKind),
                          &exception, nullptr, nullptr);
      }
      CloseHandle(file);
    }
  }
  Dump_CleanOldFiles();
  return EXCEPTION_EXECUTE_HANDLER;
}

void Dump_CleanOldFiles() {
  char pattern[MAX_PATH];
  if (VOS_snprintf_s(pattern, sizeof pattern, sizeof pattern - 1, "%s%s", g_dumpDir, kDumpPattern) < 0) return;
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA(pattern, &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  DumpEntry entries[DUMP_FILES_LISTED];
  size_t count = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::memcpy(entries[count].name, found.cFileName, sizeof entries[count].name);
    entries[count].created =
        static_cast<ULONGLONG>(found.ftCreationTime.dwHighDateTime) << 32 | found.ftCreationTime.dwLowDateTime;
    ++count;
  } while (count < DUMP_FILES_LISTED && FindNextFileA(listing, &found));
  FindClose(listing);
  for (size_t pass = 0; pass + 1 < count; ++pass) {
    for (size_t i = 0; i + 1 < count - pass; ++i) {
      if (entries[i + 1].created > entries[i].created) {
        DumpEntry swap = entries[i];
        entries[i] = entries[i + 1];
        entries[i + 1] = swap;
      }
    }
  }
  for (size_t i = DUMP_FILES_KEPT; i < count; ++i) {
    char path[MAX_PATH];
    if (VOS_snprintf_s(path, sizeof path, sizeof path - 1, "%s%s", g_dumpDir, entries[i].name) >= 0) {
      DeleteFileA(path);
    }
  }
}

uint32_t Dump_Reserved() { return 0; }
