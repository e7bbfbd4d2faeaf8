// Folder questions of the log module and the crash dumps that the platform's file
// wrappers do not answer: is a path a folder, what a folder holds (the stand-in has no
// directory listing, so it is read through the C++ library on both legs), and the host
// form of a path the code built in Windows form (the stand-in's mapping; unchanged on
// Windows).
#pragma once

#include <string>

std::string ddmHostPath(const char* path);
bool ddmIsFolder(const char* path);
// Calls visit for each entry of the folder (an empty folder text is the current one);
// false when it cannot be listed.
bool ddmListFolder(const char* folder, void (*visit)(void* context, const char* name, bool isFolder),
                   void* context);
