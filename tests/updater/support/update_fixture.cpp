#include "update_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "test_env.h"

namespace fs = std::filesystem;

namespace trelvio::updatetest {
namespace {

void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  trelvio::test::writeFile(path, text);
}

std::string languageFile(int id) {
  const std::string n = std::to_string(id);
  return "[GLOBAL]\nOK=OK-" + n + "\n[UI_UPDATE]\nUI_UPDATE_TITLE=TITLE-" + n + "\nUI_UPDATE_UPDATING=UPDATING-" + n +
         "\nUI_UPDATE_SECCESS=SECCESS-" + n + "\nUI_UPDATE_SECCESS_PLUGIN=SECCESS_PLUGIN-" + n +
         "\nUI_UPDATE_ERROR_64_32=ERROR_64_32-" + n + "\nUI_UPDATE_ERROR_32_64=ERROR_32_64-" + n +
         "\nUI_UPDATE_ERROR_BREAK=ERROR_BREAK-" + n + "\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

void makePrivate(const std::string& folder) {
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
}

}  // namespace

size_t findAfter(const std::string& text, const std::string& line, size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(line, from);
}

UpdateTree::UpdateTree() : root_(trelvio::test::freshDir("update")) {
  client = root_ + "/i/Trelvio";
  user = root_ + "/u";
  temp = user + "/AppData/Local/Temp";
  installer = temp + "/TrelvioInstaller/trelvio-win-32.exe";
  record = root_ + "/record";
  argvFile = root_ + "/argv";
  fs::create_directories(client + "/update");
  fs::copy_file(TRELVIO_UPDATE_VARIANT, client + "/update/TrelvioUpdate");
  for (int id : {1033, 2052}) write(client + "/language/" + std::to_string(id) + "/l_UILabel.ini", languageFile(id));
  for (const char* folder : {"zqvagt32", "zqvagt64"}) {
    write(client + "/" + folder + "/npzqvagent.dll", "LIB");
    write(client + "/" + folder + "/npzqvagent.dll.bak", "BAK");
  }
  writeSysconfig("[ADVANCED]\nClientLanguageID=2052\n");
  makePrivate(temp + "/TrelvioInstaller");
  fs::copy_file(TRELVIO_STUB_INSTALLER, installer);
  ::chmod(installer.c_str(), 0700);
  makePrivate(root_ + "/tmp");
  makePrivate(root_ + "/run");
  makePrivate(root_ + "/cwd");
  makePrivate(root_ + "/locks");
}

int UpdateTree::run(const std::string& argv0, const std::map<std::string, std::string>& environment, int limitMs) {
  std::map<std::string, std::string> values{{"HOME", user},
                                            {"TRELVIO_PROFILE_ROOT", user},
                                            {"TRELVIO_LOCK_DIR", root_ + "/locks"},
                                            {"TMPDIR", root_ + "/tmp"},
                                            {"XDG_RUNTIME_DIR", root_ + "/run"},
                                            {"QT_QPA_PLATFORM", "offscreen"},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"TRELVIO_TEST_RECORD", record},
                                            {"TRELVIO_STUB_INSTALLER_ARGV_FILE", argvFile},
                                            {"LSAN_OPTIONS", "suppressions=" TRELVIO_LSAN_SUPPRESSIONS
                                                             ":print_suppressions=0"}};
  for (const auto& [name, value] : environment) values[name] = value;
  std::vector<std::string> texts;
  for (const auto& [name, value] : values) texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::string first = argv0;
  char* argv[] = {first.data(), nullptr};
  const std::string program = client + "/update/TrelvioUpdate";
  const std::string cwd = root_ + "/cwd";

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string UpdateTree::log() const { return trelvio::test::readFile(client + "/log/Trelvio_TrelvioUpdate_0.log"); }

bool UpdateTree::logExists() const { return fs::exists(client + "/log"); }

std::vector<std::string> UpdateTree::boxes() const { return lines(trelvio::test::readFile(record)); }

std::vector<std::string> UpdateTree::installerArguments() const {
  return lines(trelvio::test::readFile(argvFile));
}

std::string UpdateTree::plugin(const std::string& folder, const std::string& file) const {
  const std::string path = client + "/" + folder + "/" + file;
  return fs::exists(path) ? trelvio::test::readFile(path) : std::string("<none>");
}

void UpdateTree::writeSysconfig(const std::string& text) const {
  write(user + "/AppData/Roaming/Trelvio/sysconfig.ini", text);
}

void UpdateTree::removePluginFolder(const std::string& folder) const { fs::remove_all(client + "/" + folder); }

}  // namespace trelvio::updatetest
