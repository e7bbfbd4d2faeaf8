// PLACEHOLDER (see ddm_os.h): the log module's system calls over the C++ runtime and,
// on Windows, Win32 itself; on the Linux host over POSIX until the stand-in has them.
#include "ddm_os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

bool copyOut(char* buffer, uint32_t size, const std::string& text) {
  if (buffer == nullptr || size == 0 || text.size() >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

#ifndef _WIN32
std::string profileRoot() {
  const char* root = std::getenv("TRELVIO_PROFILE_ROOT");
  if (root != nullptr && root[0] != '\0') return root;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.trelvio";
}
#endif

}  // namespace

#ifdef _WIN32

void ddmOsLocalTime(DdmLocalTime& time) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

uint32_t ddmOsProcessId() { return GetCurrentProcessId(); }
uint32_t ddmOsThreadId() { return GetCurrentThreadId(); }

bool ddmOsUserName(char* buffer, uint32_t size) {
  DWORD length = size;
  return buffer != nullptr && GetUserNameA(buffer, &length) != 0;
}

bool ddmOsModulePath(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  return length > 0 && length < size;
}

bool ddmOsAppDataFolder(char* buffer, uint32_t size) {
  char folder[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder) != S_OK) return false;
  return copyOut(buffer, size, folder);
}

std::string ddmOsHostPath(const char* path) { return path != nullptr ? path : ""; }

#else

void ddmOsLocalTime(DdmLocalTime& time) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  time = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
          static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec),
          static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

uint32_t ddmOsProcessId() { return static_cast<uint32_t>(getpid()); }
uint32_t ddmOsThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool ddmOsUserName(char* buffer, uint32_t size) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char scratch[1024];
  if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found != nullptr) {
    return copyOut(buffer, size, found->pw_name);
  }
  const char* user = std::getenv("USER");
  return user != nullptr && copyOut(buffer, size, user);
}

bool ddmOsModulePath(char* buffer, uint32_t size) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return copyOut(buffer, size, path);
}

// Made when missing, as the shell's folder query does when asked to create it.
bool ddmOsAppDataFolder(char* buffer, uint32_t size) {
  const std::string folder = profileRoot() + "/AppData/Roaming";
  std::error_code error;
  fs::create_directories(folder, error);
  return !error && copyOut(buffer, size, folder);
}

// "\" becomes "/", and the "C:\Users\<user>" form of the profile is the per-user root.
std::string ddmOsHostPath(const char* path) {
  if (path == nullptr) return "";
  std::string text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.size() > 9 && (text[0] == 'C' || text[0] == 'c') && text.compare(1, 8, ":/Users/") == 0) {
    const size_t userEnd = text.find('/', 9);
    text = profileRoot() + (userEnd == std::string::npos ? std::string() : text.substr(userEnd));
  }
  return text;
}

#endif

void* ddmOsLockCreate() { return new (std::nothrow) std::recursive_mutex; }
void ddmOsLockP(void* lock) { static_cast<std::recursive_mutex*>(lock)->lock(); }
void ddmOsLockV(void* lock) { static_cast<std::recursive_mutex*>(lock)->unlock(); }

bool ddmOsAppend(const char* path, const char* bytes, size_t length) {
  std::FILE* file = std::fopen(ddmOsHostPath(path).c_str(), "ab");
  if (file == nullptr) return false;
  const bool whole = std::fwrite(bytes, 1, length, file) == length;
  return std::fclose(file) == 0 && whole;
}

int64_t ddmOsFileSize(const char* path) {
  std::error_code error;
  const auto size = fs::file_size(ddmOsHostPath(path), error);
  return error ? -1 : static_cast<int64_t>(size);
}

bool ddmOsDeleteFile(const char* path) { return std::remove(ddmOsHostPath(path).c_str()) == 0; }

bool ddmOsIsFolder(const char* path) {
  std::error_code error;
  return fs::is_directory(ddmOsHostPath(path), error);
}

bool ddmOsMakeFolder(const char* path) {
  std::error_code error;
  return fs::create_directory(ddmOsHostPath(path), error) && !error;
}

bool ddmOsListFolder(const char* folder, void (*visit)(void* context, const char* name, bool isFolder),
                     void* context) {
  std::error_code error;
  const std::string host = ddmOsHostPath(folder);
  fs::directory_iterator it(host.empty() ? std::string(".") : host, error);
  if (error) return false;
  for (const fs::directory_entry& entry : it) {
    std::error_code kindError;
    const bool isFolder = entry.is_directory(kindError);
    visit(context, entry.path().filename().string().c_str(), isFolder);
  }
  return true;
}
