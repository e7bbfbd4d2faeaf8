// File wrappers on real files in a temporary folder, with paths in their Windows form.
#include <gtest/gtest.h>

#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "test_env.h"
#include "vos_file.h"

namespace {

class FileTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = trelvio::test::freshDir("file"); }

  // The path as the code writes it: Windows separators.
  std::string path(const std::string& name) const {
    std::string text = dir_ + "/" + name;
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
  std::string hostPath(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FileTest, WriteReadAndCloseThroughTheWrappers) {
  EXPECT_EQ(VOS_CreateFile(path("a.txt").c_str()), 0u);
  EXPECT_EQ(VOS_IsFileExist(path("a.txt").c_str()), 0u);
  FILE* stream = nullptr;
  ASSERT_EQ(VOS_OpenFile(path("a.txt").c_str(), &stream, "wb"), 0u);
  EXPECT_EQ(VOS_WriteFile(stream, "hello world", 11), 0u);
  EXPECT_EQ(VOS_CloseFile(stream), 0u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("a.txt")), "hello world");

  ASSERT_EQ(VOS_OpenFile(path("a.txt").c_str(), &stream, "rb"), 0u);
  char buffer[32];
  uint32_t got = 99;
  EXPECT_EQ(VOS_ReadFile(stream, buffer, 5, &got), 0u);
  EXPECT_EQ(std::string(buffer, got), "hello");
  EXPECT_EQ(VOS_ReadFile(stream, buffer, sizeof buffer, &got), 0u);  // a short read is no failure
  EXPECT_EQ(std::string(buffer, got), " world");
  EXPECT_EQ(VOS_ReadFile(stream, buffer, sizeof buffer, &got), 0u);
  EXPECT_EQ(got, 0u);
  // Writing to a stream opened for reading. (The runtimes differ on whether the close
  // after it reports the stream's error, so only the write is checked.)
  EXPECT_EQ(VOS_WriteFile(stream, "x", 1), 9u);
  (void)VOS_CloseFile(stream);

  uint32_t size = 0;
  EXPECT_EQ(VOS_GetFileSize(path("a.txt").c_str(), &size), 0u);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(VOS_CreateFile(path("a.txt").c_str()), 0u);  // empties an existing file
  EXPECT_EQ(VOS_GetFileSize(path("a.txt").c_str(), &size), 0u);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileTest, EachFailedStepHasItsNumber) {
  FILE* stream = nullptr;
  EXPECT_EQ(VOS_OpenFile(path("missing").c_str(), &stream, "rb"), 7u);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(VOS_CreateFile(path("no-folder\\x").c_str()), 5u);
  EXPECT_EQ(VOS_CreateDir(path("d").c_str()), 0u);
  EXPECT_EQ(VOS_IsFileExist(path("d").c_str()), 0u);
  EXPECT_EQ(VOS_CreateDir(path("d").c_str()), 4u);
  EXPECT_EQ(VOS_CreateDir(path("no-folder\\d").c_str()), 4u);
  EXPECT_EQ(VOS_DeleteFile(path("missing").c_str()), 12u);
  EXPECT_EQ(VOS_DeleteFile(path("d").c_str()), 12u);  // a folder is no file
  EXPECT_EQ(VOS_DeleteDir(path("missing").c_str()), 13u);
  trelvio::test::writeFile(hostPath("d/inner"), "x");
  EXPECT_EQ(VOS_DeleteDir(path("d").c_str()), 13u);  // not empty
  EXPECT_EQ(VOS_DeleteFile(path("d\\inner").c_str()), 0u);
  EXPECT_EQ(VOS_DeleteDir(path("d").c_str()), 0u);
  EXPECT_EQ(VOS_IsFileExist(path("d").c_str()), 1u);

  uint32_t size = 77;
  EXPECT_EQ(VOS_GetFileSize(path("missing").c_str(), &size), 1u);
  EXPECT_EQ(VOS_CreateDir(path("d2").c_str()), 0u);
  EXPECT_EQ(VOS_GetFileSize(path("d2").c_str(), &size), 1u);
  EXPECT_EQ(size, 77u);
}

TEST_F(FileTest, RenameRefusesAnExistingTarget) {
  trelvio::test::writeFile(hostPath("old"), "old");
  trelvio::test::writeFile(hostPath("taken"), "taken");
  EXPECT_EQ(VOS_Rename(path("old").c_str(), path("taken").c_str()), 16u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("old")), "old");
  EXPECT_EQ(trelvio::test::readFile(hostPath("taken")), "taken");
  EXPECT_EQ(VOS_Rename(path("missing").c_str(), path("new").c_str()), 16u);
  EXPECT_EQ(VOS_Rename(path("old").c_str(), path("new").c_str()), 0u);
  EXPECT_EQ(VOS_IsFileExist(path("old").c_str()), 1u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("new")), "old");
}

