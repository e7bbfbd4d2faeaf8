// The update check's decisions that need no widget: whether to download at all, the
// download address, the installer and updater paths, and the private folder the installer
// is downloaded into.
#pragma once

#include <QString>

#include <cstdint>

// What the version words and the options ask for.
struct UpdateGate {
  bool download = false;   // go on to the download
  bool latest = false;     // the latest-version flag to store
  bool pluginFlag = false; // plugin start mode: the record's flag is 'Y'
};

// `newer`: the gateway's version is newer (the version comparison answered 1);
// `startMode` 1 is the plugin start; `pluginOption` the plugin start's option text.
UpdateGate updateGate(bool newer, int startMode, const QString& pluginOption, int versionCheck);

// The inputs of the address and path rules.
struct UpdateSource {
  QString givenAddress;    // the gateway's download address (often empty)
  QString requestGateway;  // the gateway text of the first-connect request
  bool bestGateway = false;
  QString bestAddress;
  uint32_t bestPort = 0;
  int systemType = 0;
  QString applicationFolder;
  QString installerFolder;  // the private folder, see prepareInstallerFolder
};

struct UpdatePlan {
  enum Outcome { Download, WrongType, Refused };
  Outcome outcome = Refused;
  bool given = false;      // the gateway's address is used as it stands
  QString packageType;     // "tar.gz", "exe" or "run" for a given address
  QString fileName;
  QString downloadAddress;
  QString installerPath;
  QString updaterPath;
  QString reason;          // why a plan is refused, for the log
};

// The field sizes of the update record the paths go into, terminator included.
constexpr int kUpdatePathField = 260;
constexpr int kUpdateAddressField = 256;

// Asks the platform answer only for a composed address on Windows.
UpdatePlan planUpdate(const UpdateSource& source);

// The user's temporary folder (the stand-in layer's on the host) without a trailing "/".
QString updateTempFolder();

// "TrelvioInstaller" in `tempFolder`, created with mode 0700 when missing. Empty (and
// *reason set) unless the temporary folder's canonical path is the user's and not group- or
// other-writable, and the private folder is a real folder (no symbolic link) of the user
// with no group or other access. The answer is canonical.
QString prepareInstallerFolder(const QString& tempFolder, QString* reason);

// Creates the installer file exclusively, following no symbolic link, mode 0700 (the
// updater runs it). A descriptor, or -1.
int createInstallerFile(const QString& path);
