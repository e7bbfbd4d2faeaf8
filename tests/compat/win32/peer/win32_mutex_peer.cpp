// A second process for the tests, built on both legs:
//   win32_mutex_peer hold  NAME READY STOP   takes the named mutex, writes READY, waits for
//                                             STOP to exist, releases it and ends
//   win32_mutex_peer crash NAME READY STOP   the same, but ends without releasing
//   win32_mutex_peer wait  READY STOP        writes READY and waits for STOP
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool exists(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void touch(const char* path) {
  FILE* file = std::fopen(path, "wb");
  if (file != nullptr) std::fclose(file);
}

// Waits for the stop file at most 20 s, so a failed test never leaves the peer behind.
void waitForStop(const char* stop) {
  for (int i = 0; i < 4000 && !exists(stop); ++i) Sleep(5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "wait") == 0) {
    touch(argv[2]);
    waitForStop(argv[3]);
    return 0;
  }
  if (argc != 5) return 2;
  const bool crash = std::strcmp(argv[1], "crash") == 0;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[2]);
  if (mutex == nullptr) return 3;
  if (WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 4;
  touch(argv[3]);
  waitForStop(argv[4]);
  if (crash) std::_Exit(0);  // ends owning the mutex
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}
