#include "stub_installer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

void recordArguments(int argc, char** argv) {
  const std::string path = environment("TRELVIO_STUB_INSTALLER_ARGV_FILE");
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  for (int i = 0; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  std::fclose(file);
}

void chatter() {
  static char block[64 * 1024];
  std::memset(block, 'x', sizeof block);
  // Eight megabytes: far beyond any pipe's buffer.
  for (int i = 0; i < 128; ++i) {
    if (::write(1, block, sizeof block) < 0) return;
  }
}

void readToEnd() {
  char buffer[4096];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int StubInstaller_Run(int argc, char** argv) {
  recordArguments(argc, argv);
  const std::string fault = environment("TRELVIO_STUB_INSTALLER_FAULT");
  if (fault == "chatty") chatter();
  if (fault == "stdin") readToEnd();
  if (fault == "segv") ::raise(SIGSEGV);
  if (fault == "hang") {
    for (;;) ::pause();
  }
  const int runMs = std::atoi(environment("TRELVIO_STUB_INSTALLER_RUN_MS").c_str());
  if (runMs > 0) ::usleep(static_cast<useconds_t>(runMs) * 1000);
  const std::string code = environment("TRELVIO_STUB_INSTALLER_EXIT");
  return code.empty() ? 4 : std::atoi(code.c_str());
}
