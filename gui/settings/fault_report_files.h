// What the fault report takes from the log folders, without widgets: the folders of a
// system kind, which listed files the file list shows, their type and size texts, the
// preview of a file, and opening a file that must be a regular one without ever blocking.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The fault description the submit dialog writes; the file list leaves it out.
extern const char* const FAULT_DETAIL_FILE_NAME;  // "error_detail.txt"

// The folders a fault report lists and packs: kinds 0 (Windows) and 1 (Linux) the user data
// path, then the application folder's "log"; any other kind the home folder's ".Trelvio/log".
QStringList FaultReport_Folders(int systemType, const QString& userDataPath, const QString& appPath);

// False for a path whose file name is empty or exactly the fault description's.
bool FaultFile_IsListed(const QString& path);
// The language key of the type text of a complete suffix ("txt", "xml", "dmp", "core", "log",
// compared case-sensitively); empty for any other suffix.
QString FaultFile_TypeKey(const QString& completeSuffix);
// Crash dumps ("dmp", "core") are never previewed.
bool FaultFile_IsDump(const QString& completeSuffix);
// "<bytes>B".
QString FaultFile_SizeText(qint64 bytes);

// Opens the path for binary reading only when it is a regular file; a FIFO, a device or a
// folder in its place is refused without blocking. Null with `reason` filled otherwise.
std::FILE* FaultFile_OpenRegular(const QString& path, QString* reason);

struct FaultFilePreview {
  bool opened = false;
  QString text;  // every line followed by "\n"
  bool cut = false;  // the file was longer than the limit
};
constexpr qint64 FAULT_PREVIEW_LIMIT = 8 * 1024 * 1024;
// The first `limit` bytes of a text file, decoded as the locale's encoding (or the Unicode
// one its byte-order mark names), line ends made "\n".
FaultFilePreview FaultFile_ReadPreview(const QString& path, qint64 limit = FAULT_PREVIEW_LIMIT);
