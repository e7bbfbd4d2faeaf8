#include "fault_report_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include <minizip/zip.h>
#include <zlib.h>

#include "fault_report_archive_testing.h"
#include "fault_report_files.h"
#include "language_setting.h"
#include "util_log.h"

namespace {

constexpr int kWarn = 2;
constexpr size_t kReadBlock = 16384;
std::atomic<size_t> g_readBlock{0};  // 0: kReadBlock
constexpr char kEntryComment[] = "models package.";
constexpr uLong kUtf8NameFlag = 0x800;
constexpr uLong kMadeOnNtfs = (11u << 8) | 20u;  // host NTFS, format version 2.0

std::function<QDateTime()>& clockSlot() {
  static std::function<QDateTime()> clock;
  return clock;
}

void warn(const QString& text) { Util_WriteLog(0, kWarn, QStringLiteral("[To compress errorreport]") + text); }

// The modification time as minizip's fields; a time the DOS format cannot hold (before
// 1980, after 2107, or none) becomes 1980-01-01 00:00:00.
zip_fileinfo entryInfo(const QFileInfo& info) {
  zip_fileinfo zi;
  std::memset(&zi, 0, sizeof zi);
  const QDateTime modified = info.lastModified().toLocalTime();
  const QDate date = modified.date();
  const QTime time = modified.time();
  if (!modified.isValid() || date.year() < 1980 || date.year() > 2107) {
    zi.tmz_date.tm_mday = 1;
    zi.tmz_date.tm_year = 80;
    return zi;
  }
  zi.tmz_date.tm_sec = static_cast<uInt>(time.second());
  zi.tmz_date.tm_min = static_cast<uInt>(time.minute());
  zi.tmz_date.tm_hour = static_cast<uInt>(time.hour());
  zi.tmz_date.tm_mday = static_cast<uInt>(date.day());
  zi.tmz_date.tm_mon = static_cast<uInt>(date.month() - 1);
  zi.tmz_date.tm_year = static_cast<uInt>(date.year() - 1900);
  return zi;
}

bool isAscii(const QByteArray& bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A path in canonical form, also for a file that does not exist yet (its folder's form).
QString canonicalPath(const QString& path) {
  const QFileInfo info(path);
  const QString existing = info.canonicalFilePath();
  if (!existing.isEmpty()) return existing;
  const QString folder = info.absoluteDir().canonicalPath();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class AddResult { Packed, Skipped, SelfSkipped, Failed };

class ArchiveWriter {
 public:
  ArchiveWriter(zipFile zip, const struct stat& self, FaultReportArchiveResult& result)
      : zip_(zip), self_(self), result_(result) {}

  // Opens the source first, so a file that cannot be read never leaves an empty entry.
  AddResult add(const QString& path) {
    QString reason;
    std::unique_ptr<std::FILE, FileCloser> source(FaultFile_OpenRegular(path, &reason));
    if (!source) {
      warn(QStringLiteral("[skip file ") + path + QStringLiteral("][") + reason + QStringLiteral("]"));
      result_.skipped << path;
      return AddResult::Skipped;
    }
    struct stat st;
    if (::fstat(fileno(source.get()), &st) == 0 && st.st_dev == self_.st_dev && st.st_ino == self_.st_ino) {
      return AddResult::SelfSkipped;
    }
    const QFileInfo info(path);
    const zip_fileinfo zi = entryInfo(info);
    const QByteArray utf8 = info.fileName().toUtf8();
    int opened;
    if (isAscii(utf8)) {
      opened = zipOpenNewFileInZip3_64(zip_, utf8.constData(), &zi, nullptr, 0, nullptr, 0, kEntryComment, Z_DEFLATED,
                                       1, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 1);
    } else {
      // Names beyond ASCII go as UTF-8 with the flag that says so. The entry is marked as
      // made on NTFS: readers such as Info-ZIP's turn a FAT entry's central name from the DOS
      // code page whatever the flag says, and then find it unequal to the local one.
      opened = zipOpenNewFileInZip4_64(zip_, utf8.constData(), &zi, nullptr, 0, nullptr, 0, kEntryComment, Z_DEFLATED,
                                       1, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeOnNtfs, kUtf8NameFlag, 1);
    }
    if (opened != ZIP_OK) return fail(QStringLiteral("[open entry ") + path + QStringLiteral(" failed]"));
    const size_t blockSize = g_readBlock.load();
    std::vector<char> block(blockSize != 0 ? blockSize : kReadBlock);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), source.get())) > 0) {
      if (zipWriteInFileInZip(zip_, block.data(), static_cast<unsigned>(got)) < 0) {
        return fail(QStringLiteral("[write entry ") + path + QStringLiteral(" failed]"));
      }
    }
    const bool readFailed = std::ferror(source.get()) != 0;
    if (zipCloseFileInZip(zip_) != ZIP_OK) return fail(QStringLiteral("[close entry ") + path + QStringLiteral(" failed]"));
    if (readFailed) {
      // Part of it is packed; it is reported like a file that could not be read at all.
      warn(QStringLiteral("[read error in ") + path + QStringLiteral("]"));
      result_.skipped << path;
      return AddResult::Skipped;
    }
    return AddResult::Packed;
  }