TEST_F(FileTest, AbsentArgumentsDoNothing) {
  EXPECT_EQ(VOS_OpenFile(nullptr, nullptr, "rb"), 0u);
  FILE* stream = nullptr;
  EXPECT_EQ(VOS_OpenFile(path("x").c_str(), &stream, nullptr), 0u);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(VOS_CloseFile(nullptr), 0u);
  uint32_t got = 5;
  char buffer[4];
  EXPECT_EQ(VOS_ReadFile(nullptr, buffer, 4, &got), 0u);
  EXPECT_EQ(VOS_WriteFile(nullptr, buffer, 4), 0u);
  EXPECT_EQ(VOS_Seek(nullptr, 0, 0, &got), 0u);
  EXPECT_EQ(VOS_CreateFile(nullptr), 0u);
  EXPECT_EQ(VOS_CreateDir(nullptr), 0u);
  EXPECT_EQ(VOS_DeleteFile(nullptr), 0u);
  EXPECT_EQ(VOS_DeleteDir(nullptr), 0u);
  EXPECT_EQ(VOS_Rename(nullptr, path("x").c_str()), 0u);
  EXPECT_EQ(VOS_Rename(path("x").c_str(), nullptr), 0u);
  EXPECT_EQ(VOS_CopyFile(nullptr, path("x").c_str()), 0u);
  EXPECT_EQ(VOS_CopyFile(path("x").c_str(), nullptr), 0u);
  EXPECT_EQ(VOS_IsFileExist(nullptr), 1u);
  uint32_t size = 0;
  EXPECT_EQ(VOS_GetFileSize(nullptr, &size), 1u);
  EXPECT_EQ(VOS_GetFileSize(path("x").c_str(), nullptr), 1u);
  EXPECT_EQ(VOS_IsFileExist(path("x").c_str()), 1u);  // nothing was created
}

TEST_F(FileTest, SeekMovesTheStreamItself) {
  FILE* stream = nullptr;
  ASSERT_EQ(VOS_OpenFile(path("s").c_str(), &stream, "wb+"), 0u);
  ASSERT_EQ(VOS_WriteFile(stream, "0123456789", 10), 0u);  // still in the stream's buffer
  uint32_t previous = 99;
  EXPECT_EQ(VOS_Seek(stream, 3, 4, &previous), 0u);  // an unknown origin does nothing
  EXPECT_EQ(previous, 99u);
  EXPECT_EQ(VOS_Seek(stream, VOS_SEEK_SET, 2, &previous), 0u);
  EXPECT_EQ(previous, 10u);
  char c = 0;
  uint32_t got = 0;
  ASSERT_EQ(VOS_ReadFile(stream, &c, 1, &got), 0u);
  EXPECT_EQ(c, '2');
  EXPECT_EQ(VOS_Seek(stream, VOS_SEEK_CUR, 3, &previous), 0u);
  EXPECT_EQ(previous, 3u);
  ASSERT_EQ(VOS_ReadFile(stream, &c, 1, &got), 0u);
  EXPECT_EQ(c, '6');
  EXPECT_EQ(VOS_Seek(stream, VOS_SEEK_END, -1, &previous), 0u);
  EXPECT_EQ(previous, 7u);
  ASSERT_EQ(VOS_ReadFile(stream, &c, 1, &got), 0u);
  EXPECT_EQ(c, '9');
  EXPECT_EQ(VOS_Seek(stream, VOS_SEEK_SET, -5, &previous), 15u);  // before the start

  // A position beyond 32 bits cannot be given: 14 and 0, and the move is still made.
  ASSERT_EQ(_fseeki64(stream, int64_t{5} << 30, SEEK_SET), 0);
  EXPECT_EQ(VOS_Seek(stream, VOS_SEEK_SET, 1, &previous), 14u);
  EXPECT_EQ(previous, 0u);
  EXPECT_EQ(_ftelli64(stream), 1);
  EXPECT_EQ(VOS_CloseFile(stream), 0u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("s")), "0123456789");
}

TEST_F(FileTest, CopyIsByteForByte) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}, size_t{1} << 20}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
    const std::string name = "src" + std::to_string(size);
    trelvio::test::writeFile(hostPath(name), bytes);
    ASSERT_EQ(VOS_CopyFile(path(name).c_str(), path(name + ".copy").c_str()), 0u) << size;
    EXPECT_EQ(trelvio::test::readFile(hostPath(name + ".copy")), bytes) << size;
    uint32_t reported = 0;
    EXPECT_EQ(VOS_GetFileSize(path(name + ".copy").c_str(), &reported), 0u);
    EXPECT_EQ(reported, size);
  }
  // Over an existing target: emptied first.
  trelvio::test::writeFile(hostPath("long"), std::string(5000, 'L'));
  EXPECT_EQ(VOS_CopyFile(path("src1").c_str(), path("long").c_str()), 0u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("long")).size(), 1u);

  EXPECT_EQ(VOS_CopyFile(path("missing").c_str(), path("t").c_str()), 17u);
  EXPECT_EQ(VOS_IsFileExist(path("t").c_str()), 1u);
  EXPECT_EQ(VOS_CopyFile(path("src1").c_str(), path("no-folder\\t").c_str()), 17u);
}

// Opening the target empties it, so a copy onto the source itself must be refused, also
// when the two paths are spelt differently.
TEST_F(FileTest, CopyOntoItselfKeepsTheFile) {
  trelvio::test::writeFile(hostPath("self"), "keep me");
  EXPECT_EQ(VOS_CopyFile(path("self").c_str(), path("self").c_str()), 17u);
  EXPECT_EQ(VOS_CopyFile(path("self").c_str(), path(".\\self").c_str()), 17u);
  EXPECT_EQ(trelvio::test::readFile(hostPath("self")), "keep me");
}

}  // namespace
