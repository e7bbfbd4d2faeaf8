// The fault-report archive without widgets: its name and proposed path, and the writing of
// the listed files into one ZIP file with minizip.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// "TrelvioFaultReport" + "yyyyMMddhhmmssdd" of the local time (the day twice) + ".zip".
QString FaultReport_ArchiveName(const QDateTime& localTime);
// The folder, one separator, the name for the clock's present time; for kinds 0 and 2 every
// "/" becomes "\". Empty for an empty folder.
QString FaultReport_ProposedPath(const QString& folder, int systemType);
// The default folder of the archive for a system kind.
QString FaultReport_DefaultFolder(int systemType, const QString& userDataPath, const QString& appPath);
// The clock the name is taken from (local time; fault_report_archive_testing.h sets it).
QDateTime FaultReport_Now();

struct FaultReportArchiveResult {
  bool written = false;  // created, every entry written, closed, and a file at the path
  QString failedStep;    // what failed when not written
  QStringList skipped;   // files that could not be read, not packed
};

// Packs `files` in order under their bare names. The archive itself, by path or by file
// identity, is never packed; a file that cannot be opened as a regular file is skipped and
// reported; any failure of the ZIP writer fails the whole archive, which is then removed.
FaultReportArchiveResult FaultReport_WriteArchive(const QStringList& files, const QString& archivePath);

// The outcome box's text: success, with the skipped files listed below their heading, or
// failure.
QString FaultReport_OutcomeText(const FaultReportArchiveResult& result);
