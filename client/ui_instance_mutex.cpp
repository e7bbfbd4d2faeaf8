#include "ui_instance_mutex.h"

#include <windows.h>

#include <atomic>

#include "ddm_log.h"

namespace {

struct ClientMutex {
  const char* name;
  const char* createFailed;
  const char* alreadyExists;
};

// The older clients create the same names: any one of them existing means another client runs.
const ClientMutex kClientMutexes[] = {
    {"Global\\ZQVIEAgentControl", "[Process client enable mutex][create ZQVIEAGENT mutex failed!]",
     "[Process client enable mutex][create instance failed - another Agent instance already exist!]"},
    {"Global\\ZQVClientMgrControl", "[Process client enable mutex][create QVCLIENTMGR mutex failed!]",
     "[Process client enable mutex][create instance failed - another Client instance already exist!]"},
    {"Global\\ZQVCMgrControl", "[Process client enable mutex][create ZQVCMGR mutex failed!]",
     "[Process client enable mutex][create instance failed - another zqv Client instance already exist!]"},
};
constexpr size_t kClientMutexCount = sizeof kClientMutexes / sizeof kClientMutexes[0];
const char kBrowserMutexName[] = "Global\\ZQV_FB_AgentControl";

// Process-wide; the GUI thread sets them, atomics so any thread may release at exit.
std::atomic<HANDLE> g_clientMutexes[kClientMutexCount];
std::atomic<HANDLE> g_browserMutex{nullptr};

void closeHeld(std::atomic<HANDLE>& slot) {
  HANDLE handle = slot.exchange(nullptr);
  if (handle != nullptr) CloseHandle(handle);
}

}  // namespace

uint32_t Process_ClientEnableMutex() {
  for (size_t i = 0; i < kClientMutexCount; ++i) {
    HANDLE handle = CreateMutexA(nullptr, FALSE, kClientMutexes[i].name);
    const DWORD error = GetLastError();
    const char* failure = nullptr;
    if (handle == nullptr) {
      failure = kClientMutexes[i].createFailed;
    } else if (error == ERROR_ALREADY_EXISTS) {
      failure = kClientMutexes[i].alreadyExists;
      CloseHandle(handle);
    }
    if (failure != nullptr) {
      DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "%s", failure);
      Process_ClientReleaseMutex();
      return 1;
    }
    g_clientMutexes[i].store(handle);
  }
  DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[Process client enable mutex][create zqv login instance ok!]");
  return 0;
}

void Process_ClientReleaseMutex() {
  for (std::atomic<HANDLE>& slot : g_clientMutexes) closeHeld(slot);
}

uint32_t Process_BrowserEnableMutex() {
  HANDLE handle = CreateMutexA(nullptr, FALSE, kBrowserMutexName);
  const DWORD error = GetLastError();
  if (handle == nullptr) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR, "[Process browser enable mutex][create FBAgent mutex failed!]");
    return 1;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_ERROR,
                 "[Process browser enable mutex][create instance failed - another browser instance already exist!]");
    CloseHandle(handle);
    return 1;
  }
  DDM_LogWrite(DDM_MODULE_CADM, DDM_LEVEL_INFO, "[Process browser enable mutex][create FBAgent Instance OK!]");
  closeHeld(g_browserMutex);
  g_browserMutex.store(handle);
  return 0;
}

void Process_BrowserReleaseMutex() { closeHeld(g_browserMutex); }
