#include "ddm_folder.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "vos_host_path.h"

namespace fs = std::filesystem;

bool ddmIsFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ddmListFolder(const char* folder, void (*visit)(void* context, const char* name, bool isFolder),
                   void* context) {
  const std::string host = vosHostPath(folder);
  std::error_code error;
  fs::directory_iterator it(host.empty() ? std::string(".") : host, error);
  if (error) return false;
  for (const fs::directory_entry& entry : it) {
    std::error_code kindError;
    const bool isFolder = entry.is_directory(kindError);
    visit(context, entry.path().filename().string().c_str(), isFolder);
  }
  return true;
}
