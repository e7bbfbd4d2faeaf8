// PLACEHOLDER (see ddm_file_placeholder.h).
#include "ddm_file_placeholder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ddm_folder.h"

namespace fs = std::filesystem;

bool ddmFileAppend(const char* path, const char* bytes, size_t length) {
  std::FILE* file = std::fopen(ddmHostPath(path).c_str(), "ab");
  if (file == nullptr) return false;
  const bool whole = std::fwrite(bytes, 1, length, file) == length;
  return std::fclose(file) == 0 && whole;
}

int64_t ddmFileSize(const char* path) {
  std::error_code error;
  const auto size = fs::file_size(ddmHostPath(path), error);
  return error ? -1 : static_cast<int64_t>(size);
}

bool ddmFileDelete(const char* path) { return std::remove(ddmHostPath(path).c_str()) == 0; }

bool ddmFolderCreate(const char* path) {
  std::error_code error;
  return fs::create_directory(ddmHostPath(path), error) && !error;
}
