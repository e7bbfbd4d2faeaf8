#include "error_detail_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "fault_report_files.h"
#include "util_log.h"

ErrorDetailResult ErrorDetail_Write(const QString& folder, const QString& versionLine, const QString& description) {
  if (folder.isEmpty()) {
    // No log folder: the path would name the root of the file system.
    Util_WriteLog(0, 2, QStringLiteral("[Break down submit write error][no log folder]"));
    return ErrorDetailResult::OpenFailed;
  }
  const QString path = folder + QLatin1Char('/') + QLatin1String(FAULT_DETAIL_FILE_NAME);
  if (QFile::encodeName(path).size() > ERROR_DETAIL_PATH_MAX) {
    Util_WriteLog(0, 2, QStringLiteral("[Break down submit write error][get invalid file path length]"));
    return ErrorDetailResult::PathTooLong;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Util_WriteLog(0, 2, QStringLiteral("[Break down submit write error][open ") + path + QStringLiteral(" failed]"));
    if (QFileInfo(path).isFile()) QFile::remove(path);
    return ErrorDetailResult::OpenFailed;
  }
  QTextStream stream(&file);
  stream.setCodec("utf-8");
  stream << versionLine << "\r\n" << Qt::endl << description << Qt::endl;
  if (stream.status() != QTextStream::Ok || !file.flush()) {
    Util_WriteLog(0, 2, QStringLiteral("[Break down submit write error][write ") + path + QStringLiteral(" failed]"));
    file.close();
    QFile::remove(path);
    return ErrorDetailResult::OpenFailed;
  }
  Util_WriteLog(0, 0, QStringLiteral("[BreakDownSubmit write error detaile file success]"));
  return ErrorDetailResult::Written;
}
