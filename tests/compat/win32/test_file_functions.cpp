// The file and folder functions and the runtime's stream names the file wrappers call;
// the same checks pass against the stand-in and against Wine.
#include <gtest/gtest.h>
#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "test_env.h"

namespace {

class Win32FileFunctions : public testing::Test {
 protected:
  void SetUp() override { dir_ = trelvio::test::freshDir("win32-files"); }
  std::string path(const std::string& name) const {
    std::string text = dir_ + "/" + name;
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
  std::string dir_;
};

TEST_F(Win32FileFunctions, ErrorNumbersOfTheFolderAndFileCalls) {
  EXPECT_FALSE(DeleteFileA(path("missing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA(path("no-folder\\missing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryA(path("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(path("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(GetFileAttributesA(path("d").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesA(path("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  trelvio::test::writeFile(dir_ + "/d/inner", "x");
  EXPECT_FALSE(RemoveDirectoryA(path("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileA(path("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryA(path("d\\inner").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Win32FileFunctions, MoveRefusesAnExistingTarget) {
  trelvio::test::writeFile(dir_ + "/a", "a");
  trelvio::test::writeFile(dir_ + "/b", "b");
  EXPECT_FALSE(MoveFileA(path("a").c_str(), path("b").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(trelvio::test::readFile(dir_ + "/b"), "b");
  EXPECT_TRUE(MoveFileA(path("a").c_str(), path("c").c_str()));
  EXPECT_EQ(trelvio::test::readFile(dir_ + "/c"), "a");
  EXPECT_FALSE(MoveFileA(path("a").c_str(), path("e").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32FileFunctions, SizesAndSixtyFourBitStreamPositions) {
  trelvio::test::writeFile(dir_ + "/f", std::string(1025, 'f'));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path("f").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1025u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  FILE* stream = _fsopen(path("f").c_str(), "rb+", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(_fseeki64(stream, int64_t{6} << 30, SEEK_SET), 0);
  EXPECT_EQ(_ftelli64(stream), int64_t{6} << 30);
  ASSERT_EQ(_fseeki64(stream, -1, SEEK_END), 0);
  EXPECT_EQ(_ftelli64(stream), 1024);
  EXPECT_NE(_fseeki64(stream, -2000, SEEK_CUR), 0);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(_fsopen(path("d-missing\\f").c_str(), "rb", _SH_DENYNO), nullptr);
  ASSERT_TRUE(CreateDirectoryA(path("folder").c_str(), nullptr));
  EXPECT_EQ(_fsopen(path("folder").c_str(), "rb", _SH_DENYNO), nullptr);  // a folder is no file
}

}  // namespace
