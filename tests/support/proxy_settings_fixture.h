// The current user's Windows proxy settings for a test: a profile folder of its own
// (USERPROFILE), its entry in the profile list and its connection-settings value in the
// stand-in registry (the real one under Wine). Until addTo() adds them to the test's
// registry and it is applied, the user has no proxy settings at all: the detection fails.
#pragma once

#include <cstdint>
#include <string>

#include "registry_fixture.h"

namespace trelvio::test {

class ProxySettingsFixture {
 public:
  ProxySettingsFixture();
  ~ProxySettingsFixture();
  ProxySettingsFixture(const ProxySettingsFixture&) = delete;
  ProxySettingsFixture& operator=(const ProxySettingsFixture&) = delete;

  // Flags as Windows stores them (1 direct, 2 manual proxy, 4 script, 8 discovery) and the
  // server list ("host:port" or "http=h:p;socks=h:p"), added to `registry` for its apply().
  void addTo(RegistryFixture& registry, uint32_t flags, const std::string& servers) const;

 private:
  int index_ = 0;
  std::string profile_;
  std::string savedProfile_;
  bool hadProfile_ = false;
};

}  // namespace trelvio::test
