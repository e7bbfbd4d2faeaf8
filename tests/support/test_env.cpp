#include "test_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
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
  std::vector<bool (*)()> steps;
  {
    const std::lock_guard<std::mutex> guard(g_stepsLock);
    steps = removalSteps();
  }
  bool stepsDone = true;
  for (bool (*step)() : steps) stepsDone = step() && stepsDone;
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(ec), ec);
  const fs::path target(tempRoot());
  // Windows refuses to delete a file while another handle is open on it (a child process
  // that is still ending, say): such a folder is tried again for a while.
  for (int attempt = 0; attempt < 50; ++attempt) {
    fs::remove_all(target, ec);
    if (!ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const char* fault = nullptr;
  if (ec) {
    fault = "it could not be removed";
  } else if (fs::exists(target, ec)) {
    fault = "it came back after its removal";  // a thread wrote into it meanwhile
  } else if (!stepsDone) {
    fault = "a thread that writes there did not stop";
  }
  if (fault == nullptr) return true;
  std::fprintf(stderr, "test folder removal failed: %s (%s)\n", fault, tempRoot().c_str());
  return false;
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