 private:
  AddResult fail(const QString& step) {
    result_.failedStep = step;
    return AddResult::Failed;
  }

  zipFile zip_;
  struct stat self_;
  FaultReportArchiveResult& result_;
};

}  // namespace

void faultReportArchiveTestingSetClock(std::function<QDateTime()> clock) { clockSlot() = std::move(clock); }

void faultReportArchiveTestingSetReadBlock(size_t bytes) { g_readBlock.store(bytes); }

QDateTime FaultReport_Now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

QString FaultReport_ArchiveName(const QDateTime& localTime) {
  return QStringLiteral("TrelvioFaultReport") + localTime.toString(QStringLiteral("yyyyMMddhhmmssdd")) +
         QStringLiteral(".zip");
}

QString FaultReport_ProposedPath(const QString& folder, int systemType) {
  if (folder.isEmpty()) return QString();
  QString path = folder;
  if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('/');
  path += FaultReport_ArchiveName(FaultReport_Now());
  if (systemType == 0 || systemType == 2) path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return path;
}

QString FaultReport_DefaultFolder(int systemType, const QString& userDataPath, const QString& appPath) {
  if (systemType == 0) return userDataPath;
  if (systemType == 2) return QDir::homePath() + QStringLiteral("/.Trelvio");
  return appPath;
}

FaultReportArchiveResult FaultReport_WriteArchive(const QStringList& files, const QString& archivePath) {
  FaultReportArchiveResult result;
  if (archivePath.isEmpty()) {
    result.failedStep = QStringLiteral("[no archive path]");
    warn(result.failedStep);
    return result;
  }
  // The listing was taken before the archive exists, but an archive left by an earlier
  // report, or a typed path of a listed file, would otherwise be read while it is written.
  const QString self = canonicalPath(archivePath);
  QStringList sources;
  for (const QString& file : files)
    if (self.isEmpty() || canonicalPath(file) != self) sources << file;

  const QByteArray local = QFile::encodeName(archivePath);
  zipFile zip = zipOpen64(local.constData(), APPEND_STATUS_CREATE);
  if (zip == nullptr) {
    result.failedStep = QStringLiteral("[zipOpen64 ") + archivePath + QStringLiteral(" failed]");
    warn(result.failedStep);
    return result;
  }
  struct stat selfStat;
  std::memset(&selfStat, 0, sizeof selfStat);
  const bool selfKnown = ::stat(local.constData(), &selfStat) == 0;
  if (!selfKnown) selfStat.st_ino = 0;
  ArchiveWriter writer(zip, selfStat, result);
  bool failed = false;
  for (const QString& file : sources) {
    if (writer.add(file) == AddResult::Failed) {
      failed = true;
      break;
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK && !failed) {
    failed = true;
    result.failedStep = QStringLiteral("[zipClose failed]");
  }
  if (!failed && !QFileInfo(archivePath).isFile()) {
    failed = true;
    result.failedStep = QStringLiteral("[no archive file after zipClose]");
  }
  if (failed) {
    warn(result.failedStep);
    QFile::remove(archivePath);
    return result;
  }
  result.written = true;
  return result;
}

QString FaultReport_OutcomeText(const FaultReportArchiveResult& result) {
  const LanguageSetting* texts = LanguageSetting::getInstance();
  if (!result.written) return texts->getText(QStringLiteral("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FAILED"));
  QString outcome = texts->getText(QStringLiteral("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_ZIP_SUCCESS"));
  if (!result.skipped.isEmpty()) {
    outcome += QStringLiteral("\n\n") + texts->getText(QStringLiteral("/UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_SKIPPED"));
    for (const QString& path : result.skipped) outcome += QLatin1Char('\n') + path;
  }
  return outcome;
}
