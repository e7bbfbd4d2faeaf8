#include "vos_exe_names.h"

#include <cstring>

bool vosPathHasExeName(const char* path, const char* name) {
  const char* file = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') file = p + 1;
  }
#ifdef _WIN32
  return _stricmp(file, name) == 0;
#else
  return std::strcmp(file, name) == 0;
#endif
}
