// The read side of the registry as the proxy detection relies on it: opening keys by
// path, value sizes and the too-small-buffer answer, binary values, subkey enumeration.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "registry_fixture.h"
#include "test_env.h"

namespace {

class RegistryRead : public testing::Test {
 protected:
  void SetUp() override {
    base_ = "SOFTWARE\\TrelvioConformance" + std::to_string(trelvio::test::processId());
    fixture_.setString("HKLM\\" + base_ + "\\Profiles\\Beta", "ImagePath", "C:\\Users\\beta");
    fixture_.setString("HKLM\\" + base_ + "\\Profiles\\alpha", "ImagePath", "C:\\Users\\alpha");
    fixture_.setBinary("HKLM\\" + base_ + "\\Settings", "Blob", {0x46, 0x00, 0x00, 0xff, 0x09});
    ASSERT_TRUE(fixture_.apply());
  }
  std::string base_;
  trelvio::test::RegistryFixture fixture_;
};

TEST_F(RegistryRead, MissingKeyFailsAndClearsTheHandle) {
  HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(1));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, (base_ + "\\Nothing").c_str(), 0, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
}

TEST_F(RegistryRead, StringValueSizeCountsTheTerminatorAndShortBuffersAskForMore) {
  HKEY key = nullptr;
  // Key and value names match regardless of letter case.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, (base_ + "\\PROFILES\\beta").c_str(), 0, KEY_READ, &key));
  DWORD type = 0, size = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "imagepath", nullptr, &type, nullptr, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(14u, size);
  char small[4];
  DWORD smallSize = sizeof small;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &smallSize));
  EXPECT_EQ(14u, smallSize);
  char text[32];
  DWORD textSize = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &textSize));
  EXPECT_EQ(14u, textSize);
  EXPECT_STREQ("C:\\Users\\beta", text);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Other", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryRead, BinaryValueComesBackByteForByte) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, (base_ + "\\Settings").c_str(), 0, KEY_READ, &key));
  BYTE data[8] = {};
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Blob", nullptr, &type, data, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  ASSERT_EQ(5u, size);
  const BYTE expected[5] = {0x46, 0x00, 0x00, 0xff, 0x09};
  EXPECT_EQ(0, std::memcmp(expected, data, 5));
  RegCloseKey(key);
}

TEST_F(RegistryRead, SubkeysEnumerateInNameOrderThenEnd) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, (base_ + "\\Profiles").c_str(), 0, KEY_READ, &key));
  DWORD count = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, count);
  char name[256];
  DWORD chars = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("alpha", name);
  EXPECT_EQ(5u, chars);
  chars = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("Beta", name);
  chars = sizeof name;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 2, name, &chars, nullptr, nullptr, nullptr, nullptr));
  // A subkey opened through an open key.
  HKEY child = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, "alpha", 0, KEY_READ, &child));
  RegCloseKey(child);
  RegCloseKey(key);
}

}  // namespace
