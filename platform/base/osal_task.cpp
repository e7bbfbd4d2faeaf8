// Threads of the library's tasks and the logged-on user's token.
#include "osal_task.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <new>

#include "vos_errno.h"
#include "vos_exe_names.h"
#include "vos_task_link.h"
#include "win32_prio.h"

// Reports of the adaptation layer: level 2, detail and module 0xFFFF, their own texts.
#define OSAL_TASK_PRINT(format, ...) \
  vosPrintHookGet()(VOS_REPORT_ERROR, 0xFFFF, 0xFFFF, "osal_task", __LINE__, format, ##__VA_ARGS__)

namespace {

struct ThreadStart {
  OsalTaskEntry entry;
  void* argument;
};

DWORD WINAPI threadTrampoline(LPVOID parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  return start.entry(start.argument);
}

HANDLE asHandle(OsalThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }

}  // namespace

VosResult OSAL_TaskCreate(const char*, OsalTaskEntry entry, uint32_t priority, uint32_t, const uint32_t* stackSize,
                          void* argument, OsalThreadHandle* thread) {
  if (priority > 255) return VOS_ERR_INVAL;
  if (stackSize == nullptr) {
    OSAL_TASK_PRINT("Create task error,puiStackSize is null.\n");
    return VOS_ERR_INVAL;
  }
  if (entry == nullptr || thread == nullptr) return VOS_ERR_INVAL;
  auto* start = new (std::nothrow) ThreadStart{entry, argument};
  if (start == nullptr) return VOS_ERR_NOMEM;
  HANDLE handle = CreateThread(nullptr, *stackSize, &threadTrampoline, start, 0, nullptr);
  if (handle == nullptr) {
    const DWORD code = GetLastError();
    delete start;
    OSAL_TASK_PRINT("Create task error,call CreateThread Failed, code:%d\n", static_cast<int>(code));
    return VOS_OsErrToVosErr(code);
  }
  // The thread runs already, with the caller's control block as its argument: a priority
  // that cannot be set is reported, and the thread is kept as created.
  *thread = reinterpret_cast<OsalThreadHandle>(handle);
  if (!SetThreadPriority(handle, Win32_VosPrioToOsPrio(priority))) {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
                       nullptr);
    OSAL_TASK_PRINT("Create task error,set thread priority error,code:%d\nError Msg: %s\n", static_cast<int>(code),
                    length != 0 && text != nullptr ? text : "");
    if (text != nullptr) LocalFree(text);
  }
  return VOS_OK;
}

VosResult OSAL_TaskDelete(OsalThreadHandle thread) {
  if (!TerminateThread(asHandle(thread), 0)) return VOS_OsErrToVosErr(GetLastError());
  return VOS_OK;
}

VosResult OSAL_TaskDelay(uint32_t milliseconds) {
  Sleep(milliseconds);
  return VOS_OK;
}

uint32_t OSAL_ThreadIdGet() { return GetCurrentThreadId(); }

OsalThreadHandle OSAL_TaskSelfIdGet() {
  uintptr_t handle = 0;
  return vosTaskThreadHandleFind(GetCurrentThreadId(), &handle) ? handle : OSAL_NO_TASK;
}

uintptr_t OSAL_UserTokenGet() {
#ifdef _WIN32
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD ownSession = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &ownSession)) {
    CloseHandle(snapshot);
    return 0;
  }
  // Only a client process of the caller's own session lends its token: another user's
  // session must never hand its identity to this program.
  DWORD clientPid = 0;
  PROCESSENTRY32 entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    DWORD session = 0;
    if (std::strcmp(entry.szExeFile, VOS_EXE_NAME_CLIENT) == 0 && ProcessIdToSessionId(entry.th32ProcessID, &session) &&
        session == ownSession) {
      clientPid = entry.th32ProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  if (clientPid == 0) return 0;
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, clientPid);
  if (process == nullptr) return 0;
  HANDLE token = nullptr;
  HANDLE duplicate = nullptr;
  if (OpenProcessToken(process, TOKEN_ALL_ACCESS, &token)) {
    if (!DuplicateTokenEx(token, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary, &duplicate)) {
      duplicate = nullptr;
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  return reinterpret_cast<uintptr_t>(duplicate);
#else
  // The host cannot lend a thread another identity: every task keeps the process's own.
  return 0;
#endif
}

uint32_t OSAL_UserImpersonate() {
  HANDLE token = reinterpret_cast<HANDLE>(OSAL_UserTokenGet());
  if (token == nullptr) return 0;
  const BOOL done = ImpersonateLoggedOnUser(token);
  CloseHandle(token);  // the impersonation keeps its own reference
  return done ? 1u : 0u;
}

uint32_t OSAL_UserIsAdmin() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                0, &administrators)) {
    return 0;
  }
  BOOL member = FALSE;
  // A null token tests the thread's impersonation token when it has one, else the process's.
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member ? 1u : 0u;
}
