#include "dir_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

bool Util_ListDirFiles(const QStringList& folders, const QStringList& nameFilters, QStringList& files) {
  bool found = false;
  for (const QString& folder : folders) {
    // QDir::exists is false for a file too: a file passed as a folder is skipped.
    if (folder.isEmpty() || !QDir(folder).exists()) continue;
    found = true;
    // Symbolic links are neither listed nor followed, so a link loop ends the walk as any
    // other entry does; hidden entries are left out unless QDir::Hidden is asked for.
    QDirIterator walk(folder, nameFilters, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
      walk.next();
      files.append(walk.fileInfo().absoluteFilePath());
    }
  }
  return found;
}
