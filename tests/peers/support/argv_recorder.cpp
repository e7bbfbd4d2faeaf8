// A stand-in updater for tests: writes its argv[0] into "argv0.txt" of its working folder.
#include <cstdio>

int main(int, char** argv) {
  std::FILE* out = std::fopen("argv0.txt", "w");
  if (out == nullptr) return 1;
  std::fputs(argv[0], out);
  return std::fclose(out) == 0 ? 0 : 1;
}
