// A program for the process-start tests, built on both legs:
//   win32_child_peer echo ARG...   writes "[ARG]\n" for each argument to standard output,
//                                  then "end\n" to standard error
//   win32_child_peer exit N        ends with exit code N
//   win32_child_peer sleep MS      sleeps MS milliseconds, then ends with 0
//   win32_child_peer stdin         writes "stdin N\n": the bytes standard input held
//   win32_child_peer descriptors   writes "descriptors N\n": the open descriptors above
//                                  the standard three (the host only; 0 on Windows)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <dirent.h>
#endif

namespace {

int openDescriptors() {
#ifdef _WIN32
  return 0;
#else
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(folder)) ++count;
  }
  closedir(folder);
  return count;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "echo") {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    std::fflush(stdout);
    std::fputs("end\n", stderr);
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "stdin") {
    long count = 0;
    while (std::fgetc(stdin) != EOF) ++count;
    std::printf("stdin %ld\n", count);
    return 0;
  }
  if (mode == "descriptors") {
    std::printf("descriptors %d\n", openDescriptors());
    return 0;
  }
  return 2;
}
