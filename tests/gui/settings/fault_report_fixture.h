// What the fault-report suites share: files written into temporary folders, a language file
// whose texts name their keys, and an archive read back by minizip's reader and by unzip.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <minizip/unzip.h>

#include "language_fixture.h"
#include "language_setting.h"

namespace faultreport {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void setModified(const QString& path, const QDateTime& time) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Every key the three dialogs use, its text the key's last part ("UI_SAVEERRORREPORT_FAILED"
// reads "FAILED"); the captions are "<name>-2052". The program folder, ending with "/".
inline QString useKeyNamedTexts(const QStringList& removed = {}) {
  static const char* const keys[] = {
      "UI_BREAKDOWN/UI_BREAKDOWN_TITLE", "UI_BREAKDOWN/UI_BREAKDOWN_LABEL_TITLE",
      "UI_BREAKDOWN/UI_BREAKDOWN_LABEL_PLEASE", "UI_BREAKDOWN/UI_BREAKDOWN_TEXTEDIT_WRITE",
      "UI_BREAKDOWN/UI_BREAKDOWN_TOOLBUTTON_ERRORMSG", "UI_BREAKDOWN/UI_BREAKDOWN_PUSHBUTTON_OK",
      "UI_BREAKDOWN/UI_BREAKDOWN_PUSHBUTTON_CANCEL", "UI_ERRORREPORT/UI_ERRORREPORT_TITLE",
      "UI_ERRORREPORT/UI_ERRORREPORT_PATH", "UI_ERRORREPORT/UI_ERRORREPORT_DETAILE",
      "UI_ERRORREPORT/UI_ERRORREPORT_FILENAME", "UI_ERRORREPORT/UI_ERRORREPORT_FILEDETAILE",
      "UI_ERRORREPORT/UI_ERRORREPORT_FILETYPEE", "UI_ERRORREPORT/UI_ERRORREPORT_FILESIZEE",
      "UI_ERRORREPORT/UI_ERRORREPORT_TXT_TYPE", "UI_ERRORREPORT/UI_ERRORREPORT_XML_TYPE",
      "UI_ERRORREPORT/UI_ERRORREPORT_DMP_TYPE", "UI_ERRORREPORT/UI_ERRORREPORT_LOG_TYPE",
      "UI_ERRORREPORT/UI_ERRORREPORT_DUMP_FORBID", "UI_ERRORREPORT/UI_ERRORREPORT_ERRORREPORT_FILE_PATH_INVAILD",
      "UI_ERRORREPORT/UI_ERRORREPORT_PREVIEW_CUT", "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_TITLE",
      "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_LABEL", "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_BROWSE",
      "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_COMMIT", "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_CANCLE",
      "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_MEAAAGE_TEXT", "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FILE_PATH_INVAILD",
      "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_ZIP_SUCCESS", "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_FAILED",
      "UI_SAVEERRORREPORT/UI_SAVEERRORREPORT_SKIPPED"};
  QByteArray text = trelvio::guitest::captionsFile(2052);
  text += "[UI_BREAKDOWN]\nUI_BREAKDOWN_VERSION_INFO=Version:\n";
  QString section;
  for (const char* key : keys) {
    const QString full = QString::fromLatin1(key);
    const QString keySection = full.section(QLatin1Char('/'), 0, 0);
    const QString name = full.section(QLatin1Char('/'), 1, 1);
    if (removed.contains(name)) continue;
    if (keySection != section) {
      if (keySection != QLatin1String("UI_BREAKDOWN")) text += "[" + keySection.toLatin1() + "]\n";
      section = keySection;
    }
    text += name.toLatin1() + "=" + name.section(QLatin1Char('_'), 2).toLatin1() + "\n";
  }
  const QString app = trelvio::guitest::freshAppFolder();
  trelvio::guitest::writeAppFile(app, QStringLiteral("language/2052/l_UILabel.ini"), text);
  LanguageSetting::getInstance()->init(2052, app);
  return app;
}

struct ZipEntry {
  QString name;
  QByteArray bytes;
  QString comment;
  int method = -1;
  unsigned long flag = 0;
  unsigned long dosDate = 0;
  QByteArray localExtra;
  bool crcChecked = false;
};

struct ZipContents {
  bool readable = false;
  QByteArray globalComment;
  QVector<ZipEntry> entries;
};

// Every entry read through minizip's reader, which checks each CRC at the entry's close.
inline ZipContents readZip(const QString& path) {
  ZipContents contents;
  unzFile zip = unzOpen64(QFile::encodeName(path).constData());
  if (zip == nullptr) return contents;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return contents;
  }
  char comment[256] = {0};
  const int commentSize = unzGetGlobalComment(zip, comment, sizeof comment);
  contents.globalComment = QByteArray(comment, commentSize > 0 ? commentSize : 0);
  bool ok = true;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK && ok; status = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[1024] = {0};
    char entryComment[256] = {0};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, entryComment, sizeof entryComment) !=
        UNZ_OK) {
      ok = false;
      break;
    }
    ZipEntry entry;
    entry.name = QString::fromUtf8(name);
    entry.comment = QString::fromLatin1(entryComment);
    entry.method = static_cast<int>(info.compression_method);
    entry.flag = info.flag;
    entry.dosDate = info.dosDate;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      ok = false;
      break;
    }
    char extra[256];
    const int extraSize = unzGetLocalExtrafield(zip, extra, sizeof extra);
    entry.localExtra = QByteArray(extra, extraSize > 0 ? extraSize : 0);
    char block[65536];
    int got;
    while ((got = unzReadCurrentFile(zip, block, sizeof block)) > 0) entry.bytes.append(block, got);
    entry.crcChecked = got == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
    ok = entry.crcChecked;
    contents.entries << entry;
  }
  unzClose(zip);
  contents.readable = ok && contents.entries.size() == static_cast<int>(global.number_entry);
  return contents;
}

inline bool unzipTestPasses(const QString& path) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-qq"), path});
  const bool passed =
      unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
  if (!passed) qWarning("unzip -t: %s%s", unzip.readAllStandardOutput().constData(), unzip.readAllStandardError().constData());
  return passed;
}

inline QStringList entryNames(const ZipContents& contents) {
  QStringList names;
  for (const ZipEntry& entry : contents.entries) names << entry.name;
  return names;
}

// The DOS date and time word of a local time, seconds halved.
inline unsigned long dosDate(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<unsigned long>(year - 1980) << 25) | (static_cast<unsigned long>(month) << 21) |
         (static_cast<unsigned long>(day) << 16) | (static_cast<unsigned long>(hour) << 11) |
         (static_cast<unsigned long>(minute) << 5) | static_cast<unsigned long>(second / 2);
}

}  // namespace faultreport
