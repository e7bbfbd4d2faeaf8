#include "update_plan.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "ui_local_services.h"
#include "vos_host_path.h"

namespace {

const char kInstallerFolderName[] = "TrelvioInstaller";
// Shorter given addresses are taken for empty ones and the address is composed.
constexpr int kShortestGivenAddress = 10;

bool fitsField(const QString& text, int field) { return text.toLocal8Bit().size() < field; }

// A file name that stays in its folder and keeps the service's fields apart.
bool safeFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(':') ||
        c.unicode() < 0x20) {
      return false;
    }
  }
  return true;
}

UpdatePlan refused(UpdatePlan plan, const QString& reason) {
  plan.outcome = UpdatePlan::Refused;
  plan.reason = reason;
  return plan;
}

}  // namespace

UpdateGate updateGate(bool newer, int startMode, const QString& pluginOption, int versionCheck) {
  UpdateGate gate;
  if (!newer) {
    gate.latest = true;
    return gate;
  }
  if (startMode == 1) {
    gate.pluginFlag = true;
    if (pluginOption == QLatin1String("-nu")) {
      gate.latest = true;
      return gate;
    }
    gate.download = true;  // the plugin start does not ask the option
    return gate;
  }
  gate.download = versionCheck == 1;
  return gate;
}

UpdatePlan planUpdate(const UpdateSource& source) {
  UpdatePlan plan;
  const bool windows = source.systemType == 0;
  plan.updaterPath = source.applicationFolder + (windows ? QStringLiteral("/TrelvioUpdate.exe;") : QStringLiteral("/TrelvioUpdate"));
  if (source.givenAddress.size() >= kShortestGivenAddress) {
    plan.given = true;
    plan.downloadAddress = source.givenAddress;
    const QUrl url(source.givenAddress, QUrl::TolerantMode);
    const QString path = url.path(QUrl::FullyDecoded);
    plan.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (plan.fileName.endsWith(QLatin1String(".tar.gz"))) {
      plan.packageType = QStringLiteral("tar.gz");
    } else if (plan.fileName.endsWith(QLatin1String(".exe"))) {
      plan.packageType = QStringLiteral("exe");
    } else if (plan.fileName.endsWith(QLatin1String(".run"))) {
      plan.packageType = QStringLiteral("run");
    }
    // Downloaded code runs unchecked: only a verified https source is taken.
    if (plan.packageType.isEmpty() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
      plan.outcome = UpdatePlan::WrongType;
      return plan;
    }
  } else {
    QString base = QStringLiteral("https://");
    if (source.bestGateway) {
      base += source.bestAddress + QLatin1Char(':') + QString::number(source.bestPort);
    } else {
      base += source.requestGateway;
    }
    base += QStringLiteral("/app/trelvio");
    if (windows) {
      const bool wide = Process_LogPlatform() == 1;
      plan.fileName = wide ? QStringLiteral("trelvio-win-64.exe") : QStringLiteral("trelvio-win-32.exe");
      plan.downloadAddress = base + (wide ? QStringLiteral("-win-64.exe") : QStringLiteral("-win-32.exe"));
    } else if (source.systemType == 2) {
      plan.fileName = QStringLiteral("trelvio-macosx.tar.gz");
      plan.downloadAddress = base + QStringLiteral("-macosx.tar.gz");
    } else {
      // The bare base names no installer.
      plan.downloadAddress = base;
      plan.outcome = UpdatePlan::WrongType;
      return plan;
    }
  }
  if (!safeFileName(plan.fileName)) return refused(plan, QStringLiteral("file name ") + plan.fileName);
  if (source.installerFolder.isEmpty() || source.installerFolder.contains(QLatin1Char(';'))) {
    return refused(plan, QStringLiteral("installer folder ") + source.installerFolder);
  }
  if (source.applicationFolder.isEmpty() || source.applicationFolder.contains(QLatin1Char(';'))) {
    return refused(plan, QStringLiteral("application folder ") + source.applicationFolder);
  }
  plan.installerPath = source.installerFolder + QLatin1Char('/') + plan.fileName;
  if (!fitsField(plan.installerPath, kUpdatePathField) || !fitsField(plan.updaterPath, kUpdatePathField) ||
      !fitsField(plan.downloadAddress, kUpdateAddressField)) {
    return refused(plan, QStringLiteral("a path or the address does not fit its field"));
  }
  plan.outcome = UpdatePlan::Download;
  return plan;
}

QString updateTempFolder() {
  char temp[MAX_PATH + 1] = {0};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length >= sizeof temp) return QString();
  QString folder = QString::fromLocal8Bit(vosHostPath(temp).c_str());
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

QString prepareInstallerFolder(const QString& tempFolder, QString* reason) {
  const auto fail = [reason](const QString& why) {
    if (reason != nullptr) *reason = why;
    return QString();
  };
  const QString canonicalTemp = QFileInfo(tempFolder).canonicalFilePath();
  if (canonicalTemp.isEmpty()) return fail(QStringLiteral("no temporary folder ") + tempFolder);
  const QByteArray tempBytes = QFile::encodeName(canonicalTemp);
  struct stat figures {};
  if (::stat(tempBytes.constData(), &figures) != 0 || !S_ISDIR(figures.st_mode) || figures.st_uid != ::geteuid() ||
      (figures.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail(QStringLiteral("temporary folder not private ") + canonicalTemp);
  }
  const QString folder = canonicalTemp + QLatin1Char('/') + QLatin1String(kInstallerFolderName);
  const QByteArray folderBytes = QFile::encodeName(folder);
  if (::mkdir(folderBytes.constData(), 0700) != 0 && errno != EEXIST) {
    return fail(QStringLiteral("cannot create ") + folder);
  }
  if (::lstat(folderBytes.constData(), &figures) != 0 || !S_ISDIR(figures.st_mode) ||
      figures.st_uid != ::geteuid() || (figures.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return fail(QStringLiteral("installer folder not private ") + folder);
  }
  return folder;
}

int createInstallerFile(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return -1;
  if (::fchmod(fd, 0700) != 0) {  // against a umask that took the owner's bits
    ::close(fd);
    ::unlink(bytes.constData());
    return -1;
  }
  return fd;
}
