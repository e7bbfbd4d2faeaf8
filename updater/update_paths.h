// What the updater finds on disk outside its own folder, as host paths.
#pragma once

#include <string>

// The client's system configuration, "Trelvio/sysconfig.ini" in the user's application-data
// folder; empty when that folder is not found.
std::string Update_SysconfigPath();
// The user's temporary folder without a trailing separator; empty when not found.
std::string Update_TempFolder();
