// The GUI's log line and the client's log folder.
#pragma once

#include <QString>

// One log line of `text` (UTF-8) under the module tag and level (0 DEBUG, 1 INFO, 2 WARN,
// 3 ERROR); the text is data, never a format. Any thread.
void Util_WriteLog(int module, int level, const QString& text);

// The client's log folder as this host's file functions take it; "" when the
// application-data folder cannot be found.
QString Util_GetLogDir();
