// The per-user folders of a GUI benchmark: one private folder under the temporary folder,
// made the working folder and the profile root, so nothing lands in the caller's folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace trelvio::bench {

// Makes "<temp>/trelvio-bench-<name>-<pid>" and moves in; offscreen without a display.
inline std::string enterGuiBenchHome(const char* name) {
  const std::string root = std::filesystem::temp_directory_path().string() + "/trelvio-bench-" + name + "-" +
                           std::to_string(getpid());
  std::filesystem::create_directories(root);
  // The log module leaves a note in the working folder when it cannot name its file.
  std::filesystem::current_path(root);
  ::setenv("TRELVIO_PROFILE_ROOT", root.c_str(), 1);
  ::setenv("TRELVIO_LOCK_DIR", (root + "/locks").c_str(), 1);
  if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return root;
}

// Leaves the folder and removes it with all the run wrote there.
inline void leaveGuiBenchHome(const std::string& root) {
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(root, error);
}

}  // namespace trelvio::bench
