// An install tree for the updater's process tests and the launcher that starts the
// updater's test variant in it with a chosen argv[0], no shell and a private environment.
//
//   <root>/i/Trelvio/                 language/{1033,2052}, zqvagt32/, zqvagt64/, log/
//   <root>/i/Trelvio/update/          a copy of the updater (never a link: Qt takes the
//                                     program's folder from the resolved path)
//   <root>/u/                         the per-user root: AppData/Roaming/Trelvio/sysconfig.ini,
//                                     AppData/Local/Temp/TrelvioInstaller/trelvio-win-32.exe
#pragma once

#include <map>
#include <string>
#include <vector>

namespace trelvio::updatetest {

class UpdateTree {
 public:
  UpdateTree();

  std::string client;     // the client folder, ".../Trelvio"
  std::string user;       // the per-user root
  std::string temp;       // user + "/AppData/Local/Temp"
  std::string installer;  // the stand-in installer in the private download folder
  std::string record;     // what the result boxes showed
  std::string argvFile;   // what the installer was given

  // The usual argument: the installer, two texts and the flag.
  std::string argument(const std::string& flag) const { return installer + ";addr;third;" + flag; }

  // Starts the updater with `argv0` as its whole argument vector and the installer's
  // settings in `environment`; its exit code (-1 for a signal or a run over the limit).
  int run(const std::string& argv0, const std::map<std::string, std::string>& environment = {},
          int limitMs = 60000);

  std::string log() const;  // the updater's log file
  bool logExists() const;
  std::vector<std::string> boxes() const;  // the recorded result boxes, one JSON text each
  std::vector<std::string> installerArguments() const;
  std::string plugin(const std::string& folder, const std::string& file) const;

  void writeSysconfig(const std::string& text) const;
  void removePluginFolder(const std::string& folder) const;

 private:
  std::string root_;
};

// The position of `line` in `text` after `from`, or npos.
size_t findAfter(const std::string& text, const std::string& line, size_t from = 0);

}  // namespace trelvio::updatetest
