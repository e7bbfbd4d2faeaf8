// browser_mutex_holder: holds the browser side's named mutex in another process, as a
// browser with the plugin loaded would, in the lock folder of its environment
// (TRELVIO_LOCK_DIR). It prints "held" once it has the mutex; a line "release" on standard
// input lets it go and prints "released"; the end of standard input ends the program.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\ZQV_FB_AgentControl");
  if (mutex == nullptr) {
    std::fprintf(stderr, "browser_mutex_holder: the mutex cannot be created (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "release" && mutex != nullptr) {
      CloseHandle(mutex);
      mutex = nullptr;
      std::puts("released");
      std::fflush(stdout);
    }
  }
  if (mutex != nullptr) CloseHandle(mutex);
  return 0;
}
