#include "stub_updater_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace trelvio::peers {

namespace {

constexpr size_t kUpdaterPath = 0;
constexpr size_t kInstallerPath = 260;
constexpr size_t kAddress = 520;
constexpr size_t kUser = 776;
constexpr size_t kFlag = 808;
constexpr size_t kRecordSize = 809;

std::string field(const std::vector<unsigned char>& body, size_t offset, size_t width) {
  const char* at = reinterpret_cast<const char*>(body.data()) + offset;
  return std::string(at, strnlen(at, width));
}

// The client's per-user root as the stand-in layer lays it out.
std::string tempFolder() {
  const char* root = std::getenv("TRELVIO_PROFILE_ROOT");
  std::string base;
  if (root != nullptr && root[0] != '\0') {
    base = root;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.trelvio";
  }
  return base + "/AppData/Local/Temp";
}

}  // namespace

bool readUpdateStartRecord(const std::vector<unsigned char>& body, UpdateStartRecord* record) {
  if (body.size() < kRecordSize) return false;
  record->updaterPath = field(body, kUpdaterPath, kInstallerPath - kUpdaterPath);
  if (!record->updaterPath.empty() && record->updaterPath.back() == ';') record->updaterPath.pop_back();
  record->installerPath = field(body, kInstallerPath, kAddress - kInstallerPath);
  record->address = field(body, kAddress, kUser - kAddress);
  record->user = field(body, kUser, kFlag - kUser);
  record->plugin = body[kFlag] == 'Y';
  return true;
}

std::string updaterProgramOf(const UpdateStartRecord& record) {
  const size_t slash = record.updaterPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : record.updaterPath.substr(0, slash);
  return folder + "/update/TrelvioUpdate";
}

bool startUpdater(const UpdateStartRecord& record) {
  const std::string program = updaterProgramOf(record);
  struct stat figures {};
  if (::stat(program.c_str(), &figures) != 0 || !S_ISREG(figures.st_mode)) {
    std::fprintf(stderr, "stub service: no updater at %s, nothing started\n", program.c_str());
    return false;
  }
  std::string argument = record.installerPath + ";" + record.address + ";" + record.user + ";" + (record.plugin ? "Y" : "");
  const std::string folder = tempFolder();
  char* argv[] = {argument.data(), nullptr};
  // Two forks, so the updater outlives nobody's wait and leaves no zombie behind.
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "stub service: cannot start the updater: %s\n", std::strerror(errno));
    return false;
  }
  if (child == 0) {
    if (::fork() == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      // A service's child has no console: the updater keeps no caller's output open.
      const int nothing = ::open("/dev/null", O_RDWR);
      if (nothing < 0) ::_exit(126);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(nothing, fd);
      if (nothing > 2) ::close(nothing);
      ::execve(program.c_str(), argv, environ);
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace trelvio::peers
