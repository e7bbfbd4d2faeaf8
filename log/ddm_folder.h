// Folder questions of the log module and the crash dumps that the platform's file
// wrappers do not answer: is a path a folder, and what a folder holds (the stand-in has
// no directory listing, so it is read through the C++ library on both legs).
#pragma once

bool ddmIsFolder(const char* path);
// Calls visit for each entry of the folder (an empty folder text is the current one);
// false when it cannot be listed.
bool ddmListFolder(const char* folder, void (*visit)(void* context, const char* name, bool isFolder),
                   void* context);
