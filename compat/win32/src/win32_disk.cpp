// Drive figures of the stand-in, from the host's statvfs.
#include <sys/statvfs.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "win32_disk.h"
#include "win32_disk_testing.h"
#include "win32_errors.h"
#include "win32_paths.h"

namespace {

constexpr int64_t kHostFigures = INT64_MIN;
constexpr DWORD kSectorBytes = 512;

std::atomic<int64_t> g_testingFreeBytes{kHostFigures};

DWORD capped(uint64_t count) { return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(count); }

void put(LPDWORD out, DWORD value) {
  if (out != nullptr) *out = value;
}

}  // namespace

void win32DiskTestingSetFreeBytes(int64_t bytes) { g_testingFreeBytes.store(bytes < 0 ? -1 : bytes); }
void win32DiskTestingReset() { g_testingFreeBytes.store(kHostFigures); }

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters) {
  const int64_t chosen = g_testingFreeBytes.load();
  if (chosen != kHostFigures) {
    if (chosen < 0 || chosen > 0xFFFFFFFFll) {
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
    put(sectorsPerCluster, 1);
    put(bytesPerSector, 1);
    put(freeClusters, static_cast<DWORD>(chosen));
    put(totalClusters, static_cast<DWORD>(chosen));
    return TRUE;
  }
  // "C:\" and the like name the current drive: the host has one tree.
  const std::string root = rootPath == nullptr ? std::string(".") : Win32StandinHostPath(rootPath);
  struct statvfs figures {};
  if (::statvfs(root.empty() ? "." : root.c_str(), &figures) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const uint64_t clusterBytes = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
  put(bytesPerSector, kSectorBytes);
  put(sectorsPerCluster, clusterBytes >= kSectorBytes ? static_cast<DWORD>(clusterBytes / kSectorBytes) : 1);
  put(freeClusters, capped(clusterBytes >= kSectorBytes ? figures.f_bavail : figures.f_bavail * clusterBytes / kSectorBytes));
  put(totalClusters, capped(clusterBytes >= kSectorBytes ? figures.f_blocks : figures.f_blocks * clusterBytes / kSectorBytes));
  return TRUE;
}
