#include "stub_config_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "peer_byte_order.h"

namespace trelvio::peers {

namespace {

// A text field of the record: its offset and width.
struct Field {
  size_t offset;
  size_t width;
};

// The configuration's header.
constexpr Field kClientName{0, 16};
constexpr Field kClientVersion{16, 32};
constexpr Field kStyleFlag{48, 16};
constexpr size_t kSpare = 64;  // big-endian
constexpr size_t kVersionCheck = 68;
constexpr size_t kAutoBoot = 72;
constexpr size_t kLanguageId = 76;  // big-endian
constexpr size_t kServerCheck = 80;
constexpr size_t kShowLogflag = 84;
constexpr Field kLastAccessSession{88, 136};
constexpr size_t kProxyType = 224;  // big-endian
constexpr Field kProxyAddress{228, 128};
constexpr size_t kProxyPort = 356;  // big-endian
constexpr Field kProxyAccount{360, 256};
constexpr Field kProxyPassword{616, 128};
constexpr size_t kSessionsAt = 744;
static_assert(kSessionsAt + kSessionCount * kSessionSize == kConfigSize, "header and 16 sessions");

// A session, at its own offset 0. Its three words are big-endian in the session requests
// and as stored inside the configuration.
constexpr size_t kConnectionType = 0;
constexpr size_t kRemPwd = 4;
constexpr size_t kAutoLogin = 8;
constexpr Field kLastLoginAddr{12, 144};
constexpr Field kProfileName{156, 133};
constexpr Field kUserName{289, 256};
constexpr Field kPassword{545, 128};
constexpr size_t kSessionTextsEnd = 673;  // 3 zero bytes follow

std::string readText(const uint8_t* record, Field f) {
  const uint8_t* begin = record + f.offset;
  const uint8_t* end = std::find(begin, begin + f.width, uint8_t{0});
  return std::string(begin, end);
}

bool fits(const std::string& text, Field f) { return text.size() <= f.width; }

void writeText(uint8_t* record, Field f, const std::string& text) {
  std::fill(record + f.offset, record + f.offset + f.width, uint8_t{0});
  std::copy(text.begin(), text.end(), record + f.offset);
}

bool fieldEmpty(const uint8_t* record, Field f) { return record[f.offset] == 0; }

// A slot nothing was written to; a slot with only some fields set (a seed still being
// written, field by field) is kept.
bool sessionBlank(const uint8_t* session) {
  for (size_t i = 0; i < kSessionSize; ++i) {
    if (session[i] != 0) return false;
  }
  return true;
}

uint8_t* sessionAt(Bytes& image, size_t slot) { return image.data() + kSessionsAt + slot * kSessionSize; }
const uint8_t* sessionAt(const Bytes& image, size_t slot) { return image.data() + kSessionsAt + slot * kSessionSize; }

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/tmp";
}

bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

std::string sysconfigIniPath() {
  const char* root = std::getenv("TRELVIO_PROFILE_ROOT");
  std::string path = root != nullptr && *root != '\0' ? std::string(root) : homeFolder() + "/.trelvio";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + "/AppData/Roaming/Trelvio/sysconfig.ini";
}

bool ConfigStore::seed(const StoredConfig& c) {
  if (c.sessions.size() > kSessionCount) return false;
  const std::pair<const std::string*, Field> texts[] = {
      {&c.clientName, kClientName},       {&c.clientVersion, kClientVersion}, {&c.styleFlag, kStyleFlag},
      {&c.lastAccessSession, kLastAccessSession}, {&c.proxyAddress, kProxyAddress},
      {&c.proxyAccount, kProxyAccount},   {&c.proxyPassword, kProxyPassword}};
  for (const auto& [text, field] : texts) {
    if (!fits(*text, field)) return false;
  }
  for (const StoredSession& s : c.sessions) {
    if (!fits(s.lastLoginAddr, kLastLoginAddr) || !fits(s.profileName, kProfileName) ||
        !fits(s.userName, kUserName) || !fits(s.password, kPassword)) {
      return false;
    }
  }
  Bytes image(kConfigSize, 0);
  uint8_t* r = image.data();
  for (const auto& [text, field] : texts) writeText(r, field, *text);
  putBe32(r + kSpare, c.spare);
  putLe32(r + kVersionCheck, c.versionCheck);
  putLe32(r + kAutoBoot, c.autoBoot);
  putBe32(r + kLanguageId, c.languageId);
  putLe32(r + kServerCheck, c.serverCheck);
  putLe32(r + kShowLogflag, c.showLogflag);
  putBe32(r + kProxyType, c.proxyType);
  putBe32(r + kProxyPort, c.proxyPort);
  for (size_t i = 0; i < c.sessions.size(); ++i) {
    const StoredSession& s = c.sessions[i];
    uint8_t* at = sessionAt(image, i);
    putLe32(at + kConnectionType, s.connectionType);
    putLe32(at + kRemPwd, s.remPwd);
    putLe32(at + kAutoLogin, s.autoLogin);
    writeText(at, kLastLoginAddr, s.lastLoginAddr);
    writeText(at, kProfileName, s.profileName);
    writeText(at, kUserName, s.userName);
    writeText(at, kPassword, s.password);
  }
  image_ = std::move(image);
  clientLogLevel_ = c.clientLogLevel;
  return true;
}

StoredConfig ConfigStore::contents() const {
  StoredConfig c;
  const uint8_t* r = image_.data();
  c.clientName = readText(r, kClientName);
  c.clientVersion = readText(r, kClientVersion);
  c.styleFlag = readText(r, kStyleFlag);
  c.spare = getBe32(r + kSpare);
  c.versionCheck = getLe32(r + kVersionCheck);
  c.autoBoot = getLe32(r + kAutoBoot);
  c.languageId = getBe32(r + kLanguageId);
  c.serverCheck = getLe32(r + kServerCheck);
  c.showLogflag = getLe32(r + kShowLogflag);
  c.lastAccessSession = readText(r, kLastAccessSession);
  c.proxyType = getBe32(r + kProxyType);
  c.proxyAddress = readText(r, kProxyAddress);
  c.proxyPort = getBe32(r + kProxyPort);
  c.proxyAccount = readText(r, kProxyAccount);
  c.proxyPassword = readText(r, kProxyPassword);
  size_t used = kSessionCount;
  while (used > 0 && sessionBlank(sessionAt(image_, used - 1))) --used;
  for (size_t i = 0; i < used; ++i) {
    const uint8_t* at = sessionAt(image_, i);
    StoredSession s;
    s.connectionType = getLe32(at + kConnectionType);
    s.remPwd = getLe32(at + kRemPwd);
    s.autoLogin = getLe32(at + kAutoLogin);
    s.lastLoginAddr = readText(at, kLastLoginAddr);
    s.profileName = readText(at, kProfileName);
    s.userName = readText(at, kUserName);
    s.password = readText(at, kPassword);
    c.sessions.push_back(std::move(s));
  }
  c.clientLogLevel = clientLogLevel_;
  return c;
}

std::optional<ConfigStore::Answer> ConfigStore::answer(uint32_t code, const Bytes& body) {
  switch (code) {
    case kCfmReadConfig: return Answer{kCfmConfigRead, image_};
    case kCfmWriteConfig: return writeConfig(body);
    case kCfmWriteSession: return writeSession(body);
    case kCfmReadSslProfile: return readProfile(1, body);
    case kCfmReadIpsecProfile: return readProfile(2, body);
    case kCfmDeleteProfile: return deleteProfile(body);
    case kCfmWriteSslProfile: return writeProfile(1, body);
    case kCfmWriteIpsecProfile: return writeProfile(2, body);
    case kCfmProfileKind: return profileKind(body);
    case kCfmImportProfile: return importProfile(body);
    case kCfmExportProfile: return exportProfile(body);
    default: return std::nullopt;
  }
}

// CFM 1: the whole record replaces the stored one. The proxy dialog sends an empty password
// when the user did not change it, so an empty one keeps the stored password.
ConfigStore::Answer ConfigStore::writeConfig(const Bytes& body) {
  if (body.size() != kConfigSize) return Answer{kCfmConfigWriteFailed, {}};
  Bytes image = body;
  if (fieldEmpty(image.data(), kProxyPassword)) {
    std::copy(image_.begin() + kProxyPassword.offset, image_.begin() + kProxyPassword.offset + kProxyPassword.width,
              image.begin() + kProxyPassword.offset);
  }
  image_ = std::move(image);
  return Answer{writeIni() ? kCfmConfigWritten : kCfmConfigWriteFailed, {}};
}

// CFM 3: the session of that profile name (compared byte for byte), else a free slot. The
// login dialogs send an empty password when the user typed none: with RemPwd set the stored
// one stays; without it the service forgets it.
ConfigStore::Answer ConfigStore::writeSession(const Bytes& body) {
  if (body.size() != kSessionSize || fieldEmpty(body.data(), kProfileName)) return Answer{kCfmSessionWriteFailed, {}};
  const std::string name = readText(body.data(), kProfileName);
  uint8_t* target = nullptr;
  for (size_t i = 0; i < kSessionCount && target == nullptr; ++i) {
    uint8_t* at = sessionAt(image_, i);
    if (!fieldEmpty(at, kProfileName) && readText(at, kProfileName) == name) target = at;
  }
  const bool known = target != nullptr;
  for (size_t i = 0; i < kSessionCount && target == nullptr; ++i) {
    uint8_t* at = sessionAt(image_, i);
    if (fieldEmpty(at, kProfileName)) target = at;
  }
  if (target == nullptr) return Answer{kCfmSessionWriteFailed, {}};

  const uint32_t remPwd = getBe32(body.data() + kRemPwd);
  Bytes password(target + kPassword.offset, target + kPassword.offset + kPassword.width);
  if (remPwd == 0 || !known) std::fill(password.begin(), password.end(), uint8_t{0});
  if (remPwd != 0 && !fieldEmpty(body.data(), kPassword)) {
    password.assign(body.begin() + kPassword.offset, body.begin() + kPassword.offset + kPassword.width);
  }
  putLe32(target + kConnectionType, getBe32(body.data() + kConnectionType));
  putLe32(target + kRemPwd, remPwd);
  putLe32(target + kAutoLogin, getBe32(body.data() + kAutoLogin));
  std::copy(body.begin() + kLastLoginAddr.offset, body.begin() + kSessionTextsEnd, target + kLastLoginAddr.offset);
  std::copy(password.begin(), password.end(), target + kPassword.offset);
  std::fill(target + kSessionTextsEnd, target + kSessionSize, uint8_t{0});
  return Answer{kCfmSessionWritten, {}};
}

// Written whole under a temporary name and renamed, so a reader never sees half a file.
bool ConfigStore::writeIni() const {
  const std::string path = sysconfigIniPath();
  if (!makeFolders(path.substr(0, path.rfind('/')))) return false;
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  const int written = std::fprintf(file, "[GLOBAL]\nClientLogLevel=%u\n[ADVANCED]\nClientLanguageID=%u\n",
                                   clientLogLevel_, getBe32(image_.data() + kLanguageId));
  const bool closed = std::fclose(file) == 0;
  if (written < 0 || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace trelvio::peers

namespace trelvio::peers {

namespace {

// The file name a profile request carries: its bytes up to the first zero.
std::string requestedName(const Bytes& body) {
  std::string name(body.begin(), body.end());
  return name.substr(0, name.find('\0'));
}

}  // namespace

bool ConfigStore::seedProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord) {
  const size_t size = linkType == 1 ? kSslProfileSize : linkType == 2 ? kIpsecProfileSize : 0;
  if (size == 0 || wireRecord.size() != size || fileName.empty()) return false;
  profiles_[fileName] = StoredProfile{linkType, wireRecord};
  writeProfileFile(fileName, linkType, wireRecord);
  return true;
}

// CFM 6 and 8: the record of that name and kind, or the kind's failure without a body.
ConfigStore::Answer ConfigStore::readProfile(uint32_t linkType, const Bytes& body) const {
  const auto it = profiles_.find(requestedName(body));
  if (it == profiles_.end() || it->second.linkType != linkType) {
    return Answer{linkType == 1 ? kCfmSslProfileReadFailed : kCfmIpsecProfileReadFailed, {}};
  }
  return Answer{linkType == 1 ? kCfmSslProfileRead : kCfmIpsecProfileRead, it->second.wire};
}

// CFM 12: the profile and the session of that name go; a name neither holds fails.
ConfigStore::Answer ConfigStore::deleteProfile(const Bytes& body) {
  const std::string name = requestedName(body);
  bool found = profiles_.erase(name) != 0;
  if (found) removeProfileFile(name);
  for (size_t i = 0; i < kSessionCount; ++i) {
    uint8_t* at = sessionAt(image_, i);
    if (!name.empty() && readText(at, kProfileName) == name) {
      std::fill(at, at + kSessionSize, uint8_t{0});
      found = true;
    }
  }
  return Answer{found ? kCfmProfileDeleted : kCfmProfileDeleteFailed, {}};
}

}  // namespace trelvio::peers
