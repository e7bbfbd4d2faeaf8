// Which installer the updater agrees to start: only one the client downloaded into its
// private folder, "TrelvioInstaller" in the user's temporary folder.
#pragma once

#include <QString>

// True when `path` is absolute and names a regular file, no symbolic link, owned by this
// user and writable by no one else, lying directly in `tempFolder`/TrelvioInstaller, a
// folder (no symbolic link) of this user's with mode 0700.
bool Update_InstallerPathAllowed(const QString& path, const QString& tempFolder);
