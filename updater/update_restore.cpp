#include "update_restore.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ddm_log.h"
#include "vos_bounds.h"
#include "vos_file.h"
#include "vos_print.h"
#include "xkr_mem.h"

namespace {

constexpr uint32_t kBufferSize = 1025;
constexpr size_t kFormatLimit = 1024;
const char* const kPluginFolders[] = {"zqvagt32", "zqvagt64"};
const char kLibrary[] = "npzqvagent.dll";
const char kBackup[] = "npzqvagent.dll.bak";

enum Buffer { kBase, kFolder, kLibraryPath, kBackupPath, kBufferCount };
// The source lines the shortage line has always named, one per buffer.
const int kShortageLines[kBufferCount] = {49, 58, 68, 79};

// One move that replaces the library, so no moment leaves the folder without one.
bool replaceWithBackup(const char* backup, const char* library) {
#ifdef _WIN32
  return MoveFileExA(backup, library, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(backup, library) == 0;
#endif
}

}  // namespace

void Update_RestoreBrowserAgent(const char* folder) {
  if (folder == nullptr) return;
  char* buffers[kBufferCount] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < kBufferCount; ++i) {
    buffers[i] = static_cast<char*>(VOS_Malloc(0, kBufferSize));
    if (buffers[i] == nullptr) {
      for (int j = 0; j < i; ++j) VOS_Free(buffers[j]);
      DDM_LogWrite(DDM_MODULE_RPC, DDM_LEVEL_ERROR, "[Update start failed][reason:malloc error][LINE: %d]",
                   kShortageLines[i]);
      return;
    }
    VOS_memset_s(buffers[i], kBufferSize, 0, kBufferSize);
  }
  char* base = buffers[kBase];
  // A base that did not fit would make every path below relative to the working folder.
  const bool baseFits = VOS_sprintf_s(base, kFormatLimit, "%s/../", folder) >= 0;
  for (const char* name : kPluginFolders) {
    const bool fits = VOS_sprintf_s(buffers[kFolder], kFormatLimit, "%s%s", base, name) >= 0 &&
                      VOS_sprintf_s(buffers[kLibraryPath], kFormatLimit, "%s%s/%s", base, name, kLibrary) >= 0 &&
                      VOS_sprintf_s(buffers[kBackupPath], kFormatLimit, "%s%s/%s", base, name, kBackup) >= 0;
    if (!baseFits || !fits || VOS_IsFileExist(buffers[kFolder]) != 0) {
      DDM_LogWrite(DDM_MODULE_UPDATE, DDM_LEVEL_INFO, "[update][ %s is not exit]", buffers[kFolder]);
      continue;
    }
    if (VOS_IsFileExist(buffers[kBackupPath]) != 0) continue;
    if (!replaceWithBackup(buffers[kBackupPath], buffers[kLibraryPath])) {
      DDM_LogWrite(DDM_MODULE_UPDATE, DDM_LEVEL_WARN, "[update failed][ %s could not be restored]",
                   buffers[kLibraryPath]);
    }
  }
  for (char* buffer : buffers) VOS_Free(buffer);
}
