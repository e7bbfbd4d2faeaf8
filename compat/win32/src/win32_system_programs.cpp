// The system folder's programs on the host: the listings the code runs map onto the
// host's own listings (or the kernel's files when the host lacks `ip`); every other name
// is the host program of that name.
#include "win32_system_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "win32_errors.h"

namespace win32_standin {
namespace {

const char* const kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

struct MappedProgram {
  const char* name;           // the Windows program, without ".exe"
  const char* argument;       // its one argument
  const char* hostArgs[3];    // the host's `ip` listing with the same purpose
  const char* kernelFile;     // what `cat` shows when the host has no `ip`
};

const MappedProgram kMappedPrograms[] = {
    {"route", "print", {"route", "show", nullptr}, "/proc/net/route"},
    {"ipconfig", "-all", {"addr", "show", nullptr}, "/proc/net/dev"},
    {"ipconfig", "/all", {"addr", "show", nullptr}, "/proc/net/dev"},
};

bool equalNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The program's name without ".exe"; empty when the name has another ending.
std::string stem(const std::string& name) {
  constexpr size_t kExe = 4;
  if (name.size() <= kExe || !equalNoCase(name.substr(name.size() - kExe), ".exe")) return {};
  return name.substr(0, name.size() - kExe);
}

std::string hostProgram(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return {};
  for (const char* folder : kProgramFolders) {
    const std::string path = std::string(folder) + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

bool isMapped(const std::string& programStem) {
  for (const MappedProgram& mapped : kMappedPrograms) {
    if (equalNoCase(programStem, mapped.name)) return true;
  }
  return false;
}

}  // namespace

bool systemFolderFile(const char* windowsPath, std::string* name) {
  if (windowsPath == nullptr) return false;
  const size_t folderLength = std::strlen(kSystemFolder);
  if (std::strlen(windowsPath) <= folderLength + 1) return false;
  for (size_t i = 0; i <= folderLength; ++i) {
    const char want = i < folderLength ? kSystemFolder[i] : '\\';
    char have = windowsPath[i];
    if (have == '/') have = '\\';
    if (std::tolower(static_cast<unsigned char>(have)) != std::tolower(static_cast<unsigned char>(want))) return false;
  }
  const char* file = windowsPath + folderLength + 1;
  if (std::strpbrk(file, "\\/") != nullptr) return false;
  *name = file;
  return true;
}

DWORD systemProgramCommand(const std::string& name, const std::vector<std::string>& args, HostCommand* command) {
  const std::string programStem = stem(name);
  if (programStem.empty()) return ERROR_FILE_NOT_FOUND;
  if (isMapped(programStem)) {
    for (const MappedProgram& mapped : kMappedPrograms) {
      if (!equalNoCase(programStem, mapped.name) || args.size() != 1 || !equalNoCase(args[0], mapped.argument)) continue;
      command->program = hostProgram("ip");
      command->args.clear();
      if (!command->program.empty()) {
        for (const char* const* arg = mapped.hostArgs; *arg != nullptr; ++arg) command->args.emplace_back(*arg);
        return ERROR_SUCCESS;
      }
      command->program = hostProgram("cat");
      command->args.assign(1, mapped.kernelFile);
      return command->program.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    }
    return ERROR_NOT_SUPPORTED;
  }
  command->program = hostProgram(programStem);
  command->args = args;
  return command->program.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

bool systemProgramExists(const std::string& name) {
  const std::string programStem = stem(name);
  if (programStem.empty()) return false;
  if (isMapped(programStem)) return !hostProgram("ip").empty() || !hostProgram("cat").empty();
  return !hostProgram(programStem).empty();
}

}  // namespace win32_standin
