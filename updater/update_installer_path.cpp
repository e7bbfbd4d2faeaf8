#include "update_installer_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kInstallerFolder[] = "TrelvioInstaller";

bool ownedPlain(const QString& path, struct stat* info) {
  const QByteArray name = QFile::encodeName(path);
  return ::lstat(name.constData(), info) == 0 && info->st_uid == ::geteuid();
}

}  // namespace

bool Update_InstallerPathAllowed(const QString& path, const QString& tempFolder) {
  if (tempFolder.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString canonicalTemp = QFileInfo(tempFolder).canonicalFilePath();
  if (canonicalTemp.isEmpty()) return false;
  const QString folder = canonicalTemp + QLatin1Char('/') + QLatin1String(kInstallerFolder);
  struct stat folderInfo {};
  if (!ownedPlain(folder, &folderInfo) || !S_ISDIR(folderInfo.st_mode) || (folderInfo.st_mode & 0777) != 0700) {
    return false;
  }
  // The file itself is looked at, not what a link would lead to.
  struct stat fileInfo {};
  if (!ownedPlain(path, &fileInfo) || !S_ISREG(fileInfo.st_mode) || (fileInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return false;
  }
  const QFileInfo file(path);
  return QFileInfo(file.canonicalPath()).canonicalFilePath() == folder &&
         file.canonicalFilePath() == folder + QLatin1Char('/') + file.fileName();
}
