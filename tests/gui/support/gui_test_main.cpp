#include "gui_test_main.h"

#include <QApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "pictures.h"
#include "test_env.h"

namespace trelvio::guitest {
namespace {

std::atomic<bool> g_clientLayerStarted{false};

void makePrivateFolder(const std::string& path) {
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), 0700);
}

}  // namespace

void noteClientLayerStarted() { g_clientLayerStarted = true; }

int runTests(int argc, char** argv, const std::function<int(int, char**)>& run) {
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
  const std::string& root = trelvio::test::tempRoot();
  makePrivateFolder(root + "/profile");
  makePrivateFolder(root + "/locks");
  makePrivateFolder(root + "/runtime");
  makePrivateFolder(root + "/cwd");
  ::setenv("TRELVIO_PROFILE_ROOT", (root + "/profile").c_str(), 1);
  ::setenv("TRELVIO_LOCK_DIR", (root + "/locks").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  if (std::getenv("TRELVIO_GUI_TEST_DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Files a test leaves in the current folder go with the private folder.
  std::filesystem::current_path(root + "/cwd");

  int rc = 0;
  {
    QApplication app(argc, argv);
    Pictures_Register();
    rc = run(argc, argv);
  }
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
  std::filesystem::remove_all(root, ec);
  if (g_clientLayerStarted) {
    std::fflush(nullptr);
    std::_Exit(rc);
  }
  return rc;
}

}  // namespace trelvio::guitest
