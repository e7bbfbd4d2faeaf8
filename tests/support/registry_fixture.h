// Registry keys for a test: on the Linux host written as the stand-in's "registry.txt"
// under the per-user root, on Windows (Wine) written into the real registry and removed
// again when the fixture ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelvio::test {

class RegistryFixture {
 public:
  RegistryFixture() = default;
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;
  ~RegistryFixture();

  // key: "HKLM\\..." or "HKU\\..."; values are written by apply().
  void setString(const std::string& key, const std::string& name, const std::string& value);
  void setBinary(const std::string& key, const std::string& name, const std::vector<uint8_t>& bytes);
  void addKey(const std::string& key);
  // Writes every key and value given so far; false when the registry refused one.
  bool apply();

 private:
  struct Entry {
    std::string key;
    std::string name;
    bool binary;
    std::vector<uint8_t> bytes;
    bool valueless;
  };
  std::vector<Entry> entries_;
  std::vector<std::string> created_;  // keys this fixture created, to delete (Windows)
  void removeAll();
};

}  // namespace trelvio::test
