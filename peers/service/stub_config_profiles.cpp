// The profile store's writes, kinds, import and export, and the file each profile has in the
// profile folder. A profile file holds a line naming the format, the kind, and the record in
// wire form as hexadecimal text.
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "peer_byte_order.h"
#include "stub_config_store.h"

namespace trelvio::peers {

namespace {

constexpr char kFileHead[] = "TRELVIO-PROFILE 1";
constexpr size_t kMaxImportFile = 64 * 1024;
constexpr size_t kExportNameWidth = 133;
constexpr size_t kExportPathWidth = 260;
// The secrets of an L2TP/IPsec record, which an empty field in a write keeps.
constexpr size_t kPresharedKeyAt = 400, kPresharedKeyWidth = 256;
constexpr size_t kTunnelPasswordAt = 792, kTunnelPasswordWidth = 128;
// A session: ConnectionType at 0, ProfileName at 156 (133 bytes).
constexpr size_t kSessionProfileNameAt = 156, kSessionProfileNameWidth = 133;
constexpr size_t kSessionsStart = 744;

std::string textOf(const uint8_t* begin, size_t width) {
  const uint8_t* end = begin;
  while (end < begin + width && *end != 0) ++end;
  return std::string(begin, end);
}

std::optional<std::string> convert(const char* toCode, const char* fromCode, const std::string& input) {
  iconv_t cd = iconv_open(toCode, fromCode);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(input.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::optional<std::string> gbkToUtf8(const std::string& gbk) { return convert("UTF-8", "GBK", gbk); }
std::optional<std::string> utf8ToGbk(const std::string& utf8) { return convert("GBK", "UTF-8", utf8); }

// A name the store keeps a file under: never a path, never "." or "..".
bool validName(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find('/') == std::string::npos &&
         utf8.find('\\') == std::string::npos && utf8.find('\0') == std::string::npos;
}

std::optional<std::string> profileFilePath(const std::string& gbkFileName) {
  const std::optional<std::string> utf8 = gbkToUtf8(gbkFileName);
  if (!utf8 || !validName(*utf8)) return std::nullopt;
  return profileFolderPath() + "/" + *utf8;
}

bool makeFolderPath(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      if (::mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool writeFormatted(const std::string& path, uint32_t linkType, const Bytes& wire) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << kFileHead << "\n" << linkType << "\n";
    static const char digits[] = "0123456789abcdef";
    for (uint8_t byte : wire) file << digits[byte >> 4] << digits[byte & 15];
    file << "\n";
    if (!file.flush()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

struct ProfileFile {
  uint32_t linkType;
  Bytes wire;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<ProfileFile> parseProfileFile(const std::string& contents) {
  std::istringstream in(contents);
  std::string head, kind, hex;
  if (!std::getline(in, head) || head != kFileHead || !std::getline(in, kind) || !std::getline(in, hex)) return std::nullopt;
  const uint32_t linkType = kind == "1" ? 1 : kind == "2" ? 2 : 0;
  const size_t size = linkType == 1 ? kSslProfileSize : linkType == 2 ? kIpsecProfileSize : 0;
  if (size == 0 || hex.size() != size * 2) return std::nullopt;
  Bytes wire(size);
  for (size_t i = 0; i < size; ++i) {
    const int high = hexValue(hex[2 * i]), low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    wire[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return ProfileFile{linkType, std::move(wire)};
}

std::string requestText(const Bytes& body, size_t from = 0, size_t width = std::string::npos) {
  if (from >= body.size()) return std::string();
  const size_t end = width == std::string::npos ? body.size() : std::min(body.size(), from + width);
  return textOf(body.data() + from, end - from);
}

}  // namespace

std::string profileFolderPath() {
  const std::string ini = sysconfigIniPath();
  return ini.substr(0, ini.rfind('/')) + "/config";
}

bool writeProfileFile(const std::string& gbkFileName, uint32_t linkType, const Bytes& wireRecord) {
  const std::optional<std::string> path = profileFilePath(gbkFileName);
  if (!path || !makeFolderPath(profileFolderPath())) return false;
  return writeFormatted(*path, linkType, wireRecord);
}

void removeProfileFile(const std::string& gbkFileName) {
  if (const std::optional<std::string> path = profileFilePath(gbkFileName)) std::remove(path->c_str());
}

Bytes ConfigStore::profileRecord(const std::string& fileName) const {
  const auto it = profiles_.find(fileName);
  return it == profiles_.end() ? Bytes{} : it->second.wire;
}

bool ConfigStore::noteSession(const std::string& fileName, uint32_t linkType) {
  if (fileName.size() > kSessionProfileNameWidth) return false;
  uint8_t* target = nullptr;
  for (size_t i = 0; i < kSessionCount && target == nullptr; ++i) {
    uint8_t* at = image_.data() + kSessionsStart + i * kSessionSize;
    if (textOf(at + kSessionProfileNameAt, kSessionProfileNameWidth) == fileName) target = at;
  }
  for (size_t i = 0; i < kSessionCount && target == nullptr; ++i) {
    uint8_t* at = image_.data() + kSessionsStart + i * kSessionSize;
    if (at[kSessionProfileNameAt] == 0) {
      target = at;
      std::fill(at, at + kSessionSize, uint8_t{0});
      std::copy(fileName.begin(), fileName.end(), at + kSessionProfileNameAt);
    }
  }
  if (target == nullptr) return false;
  putLe32(target, linkType);
  return true;
}

bool ConfigStore::keepProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord) {
  if (!profileFilePath(fileName)) return false;
  const Bytes before = image_;
  if (!noteSession(fileName, linkType)) return false;
  if (!writeProfileFile(fileName, linkType, wireRecord)) {
    image_ = before;
    return false;
  }
  profiles_[fileName] = StoredProfile{linkType, wireRecord};
  return true;
}

// CFM 5 and 7: the record, then the GBK file name without a terminator.
ConfigStore::Answer ConfigStore::writeProfile(uint32_t linkType, const Bytes& body) {
  const size_t size = linkType == 1 ? kSslProfileSize : kIpsecProfileSize;
  const uint32_t written = linkType == 1 ? kCfmSslProfileWritten : kCfmIpsecProfileWritten;
  const Answer failed{linkType == 1 ? kCfmSslProfileWriteFailed : kCfmIpsecProfileWriteFailed, {}};
  if (body.size() <= size) return failed;
  const std::string name(body.begin() + static_cast<std::ptrdiff_t>(size), body.end());
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ini") != 0 || name.find('\0') != std::string::npos) return failed;
  Bytes wire(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
  const auto it = profiles_.find(name);
  if (linkType == 2 && it != profiles_.end() && it->second.linkType == 2) {
    // A user may replace a stored secret, not clear it: an empty one keeps what is stored.
    for (const auto& [at, width] : {std::pair<size_t, size_t>{kPresharedKeyAt, kPresharedKeyWidth}, {kTunnelPasswordAt, kTunnelPasswordWidth}}) {
      if (wire[at] == 0) std::copy(it->second.wire.begin() + at, it->second.wire.begin() + at + width, wire.begin() + at);
    }
  }
  return keepProfile(name, linkType, wire) ? Answer{written, {}} : failed;
}

// CFM 11: the kind of that profile, big-endian.
ConfigStore::Answer ConfigStore::profileKind(const Bytes& body) const {
  const auto it = profiles_.find(requestText(body));
  if (it == profiles_.end()) return Answer{kCfmProfileKindUnknown, {}};
  Bytes kind(4);
  putBe32(kind.data(), it->second.linkType);
  return Answer{kCfmProfileKindKnown, kind};
}

// CFM 9: the GBK path of a profile file; the profile takes the file's name cut before its
// last ".".
ConfigStore::Answer ConfigStore::importProfile(const Bytes& body) {
  const std::optional<std::string> path = gbkToUtf8(requestText(body));
  if (!path || path->empty()) return Answer{kCfmProfileImportPathInvalid, {}};
  std::ifstream file(*path, std::ios::binary);
  if (!file) return Answer{kCfmProfileImportPathInvalid, {}};
  std::string contents;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    contents.append(chunk, static_cast<size_t>(file.gcount()));
    if (contents.size() > kMaxImportFile) return Answer{kCfmProfileImportTooBig, {}};
  }
  const std::optional<ProfileFile> profile = parseProfileFile(contents);
  // Split in UTF-8: a GBK trail byte may be a "\".
  const std::string base = path->substr(path->find_last_of('/') + 1);
  const size_t dot = base.rfind('.');
  const std::optional<std::string> name = utf8ToGbk((dot == std::string::npos ? base : base.substr(0, dot)) + ".ini");
  if (!profile || !name || *name == ".ini" || !keepProfile(*name, profile->linkType, profile->wire))
    return Answer{kCfmProfileImportFailed, {}};
  Bytes kind(4);
  putBe32(kind.data(), profile->linkType);
  return Answer{kCfmProfileImported, kind};
}

// CFM 10: the GBK profile name at 0 and the GBK destination path at 133.
ConfigStore::Answer ConfigStore::exportProfile(const Bytes& body) const {
  const auto it = profiles_.find(requestText(body, 0, kExportNameWidth));
  if (it == profiles_.end()) return Answer{kCfmProfileExportFailed, {}};
  const std::optional<std::string> path = gbkToUtf8(requestText(body, kExportNameWidth, kExportPathWidth));
  if (!path || path->empty() || !writeFormatted(*path, it->second.linkType, it->second.wire)) return Answer{kCfmProfileExportPathInvalid, {}};
  return Answer{kCfmProfileExported, {}};
}

}  // namespace trelvio::peers
