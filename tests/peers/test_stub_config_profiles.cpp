// ctest-labels: host-only
// The profile store's writes, kinds, import, export and files, asked directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "peer_byte_order.h"
#include "stub_config_store.h"
#include "test_env.h"

namespace {

using namespace trelvio::peers;

// "测试.ini" in GBK; its file is named in UTF-8.
const std::string kGbkName = "\xB2\xE2\xCA\xD4.ini";
const std::string kUtf8Name = "\xE6\xB5\x8B\xE8\xAF\x95.ini";

Bytes ipsecWrite(const std::string& name, const std::string& key) {
  Bytes body(kIpsecProfileSize + name.size(), 0);
  putBe32(body.data(), 2);
  std::copy(key.begin(), key.end(), body.begin() + 400);
  std::copy(name.begin(), name.end(), body.begin() + kIpsecProfileSize);
  return body;
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.seed(StoredConfig{})); }
  uint32_t code(uint32_t request, const Bytes& body) { return store.answer(request, body)->code; }
  ConfigStore store;
};

TEST_F(ProfileStoreTest, WriteKeepsTheGbkNameAndNamesItsFileInUtf8) {
  EXPECT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite(kGbkName, "k1")), kCfmIpsecProfileWritten);
  EXPECT_TRUE(store.hasProfile(kGbkName));
  EXPECT_TRUE(fileExists(profileFolderPath() + "/" + kUtf8Name));
  const StoredConfig config = store.contents();
  ASSERT_EQ(config.sessions.size(), 1u);
  EXPECT_EQ(config.sessions[0].profileName, kGbkName);
  EXPECT_EQ(config.sessions[0].connectionType, 2u);

  const ConfigStore::Answer kind = *store.answer(kCfmProfileKind, Bytes(kGbkName.begin(), kGbkName.end()));
  EXPECT_EQ(kind.code, kCfmProfileKindKnown);
  EXPECT_EQ(kind.body, (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(code(kCfmProfileKind, Bytes{'x'}), kCfmProfileKindUnknown);

  const Bytes name(kGbkName.begin(), kGbkName.end());
  EXPECT_EQ(code(kCfmDeleteProfile, name), kCfmProfileDeleted);
  EXPECT_FALSE(fileExists(profileFolderPath() + "/" + kUtf8Name));
}

// A user may replace a stored secret, not clear it.
TEST_F(ProfileStoreTest, AnEmptySecretKeepsTheStoredOne) {
  ASSERT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite("s.ini", "first")), kCfmIpsecProfileWritten);
  ASSERT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite("s.ini", "")), kCfmIpsecProfileWritten);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.profileRecord("s.ini").data() + 400)), "first");
  ASSERT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite("s.ini", "second")), kCfmIpsecProfileWritten);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.profileRecord("s.ini").data() + 400)), "second");
}

TEST_F(ProfileStoreTest, NamesThatAreNoFileNameAreRefused) {
  for (const std::string bad : {"a/b.ini", "..\\x.ini", ".ini", "x"}) {
    EXPECT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite(bad, "")), kCfmIpsecProfileWriteFailed) << bad;
    EXPECT_FALSE(store.hasProfile(bad)) << bad;
  }
  for (const std::string good : {"a..ini", "v1..2.ini"}) EXPECT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite(good, "")), kCfmIpsecProfileWritten) << good;
  EXPECT_EQ(code(kCfmWriteSslProfile, Bytes(kSslProfileSize, 0)), kCfmSslProfileWriteFailed);  // no name
}

TEST_F(ProfileStoreTest, ExportThenImportUnderTheFileName) {
  ASSERT_EQ(code(kCfmWriteIpsecProfile, ipsecWrite("src.ini", "k")), kCfmIpsecProfileWritten);
  const std::string path = profileFolderPath() + "/../my.profile.ini";
  Bytes exportBody(393, 0);
  std::copy_n("src.ini", 7, exportBody.begin());
  std::copy(path.begin(), path.end(), exportBody.begin() + 133);
  EXPECT_EQ(code(kCfmExportProfile, exportBody), kCfmProfileExported);
  const ConfigStore::Answer imported = *store.answer(kCfmImportProfile, Bytes(path.begin(), path.end()));
  EXPECT_EQ(imported.code, kCfmProfileImported);
  EXPECT_EQ(imported.body, (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(store.profileRecord("my.profile.ini"), store.profileRecord("src.ini"));

  std::copy_n("nope.ini", 8, exportBody.begin());
  EXPECT_EQ(code(kCfmExportProfile, exportBody), kCfmProfileExportFailed);
  const std::string missing = profileFolderPath() + "/none.ini";
  EXPECT_EQ(code(kCfmImportProfile, Bytes(missing.begin(), missing.end())), kCfmProfileImportPathInvalid);
  const std::string notAProfile = profileFolderPath() + "/../junk.ini";
  std::ofstream(notAProfile) << "[GLOBAL]\n";
  EXPECT_EQ(code(kCfmImportProfile, Bytes(notAProfile.begin(), notAProfile.end())), kCfmProfileImportFailed);
}

}  // namespace
