// The per-user profile of the stand-in and the mapping of Windows path texts.
#include "win32_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "win32_profile.h"
#include "win32_errors.h"

namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  char scratch[4096];
  if (::getpwuid_r(::geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found != nullptr) return found->pw_dir;
  return "/tmp";
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Copies `text` with its terminator when it fits `size`; answers Win32's lengths.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size) {
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (buffer == nullptr || size < needed) return needed;
  std::memcpy(buffer, text.c_str(), needed);
  return needed - 1;
}

}  // namespace

namespace win32_standin {

bool makeFolders(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      const std::string part = path.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace win32_standin

using win32_standin::makeFolders;

std::string Win32StandinProfileRoot() {
  const char* root = std::getenv("TRELVIO_PROFILE_ROOT");
  std::string path = root != nullptr && *root != '\0' ? std::string(root) : homeFolder() + "/.trelvio";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Win32StandinHostPath(const char* windowsPath) {
  if (windowsPath == nullptr) return {};
  std::string path = windowsPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (startsWithNoCase(path, "C:/Users/")) {
    // Both spellings of the profile are one folder: drop the user name.
    const size_t userEnd = path.find('/', std::strlen("C:/Users/"));
    return Win32StandinProfileRoot() + (userEnd == std::string::npos ? std::string() : path.substr(userEnd));
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest[0] != '/') rest.insert(0, "/");
    return Win32StandinProfileRoot() + "/Drives/" + drive + rest;
  }
  return path;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char link[4096];
  const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
  if (n <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(n);
  if (length >= size) {
    // Cut and terminated, as Win32 does.
    std::memcpy(fileName, link, size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, link, length);
  fileName[length] = '\0';
  SetLastError(ERROR_SUCCESS);
  return length;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  const std::string folder = Win32StandinProfileRoot() + "/AppData/Local/Temp";
  if (!makeFolders(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return copyOut(folder + "/", buffer, size);
}
