// Internal to the stand-in: helpers shared by the profile's path and folder functions.
#pragma once

#include <string>

namespace win32_standin {

// Makes every folder of the host path `path`; true when it exists afterwards.
bool makeFolders(const std::string& path);

}  // namespace win32_standin
