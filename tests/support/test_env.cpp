#include "test_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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

}  // namespace

const std::string& tempRoot() {
  static const std::string root = makeRoot();
  return root;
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
