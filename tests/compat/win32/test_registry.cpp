// The registry as the client relies on it: reading (the proxy detection) by path, value sizes
// and the too-small-buffer answer, binary values, subkey enumeration; writing the current
// user's string values (the start-with-Windows value): creating a key, setting, replacing and
// deleting a value, each seen by a later open.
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

// Each test works below a key of its own and removes it again (on the host the registry
// file lives in the test's private profile root).
class RegistryWrite : public testing::Test {
 protected:
  void SetUp() override { base_ = "Software\\TrelvioConformance" + std::to_string(trelvio::test::processId()); }
  void TearDown() override {
#ifdef _WIN32
    RegDeleteKeyA(HKEY_CURRENT_USER, (base_ + "\\Run").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
#endif
  }
  // The value as a fresh open from the root reads it; "" with the status when it fails.
  LONG readString(const char* name, std::string& text) {
    text.clear();
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\Run").c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return rc;
    char buffer[256] = {};
    DWORD size = sizeof buffer, type = 0;
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) {
      EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
      EXPECT_EQ(std::strlen(buffer) + 1, size);
      text = buffer;
    }
    return rc;
  }
  std::string base_;
};

TEST_F(RegistryWrite, CreateSetReplaceAndDeleteAStringValue) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (base_ + "\\Run").c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  const char path[] = "\"C:\\Program Files\\Trelvio\\Trelvio.exe\"";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Trelvio", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path));
  // The writing handle reads its own write.
  char back[64] = {};
  DWORD size = sizeof back;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "trelvio", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size));
  EXPECT_STREQ(path, back);
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  std::string text;
  ASSERT_EQ(ERROR_SUCCESS, readString("Trelvio", text));
  EXPECT_EQ(path, text);

  // A second create opens the key; a value of the same name (any case) is replaced.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (base_ + "\\Run").c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  const char other[] = "D:\\other.exe";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TRELVIO", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other));
  const char second[] = "kept";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE*>(second), sizeof second));
  ASSERT_EQ(ERROR_SUCCESS, readString("Trelvio", text));
  EXPECT_EQ(other, text);

  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "Trelvio"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Trelvio"));
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, readString("Trelvio", text));
  ASSERT_EQ(ERROR_SUCCESS, readString("Second", text));
  EXPECT_EQ("kept", text);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\Run").c_str(), 0, KEY_ALL_ACCESS, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "Second"));
  RegCloseKey(key);
}

TEST_F(RegistryWrite, BadArgumentsAreRefused) {
  HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(1));
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyExA(HKEY_CURRENT_USER, ("\\" + base_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                nullptr, &key, nullptr));
  const char text[] = "x";
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueA(key, "x"));
}

}  // namespace
