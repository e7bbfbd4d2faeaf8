#include "registry_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "test_env.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace trelvio::test {

void RegistryFixture::setString(const std::string& key, const std::string& name, const std::string& value) {
  entries_.push_back({key, name, false, std::vector<uint8_t>(value.begin(), value.end()), false});
}

void RegistryFixture::setBinary(const std::string& key, const std::string& name,
                                const std::vector<uint8_t>& bytes) {
  entries_.push_back({key, name, true, bytes, false});
}

void RegistryFixture::addKey(const std::string& key) { entries_.push_back({key, "", false, {}, true}); }

RegistryFixture::~RegistryFixture() { removeAll(); }

#ifdef _WIN32

namespace {

bool splitRoot(const std::string& key, HKEY& root, std::string& rest) {
  size_t slash = key.find('\\');
  std::string head = key.substr(0, slash);
  rest = slash == std::string::npos ? "" : key.substr(slash + 1);
  if (head == "HKLM") root = HKEY_LOCAL_MACHINE;
  else if (head == "HKU") root = HKEY_USERS;
  else return false;
  return true;
}

}  // namespace

bool RegistryFixture::apply() {
  for (const Entry& e : entries_) {
    HKEY root;
    std::string rest;
    if (!splitRoot(e.key, root, rest)) return false;
    // Create each level on its own, to remember which ones this fixture added.
    std::string path;
    HKEY opened = nullptr;
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find('\\', start);
      if (end == std::string::npos) end = rest.size();
      path = rest.substr(0, end);
      DWORD disposition = 0;
      if (opened != nullptr) RegCloseKey(opened);
      if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, &disposition) !=
          ERROR_SUCCESS) {
        return false;
      }
      if (disposition == REG_CREATED_NEW_KEY) created_.push_back(e.key.substr(0, e.key.find('\\')) + "\\" + path);
      start = end + 1;
    }
    LONG rc = ERROR_SUCCESS;
    if (!e.valueless) {
      std::vector<uint8_t> data = e.bytes;
      if (!e.binary) data.push_back(0);
      rc = RegSetValueExA(opened, e.name.c_str(), 0, e.binary ? REG_BINARY : REG_SZ, data.data(),
                          static_cast<DWORD>(data.size()));
    }
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) return false;
  }
  return true;
}

void RegistryFixture::removeAll() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    HKEY root;
    std::string rest;
    if (splitRoot(*it, root, rest)) RegDeleteKeyA(root, rest.c_str());
  }
  created_.clear();
}

#else

namespace {

std::string registryFile() {
  const char* root = std::getenv("TRELVIO_PROFILE_ROOT");
  return std::string(root != nullptr ? root : ".") + "/registry.txt";
}

}  // namespace

bool RegistryFixture::apply() {
  std::string text;
  for (const Entry& e : entries_) {
    text += "[" + e.key + "]\n";
    if (e.valueless) continue;
    text += (e.name.empty() ? std::string("@") : e.name) + "=";
    if (e.binary) {
      text += "hex:";
      char hex[4];
      for (uint8_t b : e.bytes) {
        std::snprintf(hex, sizeof hex, "%02x ", b);
        text += hex;
      }
    } else {
      text += "sz:" + std::string(e.bytes.begin(), e.bytes.end());
    }
    text += "\n";
  }
  writeFile(registryFile(), text);
  return true;
}

void RegistryFixture::removeAll() { std::remove(registryFile().c_str()); }

#endif

}  // namespace trelvio::test
