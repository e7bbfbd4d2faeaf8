// Test main shared by every suite: points the stand-in's per-user root and lock folder
// at a private temporary folder before any test runs, and removes it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "test_env.h"

#ifdef _WIN32
#include <process.h>
#define TRELVIO_GETPID _getpid
#else
#include <unistd.h>
#define TRELVIO_GETPID getpid
#endif

namespace {

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(TRELVIO_GETPID()));
  testing::InitGoogleTest(&argc, argv);
  const std::string& root = trelvio::test::tempRoot();
  std::filesystem::create_directories(root + "/profile");
  std::filesystem::create_directories(root + "/locks");
  setEnv("TRELVIO_PROFILE_ROOT", root + "/profile");
  setEnv("TRELVIO_LOCK_DIR", root + "/locks");
  // Files a test leaves in the current folder (failure notes of the log set-up, for one)
  // land in the private folder and go with it.
  std::filesystem::create_directories(root + "/cwd");
  std::filesystem::current_path(root + "/cwd");
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
  std::filesystem::remove_all(root, ec);
  return rc;
}
