// The fault description file, without widgets: "error_detail.txt" in the log folder, UTF-8
// without a byte-order mark: the version line, "\r\n", "\n", the description, "\n".
#pragma once

#include <QString>

enum class ErrorDetailResult { Written, PathTooLong, OpenFailed };

// Longest path of the file taken, in bytes of the local 8-bit encoding.
constexpr int ERROR_DETAIL_PATH_MAX = 260;

// Writes the file into `folder`, replacing one there. A path over the limit or an empty
// folder writes nothing.
// A file that cannot be opened is logged, and a stale file of that name is removed, so an
// older description is never packed as this one.
ErrorDetailResult ErrorDetail_Write(const QString& folder, const QString& versionLine, const QString& description);
