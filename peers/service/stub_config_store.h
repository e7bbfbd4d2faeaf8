// The stand-in service's configuration store: the system configuration with its 16 sessions,
// kept as the 11,560 bytes the client reads and writes, and `sysconfig.ini` beside the
// client's files. Written from the wire format alone, not from the client's records, so
// that it checks the client's codec independently.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "peer_packet.h"

namespace trelvio::peers {

// Configuration requests (family CFM) and their answers.
constexpr uint32_t kCfmWriteConfig = 1;
constexpr uint32_t kCfmReadConfig = 2;
constexpr uint32_t kCfmWriteSession = 3;
constexpr uint32_t kCfmConfigWritten = 0xd0000;
constexpr uint32_t kCfmConfigWriteFailed = 0xd0001;
constexpr uint32_t kCfmConfigRead = 0xd0002;
constexpr uint32_t kCfmSessionWritten = 0xd0004;
constexpr uint32_t kCfmSessionWriteFailed = 0xd0005;
// The profile store: reads of the SSL and IPsec records, the delete of a profile.
constexpr uint32_t kCfmReadSslProfile = 6;
constexpr uint32_t kCfmReadIpsecProfile = 8;
constexpr uint32_t kCfmDeleteProfile = 12;
constexpr uint32_t kCfmSslProfileRead = 0xd000b;
constexpr uint32_t kCfmSslProfileReadFailed = 0xd000c;
constexpr uint32_t kCfmIpsecProfileRead = 0xd000f;
constexpr uint32_t kCfmIpsecProfileReadFailed = 0xd0010;
constexpr uint32_t kCfmProfileDeleted = 0xd0018;
constexpr uint32_t kCfmProfileDeleteFailed = 0xd0019;
// Profile writes, the kind of a profile, import and export (stub_config_profiles.cpp).
constexpr uint32_t kCfmWriteSslProfile = 5;
constexpr uint32_t kCfmWriteIpsecProfile = 7;
constexpr uint32_t kCfmImportProfile = 9;
constexpr uint32_t kCfmExportProfile = 10;
constexpr uint32_t kCfmProfileKind = 11;
constexpr uint32_t kCfmSslProfileWritten = 0xd0009;
constexpr uint32_t kCfmSslProfileWriteFailed = 0xd000a;
constexpr uint32_t kCfmIpsecProfileWritten = 0xd000d;
constexpr uint32_t kCfmIpsecProfileWriteFailed = 0xd000e;
constexpr uint32_t kCfmProfileImported = 0xd0011;
constexpr uint32_t kCfmProfileImportFailed = 0xd0012;
constexpr uint32_t kCfmProfileImportTooBig = 0xd0013;
constexpr uint32_t kCfmProfileImportPathInvalid = 0xd001c;
constexpr uint32_t kCfmProfileExported = 0xd0014;
constexpr uint32_t kCfmProfileExportFailed = 0xd0015;
constexpr uint32_t kCfmProfileExportPathInvalid = 0xd001d;
constexpr uint32_t kCfmProfileKindKnown = 0xd0016;
constexpr uint32_t kCfmProfileKindUnknown = 0xd0017;
constexpr size_t kSslProfileSize = 3320;
constexpr size_t kIpsecProfileSize = 2732;

constexpr size_t kConfigSize = 11560;
constexpr size_t kSessionSize = 676;
constexpr size_t kSessionCount = 16;

// One session as the store holds it. Texts are bytes as received (any encoding), each at
// most its field's width; a text as wide as its field has no terminator.
struct StoredSession {
  uint32_t connectionType = 0;
  uint32_t remPwd = 0;
  uint32_t autoLogin = 0;
  std::string lastLoginAddr;  // 144 bytes
  std::string profileName;    // 133 bytes; empty: the slot is unused
  std::string userName;       // 256 bytes
  std::string password;       // 128 bytes
};

// The system configuration, and the log level the store writes to sysconfig.ini.
struct StoredConfig {
  std::string clientName;     // 16 bytes
  std::string clientVersion;  // 32 bytes
  std::string styleFlag;      // 16 bytes
  uint32_t spare = 0;         // the word at 64, no reader
  uint32_t versionCheck = 0;
  uint32_t autoBoot = 0;
  uint32_t languageId = 0;
  uint32_t serverCheck = 0;
  uint32_t showLogflag = 0;
  std::string lastAccessSession;  // 136 bytes
  uint32_t proxyType = 0;
  std::string proxyAddress;  // 128 bytes
  uint32_t proxyPort = 0;
  std::string proxyAccount;   // 256 bytes
  std::string proxyPassword;  // 128 bytes
  // Slot i is element i; reading the store gives the slots up to the last used one.
  std::vector<StoredSession> sessions;
  uint32_t clientLogLevel = 1;  // [GLOBAL] ClientLogLevel; not part of the record
};

// `<TRELVIO_PROFILE_ROOT>/AppData/Roaming/Trelvio/sysconfig.ini` (root default ~/.trelvio).
std::string sysconfigIniPath();
// The folder beside it where each profile has its file: `.../Trelvio/config`.
std::string profileFolderPath();
// A profile's file in the store's own format, at `profileFolderPath()` + "/" + the GBK file
// name decoded to UTF-8; false when the name cannot name a file there.
bool writeProfileFile(const std::string& gbkFileName, uint32_t linkType, const Bytes& wireRecord);
void removeProfileFile(const std::string& gbkFileName);

class ConfigStore {
 public:
  struct Answer {
    uint32_t code;
    Bytes body;
  };

  // False when the seed does not fit the record (a text wider than its field, more than 16
  // sessions); the store is then unchanged.
  bool seed(const StoredConfig& config);
  StoredConfig contents() const;
  // The record as CFM 2 sends it: big-endian words at 64, 76, 224 and 356, the rest as stored.
  const Bytes& image() const { return image_; }

  // The answer to CFM `code` with `body`; none for a code the store does not serve.
  std::optional<Answer> answer(uint32_t code, const Bytes& body);

  // Writes sysconfig.ini from the stored level and language; false when it cannot.
  bool writeIni() const;

  // A connection profile as the service keeps it: its file name (bytes as the client sends
  // them), link type 1 (SSL VPN, 3,320 bytes) or 2 (L2TP/IPsec, 2,732 bytes) and the record
  // in wire form (the test writes its big-endian words). False for another type or size.
  bool seedProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord);
  bool hasProfile(const std::string& fileName) const { return profiles_.count(fileName) != 0; }
  // The stored record in wire form; empty for no such profile.
  Bytes profileRecord(const std::string& fileName) const;

 private:
  Answer writeConfig(const Bytes& body);
  Answer writeSession(const Bytes& body);
  Answer readProfile(uint32_t linkType, const Bytes& body) const;
  Answer deleteProfile(const Bytes& body);
  Answer writeProfile(uint32_t linkType, const Bytes& body);
  Answer profileKind(const Bytes& body) const;
  Answer importProfile(const Bytes& body);
  Answer exportProfile(const Bytes& body) const;
  // Stores the profile, its file under config/ and its session; false when the name is
  // refused, the file cannot be written or no session slot is free.
  bool keepProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord);
  bool noteSession(const std::string& fileName, uint32_t linkType);

  struct StoredProfile {
    uint32_t linkType;
    Bytes wire;
  };
  std::map<std::string, StoredProfile> profiles_;

  Bytes image_ = Bytes(kConfigSize, 0);
  uint32_t clientLogLevel_ = 1;
};

}  // namespace trelvio::peers
