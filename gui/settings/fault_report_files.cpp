#include "fault_report_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const FAULT_DETAIL_FILE_NAME = "error_detail.txt";

QStringList FaultReport_Folders(int systemType, const QString& userDataPath, const QString& appPath) {
  if (systemType == 0 || systemType == 1) return {userDataPath, appPath + QStringLiteral("log")};
  return {QDir::homePath() + QStringLiteral("/.Trelvio/log")};
}

bool FaultFile_IsListed(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return !name.isEmpty() && name != QLatin1String(FAULT_DETAIL_FILE_NAME);
}

QString FaultFile_TypeKey(const QString& completeSuffix) {
  if (completeSuffix == QLatin1String("txt")) return QStringLiteral("/UI_ERRORREPORT/UI_ERRORREPORT_TXT_TYPE");
  if (completeSuffix == QLatin1String("xml")) return QStringLiteral("/UI_ERRORREPORT/UI_ERRORREPORT_XML_TYPE");
  if (FaultFile_IsDump(completeSuffix)) return QStringLiteral("/UI_ERRORREPORT/UI_ERRORREPORT_DMP_TYPE");
  if (completeSuffix == QLatin1String("log")) return QStringLiteral("/UI_ERRORREPORT/UI_ERRORREPORT_LOG_TYPE");
  return QString();
}

bool FaultFile_IsDump(const QString& completeSuffix) {
  return completeSuffix == QLatin1String("dmp") || completeSuffix == QLatin1String("core");
}

QString FaultFile_SizeText(qint64 bytes) { return QString::number(bytes) + QStringLiteral("B"); }

std::FILE* FaultFile_OpenRegular(const QString& path, QString* reason) {
  const QByteArray local = QFile::encodeName(path);
  // Non-blocking, so a FIFO without a writer cannot hold the GUI; the flag goes once the
  // descriptor is known to be a regular file.
  const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *reason = QStringLiteral("not a regular file");
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
  }
  return file;
}

FaultFilePreview FaultFile_ReadPreview(const QString& path, qint64 limit) {
  FaultFilePreview preview;
  QString reason;
  std::FILE* file = FaultFile_OpenRegular(path, &reason);
  if (file == nullptr) return preview;
  QByteArray bytes;
  char block[65536];
  while (bytes.size() < limit) {
    const size_t want = static_cast<size_t>(qMin<qint64>(sizeof block, limit - bytes.size()));
    const size_t got = std::fread(block, 1, want, file);
    if (got == 0) break;
    bytes.append(block, static_cast<int>(got));
  }
  const bool failed = std::ferror(file) != 0;
  if (!failed && bytes.size() >= limit) preview.cut = std::fgetc(file) != EOF;
  std::fclose(file);
  if (failed) return preview;
  preview.opened = true;
  // The locale's encoding unless a byte-order mark names another; readLine drops "\n",
  // "\r\n" and "\r" alike.
  QTextStream stream(&bytes, QIODevice::ReadOnly);
  QString text;
  while (!stream.atEnd()) {
    text += stream.readLine();
    text += QLatin1Char('\n');
  }
  preview.text = text;
  return preview;
}
