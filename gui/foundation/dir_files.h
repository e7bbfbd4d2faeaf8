// The files below a set of folders, as the fault report collects them.
#pragma once

#include <QStringList>

// Appends the absolute path of every regular file below each existing folder (sub-folders
// included; no symbolic links, no hidden files or folders; names matching `nameFilters`, all
// names when it is empty), folder after folder in the order of the walk. Entries already in
// `files` stay in front. True when at least one folder exists.
bool Util_ListDirFiles(const QStringList& folders, const QStringList& nameFilters, QStringList& files);
