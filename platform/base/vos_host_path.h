// A path built by the code in Windows form, as the host's file functions take it: the
// path itself on Windows; on the Linux host the stand-in's mapping ("\" to "/", the
// profile root for "C:\Users\<user>"). For code outside the stand-in, such as Qt.
#pragma once

#include <string>

#ifndef _WIN32
#include <win32_paths.h>
#endif

inline std::string vosHostPath(const char* windowsPath) {
#ifdef _WIN32
  return windowsPath != nullptr ? std::string(windowsPath) : std::string();
#else
  return Win32StandinHostPath(windowsPath);
#endif
}
