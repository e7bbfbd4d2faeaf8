#include "proxy_settings_fixture.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define FIXTURE_GETPID _getpid
#else
#include <unistd.h>
#define FIXTURE_GETPID getpid
#endif

namespace trelvio::test {

namespace {

void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

void putDword(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::atomic<int> g_users{0};

}  // namespace

ProxySettingsFixture::ProxySettingsFixture() {
  const char* saved = std::getenv("USERPROFILE");
  hadProfile_ = saved != nullptr;
  savedProfile_ = hadProfile_ ? saved : "";
  index_ = g_users++;
  profile_ = "C:\\Users\\trelvioproxyuser" + std::to_string(FIXTURE_GETPID()) + "n" + std::to_string(index_);
  setEnv("USERPROFILE", profile_.c_str());
}

ProxySettingsFixture::~ProxySettingsFixture() { setEnv("USERPROFILE", hadProfile_ ? savedProfile_.c_str() : nullptr); }

void ProxySettingsFixture::addTo(RegistryFixture& registry, uint32_t flags, const std::string& servers) const {
  // The value: a version word, a counter, the flags, then the server list, the bypass list
  // and the script address, each length-prefixed, then fields nobody reads here.
  std::vector<uint8_t> value;
  putDword(value, 0x46);
  putDword(value, 1);
  putDword(value, flags);
  putDword(value, static_cast<uint32_t>(servers.size()));
  value.insert(value.end(), servers.begin(), servers.end());
  putDword(value, 0);
  putDword(value, 0);
  value.insert(value.end(), 28, 0);
  const std::string sid = "S-1-5-21-7101-" + std::to_string(FIXTURE_GETPID() % 100000) + "-" +
                          std::to_string(index_);
  registry.setString("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid,
                      "ProfileImagePath", profile_);
  registry.setBinary("HKU\\" + sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                      "DefaultConnectionSettings", value);
}

}  // namespace trelvio::test
