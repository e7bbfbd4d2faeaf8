#include "test_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace trelvio::test {
namespace {

std::string makeRoot() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = ".";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = base / ("trelvio-test-" + std::to_string(std::rand()) + "-" + std::to_string(attempt));
    if (fs::create_directory(candidate, ec)) return candidate.generic_string();
  }
  std::fprintf(stderr, "cannot create a temporary test folder\n");
  std::abort();
}

std::mutex g_stepsLock;
std::vector<bool (*)()>& removalSteps() {
  static std::vector<bool (*)()> steps;
  return steps;
}

}  // namespace

const std::string& tempRoot() {
  static const std::string root = makeRoot();
  return root;
}

void beforeTempRootRemoval(bool (*step)()) {
  const std::lock_guard<std::mutex> guard(g_stepsLock);
  for (bool (*known)() : removalSteps()) {
    if (known == step) return;
  }
  removalSteps().push_back(step);
}

bool removeTempRoot() {
  namespace fs = std::filesystem;
  bool removed = true;
  std::vector<bool (*)()> steps;
  {
    const std::lock_guard<std::mutex> guard(g_stepsLock);
    steps = removalSteps();
  }
  for (bool (*step)() : steps) removed = step() && removed;
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(ec), ec);
  fs::remove_all(tempRoot(), ec);
  if (ec) {
    std::fprintf(stderr, "cannot remove the test folder %s: %s\n", tempRoot().c_str(), ec.message().c_str());
    return false;
  }
  // A thread that wrote into it meanwhile would have made it anew.
  if (fs::exists(tempRoot(), ec)) {
    std::fprintf(stderr, "the test folder %s came back after its removal\n", tempRoot().c_str());
    return false;
  }
  return removed;
}

std::string freshDir(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::string dir = tempRoot() + "/" + name + "-" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long processId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

}  // namespace trelvio::test
