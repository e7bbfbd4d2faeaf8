// A second client start for the single-instance tests, built on both legs:
//   client_instance_peer RESULT STOP   takes the client mutexes, writes the result ("0" or
//                                      "1") to RESULT, waits for STOP to exist, releases
//                                      them and ends
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui_instance_mutex.h"

namespace {

bool exists(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Written beside the target and renamed, so the test never reads a half-written result.
bool writeResult(const char* path, uint32_t result) {
  const std::string partial = std::string(path) + ".part";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fputc(result == 0 ? '0' : '1', file) != EOF;
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(partial.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const uint32_t result = Process_ClientEnableMutex();
  if (!writeResult(argv[1], result)) return 3;
  // At most 20 s, so a failed test never leaves the peer behind.
  for (int i = 0; i < 4000 && !exists(argv[2]); ++i) Sleep(5);
  Process_ClientReleaseMutex();
  return 0;
}
